// SPDX-License-Identifier: MIT
// A fixture that opens a TunerUnit directly, sets its formats, initializes and resets it, registers a block
// callback that keeps every delivered block, and renders frames of a per-channel signal through it. Test
// thread.
#pragma once

#include "platform/AUSDK/AUTestHost.h"
#include "unit/TunerUnit.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quillane::test {

// Every delivered block, with the render call it came from.
struct BlockLog {
    std::vector<std::vector<Float32>> blocks;
    std::vector<UInt32> duringCall;
    UInt32 currentCall = 0;
    static void deliver(void* context, const Float32* samples, UInt32 frames) {
        auto& self = *static_cast<BlockLog*>(context);
        self.blocks.emplace_back(samples, samples + frames);
        self.duringCall.push_back(self.currentCall);
    }
};

// Channel c's sample at frame n is n + c / 4 (exact in float up to 2^22 frames), so a mono block holds
// the mean of those values and tells exactly which frames it came from.
inline std::vector<std::vector<Float32>> rampSignals(UInt32 channels, std::size_t frames = 1 << 16) {
    std::vector<std::vector<Float32>> s(channels, std::vector<Float32>(frames));
    for (UInt32 c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < frames; ++i)
            s[c][i] = Float32(i) + Float32(c) / 4.0f;
    return s;
}
// The mono value of frame n of rampSignals(channels).
inline Float32 rampMono(UInt32 channels, UInt64 n) {
    Float32 sum = 0.0f;
    for (UInt32 c = 0; c < channels; ++c)
        sum = (Float32(n) + Float32(c) / 4.0f) + sum;
    return sum / Float32(channels);
}

class TunerHarness {
  public:
    explicit TunerHarness(UInt32 channels = 2, Float64 sampleRate = 44100, bool interleaved = false,
                          bool inPlace = true, UInt32 maxFrames = 4096)
        : unit(std::make_unique<TunerUnit>(nullptr)), out(channels, maxFrames, interleaved) {
        unit->PostConstructor();
        unit->SetProcessesInPlace(inPlace);
        EXPECT_EQ(setStreamFormats(*unit, sampleRate, channels, interleaved), noErr);
        input.channels = rampSignals(channels);
        EXPECT_EQ(input.attach(*unit), noErr);
        EXPECT_EQ(unit->DoInitialize(), noErr);
        EXPECT_EQ(unit->DoReset(kAudioUnitScope_Global, 0), noErr);
    }
    ~TunerHarness() { unit->PreDestructor(); }

    // Sets (or clears) the two registration properties, callback first.
    void registerLog(bool callback = true, bool context = true) {
        const TunerBlockCallback cb = callback ? &BlockLog::deliver : nullptr;
        void* const ctx = context ? &log : nullptr;
        EXPECT_EQ(setValue(*unit, kTunerProperty_BlockCallback, kAudioUnitScope_Global, 0, cb), noErr);
        EXPECT_EQ(setValue(*unit, kTunerProperty_BlockCallbackContext, kAudioUnitScope_Global, 0, ctx),
                  noErr);
    }

    // One render call of frames frames into the output list (host buffers unless cleared).
    OSStatus renderFrames(UInt32 frames) {
        out.reset();
        const OSStatus s = render(*unit, out, frames, nullptr, Float64(rendered));
        log.currentCall += 1;
        rendered += frames;
        return s;
    }
    void renderCalls(std::initializer_list<UInt32> frameCounts) {
        for (UInt32 f : frameCounts)
            ASSERT_EQ(renderFrames(f), noErr);
    }

    std::unique_ptr<TunerUnit> unit;
    InputSource input;
    BufferList out;
    BlockLog log;
    UInt64 rendered = 0;
};

} // namespace quillane::test
