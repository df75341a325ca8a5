// SPDX-License-Identifier: MIT
// The analysis step. One reading of the clock serves the whole step. [one thread at a time]
#include "BlockAnalysis.h"

#include "LevelMeter.h"
#include "PeriodEstimator.h"

namespace quillane {

bool BlockAnalysis::accepts(float estimate) noexcept {
    const double wide = static_cast<double>(estimate);
    return wide >= kLowestAcceptedPitch && wide <= kHighestAcceptedPitch;
}

BlockAnalysis::Step BlockAnalysis::analyse(const float* samples, std::uint32_t frames, float sampleRate,
                                           double now) noexcept {
    level = LevelMeter::levelForPeak(LevelMeter::peakOf(samples, frames));
    return advance(PeriodEstimator::detectPitch(samples, frames, sampleRate), now);
}

BlockAnalysis::Step BlockAnalysis::advance(float estimate, double now) noexcept {
    Step step;
    step.level = level;
    step.estimate = estimate;
    // An accepted pitch is held and pushes the pitch deadline on; a block without one never clears it.
    if (accepts(estimate)) {
        frequency = estimate;
        pitchDeadline = now + kPitchTimeout;
        step.accepted = true;
    }
    // No pitch since the deadline: the centre LED goes dark, and again every further timeout.
    if (now > pitchDeadline) {
        step.centreLedOff = true;
        pitchDeadline = now + kPitchTimeout;
    }
    // The hold rises at once and is renewed by any block that reaches it.
    if (level >= hold) {
        hold = level;
        holdDeadline = now + kPeakHoldTime;
    }
    step.shownHold = hold;
    // An expired hold drops to 0 after this block is shown; the next block raises it to that block's level.
    if (now > holdDeadline) {
        hold = 0;
        holdDeadline = now + kPeakHoldTime;
        step.holdDropped = true;
    }
    return step;
}

} // namespace quillane
