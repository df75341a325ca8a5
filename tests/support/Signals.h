// SPDX-License-Identifier: MIT
// Test signals made in code: a phase-continuous sine, a harmonic-rich plucked tone, noise with a fixed seed,
// DC, silence, an impulse after silence and a linear sweep. Each generator fills successive calls seamlessly.
// Any thread, one per generator.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillane::test {

// A sine whose phase carries over from one fill to the next.
class Sine {
  public:
    Sine(double frequency, double sampleRate, float amplitude = 0.5f, double phase = 0.0)
        : step_(2.0 * M_PI * frequency / sampleRate), phase_(phase), amplitude_(amplitude) {}
    // frames samples, each written stride floats apart.
    void fill(float* out, std::size_t frames, std::size_t stride = 1) {
        for (std::size_t i = 0; i < frames; ++i) {
            out[i * stride] = amplitude_ * float(std::sin(phase_));
            phase_ = std::fmod(phase_ + step_, 2.0 * M_PI);
        }
    }

  private:
    double step_, phase_;
    float amplitude_;
};

// A plucked string's tone: harmonics 1 to 8 with amplitudes 1/k, the higher ones decaying faster, all under
// an exponential decay of the given time constant.
class Plucked {
  public:
    Plucked(double frequency, double sampleRate, float amplitude = 0.5f, double decaySeconds = 1.0)
        : frequency_(frequency), rate_(sampleRate), amplitude_(amplitude), decay_(decaySeconds) {}
    void fill(float* out, std::size_t frames, std::size_t stride = 1) {
        for (std::size_t i = 0; i < frames; ++i, ++position_) {
            const double t = double(position_) / rate_;
            double v = 0.0;
            for (int k = 1; k <= 8; ++k)
                v += std::exp(-t * k / decay_) * std::sin(2.0 * M_PI * k * frequency_ * t) / k;
            out[i * stride] = amplitude_ * float(v / 2.7178571428571425); // the sum of 1/k: peak at most 1
        }
    }

  private:
    double frequency_, rate_;
    float amplitude_;
    double decay_;
    std::size_t position_ = 0;
};

// Uniform noise in [-amplitude, amplitude) from a 32-bit xorshift generator: the same seed, the same noise.
class Noise {
  public:
    explicit Noise(std::uint32_t seed, float amplitude = 1.0f)
        : state_(seed ? seed : 1), amplitude_(amplitude) {}
    float next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return amplitude_ * (float(state_ >> 8) / 8388608.0f - 1.0f);
    }
    void fill(float* out, std::size_t frames, std::size_t stride = 1) {
        for (std::size_t i = 0; i < frames; ++i)
            out[i * stride] = next();
    }

  private:
    std::uint32_t state_;
    float amplitude_;
};

inline void fillConstant(float* out, std::size_t frames, float value, std::size_t stride = 1) {
    for (std::size_t i = 0; i < frames; ++i)
        out[i * stride] = value;
}

// Silence for delay frames, then one sample of the given height, then silence again.
class Impulse {
  public:
    Impulse(std::size_t delay, float height = 1.0f) : delay_(delay), height_(height) {}
    void fill(float* out, std::size_t frames, std::size_t stride = 1) {
        for (std::size_t i = 0; i < frames; ++i, ++position_)
            out[i * stride] = position_ == delay_ ? height_ : 0.0f;
    }

  private:
    std::size_t delay_, position_ = 0;
    float height_;
};

// A sine sweeping linearly from f0 to f1 Hz over the given number of frames (then staying at f1).
class Sweep {
  public:
    Sweep(double f0, double f1, std::size_t frames, double sampleRate, float amplitude = 0.5f)
        : f0_(f0), f1_(f1), frames_(double(frames)), rate_(sampleRate), amplitude_(amplitude) {}
    void fill(float* out, std::size_t frames, std::size_t stride = 1) {
        for (std::size_t i = 0; i < frames; ++i, ++position_) {
            const double t = std::min(double(position_) / frames_, 1.0);
            out[i * stride] = amplitude_ * float(std::sin(phase_));
            phase_ = std::fmod(phase_ + 2.0 * M_PI * (f0_ + (f1_ - f0_) * t) / rate_, 2.0 * M_PI);
        }
    }

  private:
    double f0_, f1_, frames_, rate_, phase_ = 0.0;
    std::size_t position_ = 0;
    float amplitude_;
};

} // namespace quillane::test
