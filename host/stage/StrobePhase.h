// SPDX-License-Identifier: MIT
// The stage view's strobe as a phase: the pattern drifts by a fraction of its period in proportion to the
// deviation and the time that passed, so that it stands still in tune and runs the faster, and the other
// way, the further sharp or flat the note is. [main-thread]
#pragma once

class StrobePhase {
  public:
    // One cent sharp moves the pattern a tenth of its period a second: 10 cents read as one period a second,
    // fast enough to see which way, slow enough to follow; 0.1 cent takes 100 s for one period.
    static constexpr double kPeriodsPerSecondPerCent = 0.1;

    // The pattern after `seconds` more at `cents` (sharp positive: the pattern moves towards larger phase).
    void advance(double cents, double seconds) noexcept;
    // 0 <= phase < 1, in periods of the pattern.
    double phase() const noexcept { return phase_; }

  private:
    double phase_ = 0;
};
