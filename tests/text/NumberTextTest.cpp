// SPDX-License-Identifier: MIT
// Shortest number text: each number reads back as the same value of its own width, in as few digits as
// that takes. [test-thread]
#include "text/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using quillane::text::shortestNumberText;

TEST(NumberText, ShortestTextOfEachWidth) {
    EXPECT_EQ(shortestNumberText(499.9f), "499.9"); // not the double's 499.899993896484375
    EXPECT_EQ(shortestNumberText(static_cast<double>(499.9f)), "499.8999938964844");
    EXPECT_EQ(shortestNumberText(440.0), "440");
    EXPECT_EQ(shortestNumberText(0.1), "0.1");
    EXPECT_EQ(shortestNumberText(-0.0f), "-0");
    EXPECT_EQ(shortestNumberText(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(shortestNumberText(-std::numeric_limits<double>::denorm_min()), "-5e-324");
}

TEST(NumberText, ReadsBackAsTheSameValue) {
    for (const double v : {1.0 / 3.0, 48000.0, 1e300, -2.2250738585072014e-308, 0.5130}) {
        EXPECT_EQ(std::stod(shortestNumberText(v)), v);
        const auto f = static_cast<float>(v);
        if (std::isfinite(f) && f != 0.0f) {
            EXPECT_EQ(std::stof(shortestNumberText(f)), f);
        }
    }
}

} // namespace
