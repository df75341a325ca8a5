// SPDX-License-Identifier: MIT
// Order statistics of a set of deviations in cents: count, median, quartiles (linear between the two
// nearest order statistics, as most statistics packages compute them by default), minimum and maximum.
// [any-thread]
#pragma once

#include <cstddef>
#include <vector>

struct DeviationSummary {
    std::size_t count = 0;
    double median = 0, lowerQuartile = 0, upperQuartile = 0, minimum = 0, maximum = 0;
    double spread() const { return upperQuartile - lowerQuartile; } // the interquartile range

    // All figures 0 for an empty set.
    static DeviationSummary of(std::vector<double> values);
};
