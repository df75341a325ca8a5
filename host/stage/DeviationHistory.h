// SPDX-License-Identifier: MIT
// The stage view's history: the deviation of every block over the last ten seconds, a gap where nothing was
// heard, and the running median of the last second, so that a vibrato or a drifting string reads at a
// glance. A fixed ring: add() and median() allocate nothing. [main-thread], one thread at a time.
#pragma once

#include <array>
#include <cstddef>

class DeviationHistory {
  public:
    // What the trace shows, and what the median sums up.
    static constexpr double kSpanSeconds = 10.0;
    static constexpr double kMedianSeconds = 1.0;
    // Ten seconds of blocks at up to about 200 blocks a second (the analysis makes 18.3); beyond that the
    // oldest points go first, so the trace shows less than ten seconds rather than growing.
    static constexpr std::size_t kCapacity = 2048;

    struct Point {
        double time = 0;  // seconds, on the caller's clock
        double cents = 0; // not a number: nothing was heard in that block
        bool heard() const { return cents == cents; }
    };

    // A block's deviation at `time` (not a number for a block without pitch). Points older than the span
    // before it are dropped; a time before the last point's starts the history over (a clock restarted).
    void add(double time, double cents) noexcept;
    void clear() noexcept { count_ = 0; }

    std::size_t size() const noexcept { return count_; }
    // Oldest first.
    const Point& at(std::size_t i) const noexcept { return points_[(first_ + i) % kCapacity]; }

    // The median of the heard points of the last kMedianSeconds before `now`; false when there is none.
    bool median(double now, double* cents) const noexcept;

  private:
    std::array<Point, kCapacity> points_{};
    std::size_t first_ = 0, count_ = 0;
    mutable std::array<double, kCapacity> scratch_{};
};
