// SPDX-License-Identifier: MIT
// The period estimator's scan written one sample at a time, run flag and all, with the same period choice:
// the estimator takes four samples at a time where that changes nothing, and its tests and fuzzer compare
// it with this on many kinds of blocks. Answers the frequency at rate, 0 when nothing was found.
// [any-thread]
#pragma once

#include "core/PeriodEstimator.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quillane::test {

inline float scanOneByOne(const std::vector<float>& x, float rate) {
    float threshold = 0, amplitude = 0;
    bool inRun = false;
    std::uint32_t candidate = 0, previous = 0, count = 0, intervals[quillane::PeriodEstimator::kMaxIntervals];
    for (std::uint32_t j = 0; j < x.size(); ++j) {
        if (x[j] > 0) {
            if (x[j] >= threshold) {
                candidate = j;
                threshold = x[j];
            }
            inRun = true;
            continue;
        }
        if (inRun && candidate != 0) {
            amplitude = std::max(amplitude, threshold);
            intervals[count++] = candidate - previous;
            if (count == quillane::PeriodEstimator::kMaxIntervals) break;
            threshold = static_cast<float>(static_cast<double>(threshold) * 0.9);
            previous = candidate;
            candidate = 0;
        }
        inRun = false;
        if (-x[j] > amplitude) amplitude = -x[j];
    }
    if (!(static_cast<double>(amplitude) > 0.016)) return 0;
    const float period =
        quillane::PeriodEstimator::averageDiffs(intervals, count, static_cast<std::uint32_t>(x.size()));
    return period == 0 ? 0 : rate / period;
}

} // namespace quillane::test
