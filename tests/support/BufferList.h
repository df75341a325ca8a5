// SPDX-License-Identifier: MIT
// An AudioBufferList with its own samples, for test and fuzz harnesses that render a unit: one buffer per
// channel, or one interleaved buffer, each exactly as long as the frames asked for (so that a write past the
// end is a sanitizer report). Also the loop a harness's input callback fills such a list with.
#pragma once

#include "AudioUnit/AudioUnit.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A fuzz harness defines this to keep its own per-sample loops out of the coverage feedback.
#ifndef QUILLANE_HARNESS_NO_COVERAGE
#define QUILLANE_HARNESS_NO_COVERAGE
#endif

namespace quillane::test {

class BufferList {
  public:
    BufferList(UInt32 channels, UInt32 frames, bool interleaved)
        : channels_(channels), frames_(frames), interleaved_(interleaved && channels > 1),
          storage_((AudioBufferListSize(buffers()) + 7) / 8),
          samples_(buffers(), std::vector<Float32>(std::size_t(frames) * perBuffer())) {
        reset();
    }
    BufferList(const BufferList&) = delete;
    BufferList& operator=(const BufferList&) = delete;

    // Points the list at the samples again, with full sizes (after a unit or callback changed it).
    void reset() {
        AudioBufferList& l = list();
        l.mNumberBuffers = buffers();
        for (UInt32 i = 0; i < buffers(); ++i) {
            l.mBuffers[i].mNumberChannels = perBuffer();
            l.mBuffers[i].mDataByteSize = UInt32(samples_[i].size() * sizeof(Float32));
            l.mBuffers[i].mData = samples_[i].empty() ? nullptr : samples_[i].data();
        }
    }
    // No data pointers: the unit is to supply its own buffers.
    void clearData() {
        for (UInt32 i = 0; i < buffers(); ++i)
            list().mBuffers[i].mData = nullptr;
    }
    AudioBufferList& list() { return *reinterpret_cast<AudioBufferList*>(storage_.data()); }

    // The sample of a channel at a frame, wherever the list's pointers currently lead.
    QUILLANE_HARNESS_NO_COVERAGE Float32& at(UInt32 channel, UInt32 frame) {
        AudioBuffer& b = list().mBuffers[interleaved_ ? 0 : channel];
        return static_cast<Float32*>(
            b.mData)[std::size_t(frame) * perBuffer() + (interleaved_ ? channel : 0)];
    }
    QUILLANE_HARNESS_NO_COVERAGE void fill(Float32 value) {
        for (auto& s : samples_)
            for (Float32& x : s)
                x = value;
    }
    Float32* ownSamples(UInt32 buffer) { return samples_[buffer].data(); }
    UInt32 channels() const { return channels_; }
    UInt32 frames() const { return frames_; }
    bool interleaved() const { return interleaved_; }

  private:
    UInt32 buffers() const { return interleaved_ ? 1 : channels_; }
    UInt32 perBuffer() const { return interleaved_ ? channels_ : 1; }

    UInt32 channels_, frames_;
    bool interleaved_;
    std::vector<UInt64> storage_;
    std::vector<std::vector<Float32>> samples_;
};

// What an input render callback does with whatever layout the unit asks for: every channel of ioData gets
// sample(channel, firstFrame + i) for its frames, channels counted across the buffers.
template <class SampleFn>
QUILLANE_HARNESS_NO_COVERAGE void fillBuffers(AudioBufferList* ioData, UInt32 frames, UInt64 firstFrame,
                                              const SampleFn& sample) {
    UInt32 channel = 0;
    for (UInt32 b = 0; b < ioData->mNumberBuffers; ++b) {
        const UInt32 perBuffer = ioData->mBuffers[b].mNumberChannels;
        auto* data = static_cast<Float32*>(ioData->mBuffers[b].mData);
        for (UInt32 c = 0; c < perBuffer; ++c, ++channel)
            for (UInt32 i = 0; i < frames; ++i)
                data[std::size_t(i) * perBuffer + c] = sample(channel, firstFrame + i);
    }
}

} // namespace quillane::test
