// SPDX-License-Identifier: MIT
// The estimator choice: its names, the faithful choice answering exactly as the faithful estimator, the
// precise one as the precise estimator, and a switch mid-stream that allocates nothing. One thread.
#include "core/EstimatorChoice.h"
#include "core/PeriodEstimator.h"
#include "core/PreciseEstimator.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using quillane::EstimatorChoice;
using Kind = quillane::EstimatorChoice::Kind;

TEST(EstimatorChoice, NamesAreExact) {
    EXPECT_EQ(EstimatorChoice::kindNamed("faithful"), Kind::Faithful);
    EXPECT_EQ(EstimatorChoice::kindNamed("precise"), Kind::Precise);
    for (const char* wrong : {"", "Precise", "precise ", "fast", "1"})
        EXPECT_FALSE(EstimatorChoice::kindNamed(wrong).has_value()) << wrong;
    for (Kind k : {Kind::Faithful, Kind::Precise})
        EXPECT_EQ(EstimatorChoice::kindNamed(EstimatorChoice::nameOf(k)), k);
}

// Blocks of a plucked string and of noise, each answered by the choice and by the estimator it names.
TEST(EstimatorChoice, AnswersAsTheChosenEstimator) {
    std::vector<float> x(2405 * 12);
    quillane::test::Plucked(110.0, 44100, 0.6f).fill(x.data(), x.size() / 2);
    quillane::test::Noise(7, 0.3f).fill(x.data() + x.size() / 2, x.size() / 2);
    EstimatorChoice faithful, precise;
    faithful.prepare(Kind::Faithful, 44100, 2405);
    precise.prepare(Kind::Precise, 44100, 2405);
    quillane::PreciseEstimator alone;
    alone.prepare(44100, 2405);
    for (std::size_t at = 0; at < x.size(); at += 2405) {
        const float f = faithful.estimate(x.data() + at, 2405);
        const float expected = quillane::PeriodEstimator::detectPitch(x.data() + at, 2405, 44100.0f);
        EXPECT_EQ(std::memcmp(&f, &expected, sizeof f), 0) << at;
        EXPECT_EQ(precise.estimate(x.data() + at, 2405), alone.estimate(x.data() + at, 2405)) << at;
    }
}

// Switching on the audio thread allocates nothing, and the precise estimator starts afresh: its first block
// after the switch answers as a new estimator's first block.
TEST(EstimatorChoice, SwitchingAllocatesNothingAndStartsAfresh) {
    std::vector<float> a(2405), b(2405);
    quillane::test::Sine(196.0, 44100, 0.5f).fill(a.data(), a.size());
    quillane::test::Sine(330.0, 44100, 0.5f).fill(b.data(), b.size());
    EstimatorChoice choice;
    choice.prepare(Kind::Precise, 44100, 2405);
    quillane::PreciseEstimator fresh;
    fresh.prepare(44100, 2405);
    const quillane::test::AllocationCounter::Scope scope;
    choice.estimate(a.data(), 2405);
    choice.choose(Kind::Faithful);
    choice.estimate(a.data(), 2405);
    choice.choose(Kind::Precise);
    const float after = choice.estimate(b.data(), 2405);
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(after, fresh.estimate(b.data(), 2405));
    EXPECT_EQ(choice.kind(), Kind::Precise);
}

} // namespace
