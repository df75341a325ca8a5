// SPDX-License-Identifier: MIT
// Order statistics of deviations. [any-thread]
#include "host/report/DeviationSummary.h"

#include <algorithm>
#include <cmath>

namespace {

// The p-quantile of sorted values: position p x (n - 1), linear between its neighbours.
double quantile(const std::vector<double>& sorted, double p) {
    const double position = p * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(position));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    const double fraction = position - static_cast<double>(below);
    return sorted[below] + (sorted[above] - sorted[below]) * fraction;
}

} // namespace

DeviationSummary DeviationSummary::of(std::vector<double> values) {
    DeviationSummary s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    s.count = values.size();
    s.median = quantile(values, 0.5);
    s.lowerQuartile = quantile(values, 0.25);
    s.upperQuartile = quantile(values, 0.75);
    s.minimum = values.front();
    s.maximum = values.back();
    return s;
}
