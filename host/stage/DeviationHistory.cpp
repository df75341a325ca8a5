// SPDX-License-Identifier: MIT
// The deviation history's ring and its running median. [main-thread]
#include "host/stage/DeviationHistory.h"

#include <algorithm>

void DeviationHistory::add(double time, double cents) noexcept {
    if (count_ > 0 && time < at(count_ - 1).time) clear();
    while (count_ > 0 && at(0).time < time - kSpanSeconds) {
        first_ = (first_ + 1) % kCapacity;
        --count_;
    }
    if (count_ == kCapacity) {
        first_ = (first_ + 1) % kCapacity;
        --count_;
    }
    points_[(first_ + count_) % kCapacity] = {time, cents};
    ++count_;
}

bool DeviationHistory::median(double now, double* cents) const noexcept {
    std::size_t n = 0;
    for (std::size_t i = count_; i-- > 0;) {
        const Point& p = at(i);
        if (p.time < now - kMedianSeconds) break;
        if (p.time <= now && p.heard()) scratch_[n++] = p.cents;
    }
    if (n == 0) return false;
    // The middle value, or the mean of the two middle ones of an even count.
    const auto begin = scratch_.begin(), end = begin + static_cast<std::ptrdiff_t>(n);
    const auto middle = begin + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(begin, middle, end);
    double value = *middle;
    if (n % 2 == 0) value = (value + *std::max_element(begin, middle)) / 2.0;
    *cents = value;
    return true;
}
