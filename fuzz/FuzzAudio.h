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

namespace fuzz {

// One buffer per channel, or one interleaved buffer, each exactly as long as the frames asked for (so that a
// write past the end is a sanitizer report).
class BufferList {
  public:
    BufferList(UInt32 channels, UInt32 frames, bool interleaved)
        : channels_(channels), frames_(frames), interleaved_(interleaved && channels > 1),
          record_((AudioBufferListSize(buffers()) + 7) / 8), samples_(buffers()) {
        for (auto& s : samples_)
            s.resize(std::size_t(frames) * perBuffer());
        point();
    }
    BufferList(const BufferList&) = delete;
    BufferList& operator=(const BufferList&) = delete;

    // Points the record at this list's own samples again, with full sizes.
    void point() {
        AudioBufferList& l = list();
        l.mNumberBuffers = buffers();
        for (UInt32 b = 0; b < buffers(); ++b) {
            l.mBuffers[b].mNumberChannels = perBuffer();
            l.mBuffers[b].mDataByteSize = UInt32(samples_[b].size() * sizeof(Float32));
            l.mBuffers[b].mData = samples_[b].empty() ? nullptr : samples_[b].data();
        }
    }
    // No data pointers: the unit supplies buffers of its own.
    void clearData() {
        for (UInt32 b = 0; b < buffers(); ++b)
            list().mBuffers[b].mData = nullptr;
    }
    AudioBufferList& list() { return *reinterpret_cast<AudioBufferList*>(record_.data()); }

    // The sample of a channel at a frame, wherever the record's pointers lead now.
    FUZZ_NO_COVERAGE Float32 at(UInt32 channel, UInt32 frame) {
        const AudioBuffer& b = list().mBuffers[interleaved_ ? 0 : channel];
        return static_cast<const Float32*>(
            b.mData)[std::size_t(frame) * perBuffer() + (interleaved_ ? channel : 0)];
    }
    FUZZ_NO_COVERAGE void fill(Float32 value) {
        for (auto& s : samples_)
            for (Float32& x : s)
                x = value;
    }

  private:
    UInt32 buffers() const { return interleaved_ ? 1 : channels_; }
    UInt32 perBuffer() const { return interleaved_ ? channels_ : 1; }

    UInt32 channels_, frames_;
    bool interleaved_;
    std::vector<UInt64> record_;
    std::vector<std::vector<Float32>> samples_;
};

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
        UInt32 channel = 0;
        for (UInt32 b = 0; b < ioData->mNumberBuffers; ++b) {
            const UInt32 perBuffer = ioData->mBuffers[b].mNumberChannels;
            auto* data = static_cast<Float32*>(ioData->mBuffers[b].mData);
            for (UInt32 c = 0; c < perBuffer; ++c, ++channel)
                for (UInt32 i = 0; i < frames; ++i)
                    data[std::size_t(i) * perBuffer + c] = self.sample(channel, self.position + i);
        }
        self.position += frames;
        if (self.silent) *ioActionFlags |= kAudioUnitRenderAction_OutputIsSilence;
        return noErr;
    }
};

} // namespace fuzz
