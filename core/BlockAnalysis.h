// SPDX-License-Identifier: MIT
// One analysis step per block: the block's level, the pitch estimate and whether it is accepted, the held
// frequency, the centre LED's pitch deadline and the peak hold. Time is a plain number of seconds on any
// clock that only moves forward: the view passes its wall clock, offline users pass media time.
// One object per stream of blocks; not thread-safe (one thread at a time). No call allocates, locks or makes
// a system call, so an audio plug-in's run() may step it per block.
#pragma once

#include <cstdint>

namespace quillane {

class BlockAnalysis {
  public:
    // The accepted pitch range, inclusive, compared in 64 bits (the 32-bit float nearest 26.716 lies just
    // below it and is refused; the one nearest 4308.669 lies just below that and is accepted).
    static constexpr double kLowestAcceptedPitch = 26.716;    // Hz, about 50 cents below A0
    static constexpr double kHighestAcceptedPitch = 4308.669; // Hz, about 50 cents above C8
    // Without an accepted pitch for this long the centre LED goes dark, and again every further interval.
    static constexpr double kPitchTimeout = 0.2; // seconds
    // A held level lasts this long after the last block that reached it.
    static constexpr double kPeakHoldTime = 1.0; // seconds
    // The frequency shown before any block is accepted.
    static constexpr float kInitialFrequency = 440.0f; // Hz

    // What one step did, in the order the steps happen.
    struct Step {
        std::int32_t level = 0;    // of this block (LevelMeter scale)
        float estimate = 0.0f;     // the estimator's answer, 0 for no pitch
        bool accepted = false;     // the estimate lies in the accepted range and is now `frequency`
        bool centreLedOff = false; // the pitch deadline passed: the centre LED goes dark now
        // The hold the level meter shows for this block: the drop below comes only after it is drawn.
        std::int32_t shownHold = 0;
        bool holdDropped = false; // the hold expired at the end of this step and is 0 now
    };

    // The state, public so that a front end that keeps it elsewhere (the view's instance variables) can load
    // and store it. All deadlines are absolute times on the caller's clock; 0 before the first block.
    float frequency = kInitialFrequency; // latest accepted frequency, hertz
    double pitchDeadline = 0.0;          // when the centre LED goes dark without an accepted pitch
    std::int32_t level = 0;              // level of the latest block
    std::int32_t hold = 0;               // held level
    double holdDeadline = 0.0;           // when the held level is dropped

    // Whether an estimate in hertz lies in the accepted range.
    static bool accepts(float estimate) noexcept;

    // The whole step for `frames` samples at `sampleRate` hertz, at time `now` seconds: level, estimate,
    // acceptance, pitch deadline, hold. Null samples are an empty block.
    Step analyse(const float* samples, std::uint32_t frames, float sampleRate, double now) noexcept;
    // The same step for a block whose level is already in `level` and whose estimate is `estimate`.
    Step advance(float estimate, double now) noexcept;
};

} // namespace quillane
