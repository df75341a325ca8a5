// SPDX-License-Identifier: MIT
// HalfBandDecimator: halves the rate of a stream of samples through a windowed-sinc half-band filter, as the
// precise estimator's front end: 31 taps (flat to about 0.2 of the input rate, below -70 dB from 0.3 on) for
// the stage that must keep the band it leaves clean, 7 for the stages before it, whose wider transition
// folds only into what the later stages take away. One object per stream, one thread at a time: prepare()
// allocates; process() allocates nothing, takes no lock and makes no system call.
#pragma once

#include <cstdint>
#include <vector>

namespace quillane {

class HalfBandDecimator {
  public:
    // Odd taps on each side of the centre (the even ones but the centre are 0): the sharp filter's and the
    // wide one's.
    static constexpr std::uint32_t kSharpHalfTaps = 8;
    static constexpr std::uint32_t kWideHalfTaps = 2;

    // Prepares for calls of at most `maxFrames` input samples (at least 1) through the sharp or the wide
    // filter; forgets the stream.
    void prepare(std::uint32_t maxFrames, bool sharp);
    // Forgets the stream, as after prepare(). Allocates nothing.
    void reset() noexcept;

    // Filters `frames` input samples (at most the prepared number) and writes every other output to `out`,
    // which has room for frames / 2 + 1; answers how many it wrote. The outputs keep their spacing across
    // calls of any length, and lag the input by 2 x half taps - 1 input samples.
    std::uint32_t process(const float* in, std::uint32_t frames, float* out) noexcept;

  private:
    // Room for the previous inputs the sharp filter still reads: twice its farthest tap from the centre.
    static constexpr std::uint32_t kMaxMemory = 2 * (2 * kSharpHalfTaps - 1);

    std::uint32_t halfTaps_ = kSharpHalfTaps;
    std::uint32_t memory_ = kMaxMemory; // inputs the next call still reads
    float centre_ = 0.5f;
    float taps_[kSharpHalfTaps] = {};
    std::uint32_t maxFrames_ = 0;
    std::uint32_t phase_ = 0;    // the first input of the next call that gives an output
    std::vector<float> staging_; // the previous inputs the filter still reads, then this call's
    std::vector<float> centres_; // the inputs at the outputs' centres
    std::vector<float> others_;  // the inputs between them, which the odd taps read
};

} // namespace quillane
