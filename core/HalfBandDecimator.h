// SPDX-License-Identifier: MIT
// HalfBandDecimator: halves the rate of a stream of samples through a 31-tap windowed-sinc half-band filter
// (flat to about 0.2 of the input rate, below -70 dB from 0.3 on, so nothing folds into the lower band), as
// the precise estimator's front end. One object per stream, one thread at a time: prepare() allocates;
// process() allocates nothing, takes no lock and makes no system call.
#pragma once

#include <cstdint>
#include <vector>

namespace quillane {

class HalfBandDecimator {
  public:
    // Odd taps on each side of the centre; the even ones but the centre are 0.
    static constexpr std::uint32_t kHalfTaps = 8;

    // Prepares for calls of at most `maxFrames` input samples (at least 1); forgets the stream.
    void prepare(std::uint32_t maxFrames);
    // Forgets the stream, as after prepare(). Allocates nothing.
    void reset() noexcept;

    // Filters `frames` input samples (at most the prepared number) and writes every other output to `out`,
    // which has room for frames / 2 + 1; answers how many it wrote. The outputs keep their spacing across
    // calls of any length, and lag the input by kReach input samples.
    std::uint32_t process(const float* in, std::uint32_t frames, float* out) noexcept;

  private:
    static constexpr std::uint32_t kReach = 2 * kHalfTaps - 1; // farthest tap from the centre
    static constexpr std::uint32_t kMemory = 2 * kReach;       // inputs the next call still reads

    float centre_ = 0.5f;
    float taps_[kHalfTaps] = {};
    std::uint32_t maxFrames_ = 0;
    std::uint32_t phase_ = 0;    // the first input of the next call that gives an output
    std::vector<float> staging_; // the previous inputs the filter still reads, then this call's
    std::vector<float> centres_; // the inputs at the outputs' centres
    std::vector<float> others_;  // the inputs between them, which the odd taps read
};

} // namespace quillane
