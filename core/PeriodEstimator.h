// SPDX-License-Identifier: MIT
// The period estimator: one block of mono samples to a fundamental frequency, in the time domain on integer
// sample distances (one peak per positive half-wave that reaches a decaying threshold, the most frequent
// peak-to-peak distance as reference, the average of the distances within about 5 % of it). [any-thread]:
// it keeps no state, allocates nothing, takes no lock and makes no system call, so a render thread may call
// it.
#pragma once

#include <cstdint>

namespace quillane {

class PeriodEstimator {
  public:
    // The scan keeps at most this many peak-to-peak intervals of one block and stops when it has them; the
    // histogram never needs more buckets than intervals.
    static constexpr std::uint32_t kMaxIntervals = 128;
    // Amplitude gate, linear full scale 1.0: about 36 dB below full scale. Compared in 64 bits, so the 32-bit
    // float nearest 0.016 (slightly above it) passes.
    static constexpr double kAmplitudeGate = 0.016;
    // Each recorded peak lowers the height the next one must reach to this fraction of it.
    static constexpr double kThresholdDecay = 0.9;
    // The window around the reference interval, in percent of it: [95 % rounded down, 105 % rounded].
    static constexpr std::uint32_t kWindowLowPercent = 95;
    static constexpr std::uint32_t kWindowHighPercent = 105;

    // The frequency in hertz of `frames` consecutive 32-bit samples at `sampleRate` hertz, or 0 when the
    // block holds no pitch (too few peaks, below the gate, no agreeing period, an empty block or a rate of
    // 0). The samples are read with unaligned loads, so any address works; null is an empty block. Every step
    // is the exact 32- or 64-bit arithmetic the tuner has always used, so results are bit for bit
    // reproducible.
    static float detectPitch(const float* samples, std::uint32_t frames, float sampleRate) noexcept;

    // The period in samples from `count` intervals in recording order (sorted in place when there are four or
    // more; only the first kMaxIntervals count), or 0 when no period is found. `length` is the block's length
    // in samples: with two or three intervals, the second is the period only when longer than a third of it.
    static float averageDiffs(std::uint32_t* intervals, std::uint32_t count, std::uint32_t length) noexcept;
};

} // namespace quillane
