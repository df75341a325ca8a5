// SPDX-License-Identifier: MIT
// The host's audio: one buffer per channel (non-interleaved), and the built-in test signal, a sine that stays
// phase-continuous across calls. Filled on the render thread; made elsewhere.
#pragma once

#include "AudioUnit/CoreAudioTypes.h"

#include <cmath>
#include <cstddef>
#include <vector>

// Channel buffers of a fixed capacity, one after another in one allocation.
class ChannelBuffers {
  public:
    ChannelBuffers(UInt32 channels, UInt32 capacityFrames)
        : channels_(channels), capacity_(capacityFrames), samples_(std::size_t(channels) * capacityFrames) {}

    UInt32 channels() const { return channels_; }
    Float32* channel(UInt32 c) { return samples_.data() + std::size_t(c) * capacity_; }

  private:
    UInt32 channels_;
    UInt32 capacity_;
    std::vector<Float32> samples_;
};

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
