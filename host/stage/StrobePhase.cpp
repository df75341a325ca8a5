// SPDX-License-Identifier: MIT
// [main-thread]
#include "host/stage/StrobePhase.h"

#include <cmath>

// Adds the drift and keeps its fractional part, so -0.25 wraps to 0.75; a non-finite deviation, or
// a time that is NaN, zero or negative, leaves the phase alone.
void StrobePhase::advance(double cents, double seconds) noexcept {
    if (!std::isfinite(cents) || !(seconds > 0)) return;
    phase_ += cents * kPeriodsPerSecondPerCent * seconds;
    phase_ -= std::floor(phase_);
}
