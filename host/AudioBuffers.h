// SPDX-License-Identifier: MIT
// The host's audio: a buffer list over one buffer per channel (non-interleaved), and the built-in test
// signal, a sine that stays phase-continuous across calls. Filled on the render thread; made elsewhere.
#pragma once

#include "AudioUnit/CoreAudioTypes.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

// Channel buffers of a fixed capacity and the AudioBufferList that points at them.
class ChannelBuffers {
  public:
    ChannelBuffers(UInt32 channels, UInt32 capacityFrames)
        : capacity_(capacityFrames), samples_(std::size_t(channels) * capacityFrames),
          listStorage_(new std::byte[offsetof(AudioBufferList, mBuffers) + channels * sizeof(AudioBuffer)]) {
        list()->mNumberBuffers = channels;
        setFrames(capacityFrames);
    }

    AudioBufferList* list() { return reinterpret_cast<AudioBufferList*>(listStorage_.get()); }
    UInt32 channels() { return list()->mNumberBuffers; }
    Float32* channel(UInt32 c) { return samples_.data() + std::size_t(c) * capacity_; }

    // Points every buffer back at its channel with room for frames frames (a unit may have moved them).
    void setFrames(UInt32 frames) {
        for (UInt32 c = 0; c < channels(); ++c) {
            AudioBuffer& b = list()->mBuffers[c];
            b.mNumberChannels = 1;
            b.mDataByteSize = frames * sizeof(Float32);
            b.mData = channel(c);
        }
    }

  private:
    UInt32 capacity_;
    std::vector<Float32> samples_;
    std::unique_ptr<std::byte[]> listStorage_;
};

// [render-thread] A unit's pull of its input, answered from the host's channels (one buffer each, at least
// `available` frames long): a buffer the unit gives gets a copy, a buffer it leaves null is lent the
// channel itself. kAudio_ParamError when the unit asks for other buffers or more frames than there are.
inline OSStatus supplyChannels(Float32* const* channels, UInt32 channelCount, UInt32 available, UInt32 frames,
                               AudioBufferList* ioData) {
    if (channels == nullptr || ioData == nullptr || ioData->mNumberBuffers != channelCount ||
        frames > available)
        return kAudio_ParamError;
    for (UInt32 c = 0; c < channelCount; ++c) {
        AudioBuffer& b = ioData->mBuffers[c];
        if (b.mData == nullptr)
            b.mData = channels[c];
        else if (b.mData != channels[c])
            std::memcpy(b.mData, channels[c], frames * sizeof(Float32));
        b.mDataByteSize = frames * sizeof(Float32);
    }
    return noErr;
}

// amplitude × sin(2π f t), the phase carried from call to call and kept in [0, 2π).
class SineSignal {
  public:
    SineSignal(double frequency, double sampleRate, double amplitude)
        : step_(2.0 * kPi * frequency / sampleRate), amplitude_(amplitude) {}

    void fill(Float32* out, UInt32 frames) {
        for (UInt32 i = 0; i < frames; ++i) {
            out[i] = static_cast<Float32>(amplitude_ * std::sin(phase_));
            phase_ += step_;
            if (phase_ >= 2.0 * kPi) phase_ -= 2.0 * kPi;
        }
    }

  private:
    static constexpr double kPi = 3.14159265358979323846;
    double step_;
    double amplitude_;
    double phase_ = 0.0;
};
