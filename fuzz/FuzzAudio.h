// SPDX-License-Identifier: MIT
// Audio plumbing for the unit's fuzz targets: buffer lists that own their samples, and an input whose sample
// at any channel and frame is a pure function of a seed, with the special values (NaN, infinities, signed
// zeros, subnormals) an arbitrary host may hand over. libFuzzer's thread, which also renders.
#pragma once

#include "AudioUnit/AudioUnit.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// The harness's own per-sample loops need no coverage feedback: without it they cost a fraction.
#define FUZZ_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#define QUILLANE_HARNESS_NO_COVERAGE FUZZ_NO_COVERAGE
#include "support/BufferList.h"

namespace fuzz {

using BufferList = quillane::test::BufferList;

// The same value, or both not a number.
FUZZ_NO_COVERAGE inline bool sameSample(Float32 a, Float32 b) {
    return std::bit_cast<UInt32>(a) == std::bit_cast<UInt32>(b) || (std::isnan(a) && std::isnan(b));
}

// A signal that a render callback serves frame after frame into whatever layout the unit asks for.
struct SeededInput {
    UInt64 seed = 0;
    UInt64 position = 0; // frames served so far
    bool silent = false; // report the input as silence

    FUZZ_NO_COVERAGE static UInt64 mix(UInt64 x) {
        x ^= x >> 30;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 27;
        x *= 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    }
    // Mostly ordinary audio in -1 … 1, sometimes large values, sometimes the values that break arithmetic.
    FUZZ_NO_COVERAGE Float32 sample(UInt32 channel, UInt64 frame) const {
        const UInt64 h = mix(seed ^ mix(frame * 16 + channel));
        static constexpr Float32 kSpecial[] = {0.0f,
                                               -0.0f,
                                               1.0f,
                                               -1.0f,
                                               std::numeric_limits<Float32>::infinity(),
                                               -std::numeric_limits<Float32>::infinity(),
                                               std::numeric_limits<Float32>::quiet_NaN(),
                                               std::numeric_limits<Float32>::denorm_min(),
                                               std::numeric_limits<Float32>::max(),
                                               -std::numeric_limits<Float32>::max()};
        switch (h & 15) {
        case 0:
            return kSpecial[(h >> 8) % (sizeof kSpecial / sizeof kSpecial[0])];
        case 1:
            return std::bit_cast<Float32>(UInt32(h >> 32)); // any bits at all
        default:
            return Float32(SInt32(h >> 40) % 65536) / 32768.0f;
        }
    }

    FUZZ_NO_COVERAGE static OSStatus render(void* refCon, AudioUnitRenderActionFlags* ioActionFlags,
                                            const AudioTimeStamp*, UInt32, UInt32 frames,
                                            AudioBufferList* ioData) {
        auto& self = *static_cast<SeededInput*>(refCon);
        quillane::test::fillBuffers(ioData, frames, self.position, [&self](UInt32 channel, UInt64 frame) {
            return self.sample(channel, frame);
        });
        self.position += frames;
        if (self.silent) *ioActionFlags |= kAudioUnitRenderAction_OutputIsSilence;
        return noErr;
    }
};

} // namespace fuzz
