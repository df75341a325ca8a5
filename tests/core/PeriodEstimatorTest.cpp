// SPDX-License-Identifier: MIT
// The period estimator: peak picking, the amplitude gate, the 128-interval stop and the choice and averaging
// of the period, on signals built sample by sample. One thread.
#include "core/PeriodEstimator.h"
#include "support/AllocationCounter.h"
#include "support/PeriodScanOneByOne.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace {

using quillane::test::AllocationCounter;

constexpr float kRate = 44100.0f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A block of n samples at `floor`, with `height` at each of the given indices.
std::vector<float> pulses(std::size_t n, std::vector<std::size_t> at, float height = 1.0f,
                          float floor = -1.0f) {
    std::vector<float> block(n, floor);
    for (std::size_t i : at)
        block[i] = height;
    return block;
}

// Indices first, first + step, ... while below `end`.
std::vector<std::size_t> every(std::size_t first, std::size_t step, std::size_t end) {
    std::vector<std::size_t> at;
    for (std::size_t i = first; i < end; i += step)
        at.push_back(i);
    return at;
}

std::vector<float> with(std::vector<float> block, std::vector<std::pair<std::size_t, float>> changes) {
    for (auto [i, x] : changes)
        block[i] = x;
    return block;
}

float detect(const std::vector<float>& samples, float rate = kRate) {
    return quillane::PeriodEstimator::detectPitch(samples.data(), static_cast<std::uint32_t>(samples.size()),
                                                  rate);
}

struct BlockCase {
    const char* label;
    std::vector<float> samples;
    float expected; // exact: every step of the estimator is integer or exactly rounded arithmetic
    float rate = kRate;
};
void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.label;
}

std::string caseName(const testing::TestParamInfo<BlockCase>& info) {
    return info.param.label;
}

class PeriodEstimatorDetectPitch : public testing::TestWithParam<BlockCase> {};

TEST_P(PeriodEstimatorDetectPitch, GivesTheFrequencyOrZero) {
    EXPECT_EQ(detect(GetParam().samples, GetParam().rate), GetParam().expected);
}

// 0.016 as a 32-bit float lies just above 0.016; the next float down lies below it.
const float kGate32 = 0.016f;
const float kBelowGate32 = std::nextafter(0.016f, 0.0f);

INSTANTIATE_TEST_SUITE_P(
    Blocks, PeriodEstimatorDetectPitch,
    testing::Values(
        // Worked examples.
        BlockCase{"PulseTrain", pulses(1000, every(50, 100, 1000)), 441.0f},
        BlockCase{"MissedPeakUnluckyPhase", pulses(1000, {100, 200, 300, 400, 500, 600, 800}), 0.0f},
        BlockCase{"MissedPeakShifted", pulses(1000, {50, 150, 250, 350, 450, 550, 750}), 441.0f},
        BlockCase{"TwoIntervalsLongSecond", pulses(900, {100, 500}), 110.25f},
        BlockCase{"TwoIntervalsShortSecond", pulses(900, {100, 300}), 0.0f},
        BlockCase{"ThreeIntervalsSecondAtThird", pulses(900, {100, 400, 700}), 0.0f},
        BlockCase{"ThreeIntervalsSecondAboveThird", pulses(899, {100, 400, 700}), 147.0f},
        // Nothing to measure.
        BlockCase{"Empty", {}, 0.0f}, BlockCase{"Zeros", std::vector<float>(2405, 0.0f), 0.0f},
        BlockCase{"AllNegative", std::vector<float>(2405, -0.5f), 0.0f},
        BlockCase{"NegativeZeros", std::vector<float>(2405, -0.0f), 0.0f},
        BlockCase{"OnlyRunOpenAtTheEnd",
                  with(std::vector<float>(100, -1.0f), {{95, 1}, {96, 1}, {97, 1}, {98, 1}, {99, 1}}), 0.0f},
        BlockCase{"OnePeak", pulses(1000, {500}), 0.0f},
        BlockCase{"SampleRateZero", pulses(1000, every(50, 100, 1000)), 0.0f, 0.0f},
        // The amplitude gate.
        BlockCase{"GatePassesOnPeaks", pulses(1000, every(50, 100, 1000), 0.0161f, -0.001f), 441.0f},
        BlockCase{"GateFailsBelow", pulses(1000, every(50, 100, 1000), 0.01f, -0.01f), 0.0f},
        BlockCase{"GatePassesOnTroughs", pulses(1000, every(50, 100, 1000), 0.001f, -0.5f), 441.0f},
        BlockCase{"GateAtNearestFloat", pulses(1000, every(50, 100, 1000), 0.001f, -kGate32), 441.0f},
        BlockCase{"GateJustBelow", pulses(1000, every(50, 100, 1000), 0.001f, -kBelowGate32), 0.0f},
        BlockCase{"DeepTroughOpensTheGate",
                  with(pulses(1000, every(50, 100, 1000), 0.01f, -0.01f), {{500, -0.5f}}), 441.0f},
        // A run that records nothing does not count toward the amplitude: its height is never a peak.
        BlockCase{
            "OpenRunDoesNotOpenTheGate",
            with(pulses(1000, every(50, 100, 1000), 0.01f, -0.01f), {{997, 0.5f}, {998, 0.5f}, {999, 0.5f}}),
            0.0f},
        // Peaks below 0.9 of the last one are skipped and the next interval spans them: 100, then 400 instead
        // of 200 and 200.
        BlockCase{"SkippedPeakIsSpanned", with(pulses(900, {100}), {{300, 0.85f}, {500, 0.95f}}), 110.25f},
        BlockCase{"PeakAtNinetyPercentIsKept", with(pulses(900, {100}), {{300, 0.9f}, {500, 0.95f}}), 0.0f},
        // The decayed threshold is 0.9 x the peak formed in 64 bits, then rounded: a peak one 32-bit step
        // below it is skipped (in 32-bit arithmetic the threshold would have come out just that step lower).
        BlockCase{
            "DecayIsFormedIn64Bits",
            with(pulses(900, {100, 500}, 0.500594437f),
                 {{300, std::nextafter(static_cast<float>(static_cast<double>(0.500594437f) * 0.9), 0.0f)}}),
            110.25f},
        // Ties within a run go to the later sample: the run 499-500 peaks at 500 (intervals 100, 400, not
        // 399).
        BlockCase{"TieGoesToTheLaterSample", with(pulses(900, {100, 500}), {{499, 1.0f}}), 110.25f},
        // The 128-interval stop: 5, then 127 times 20.
        BlockCase{"StopsAfter128Intervals", pulses(3000, every(5, 20, 3000)), 2205.0f},
        // Pulses too small for the gate, with one deep trough: before the stop it opens the gate, on the very
        // sample that ends the 128th run (whose amplitude step is skipped) and after the stop it does not.
        BlockCase{"TroughBeforeTheStopCounts",
                  with(pulses(3000, every(5, 20, 3000), 0.01f, -0.01f), {{2526, -1.0f}}), 2205.0f},
        BlockCase{"TroughOnTheStoppingSampleIsSkipped",
                  with(pulses(3000, every(5, 20, 3000), 0.01f, -0.01f), {{2546, -1.0f}}), 0.0f},
        BlockCase{"TroughAfterTheStopIsNotSeen",
                  with(pulses(3000, every(5, 20, 3000), 0.01f, -0.01f), {{2700, -1.0f}}), 0.0f},
        // Histogram rules.
        BlockCase{"BucketZeroWinsSoTheLastIsUsed", pulses(200, {10, 20, 30, 40, 60, 80, 100}), 0.0f},
        BlockCase{"AllDifferentUsesTheLargest", pulses(600, {10, 111, 213, 316, 420, 525}),
                  44100.0f / 103.0f},
        // The block's first sample: a positive sample at index 0 is no candidate, and when it is the highest
        // of its run that run records nothing and keeps the threshold at its height.
        BlockCase{"FirstSampleHighestOfItsRun",
                  with(pulses(600, {100, 200, 300, 400, 500}), {{0, 1.0f}, {1, 0.5f}, {100, 0.9f}}), 0.0f},
        // ... but a later, higher sample of that run is: intervals 1, then 100 nine times.
        BlockCase{"FirstSampleBelowTheNextOne",
                  with(pulses(1000, every(101, 100, 1000)), {{0, 0.5f}, {1, 1.0f}}), 441.0f},
        // Not-a-number samples end positive runs like non-positive ones and leave the amplitude alone (an
        // amplitude turned into not-a-number would fail the gate).
        BlockCase{"NaNBetweenPulses",
                  with(pulses(1000, every(50, 100, 1000)), {{20, kNaN}, {333, -kNaN}, {999, kNaN}}), 441.0f},
        BlockCase{"NaNEndsAPulse",
                  with(pulses(1000, every(50, 100, 1000)), {{51, kNaN}, {151, kNaN}, {49, kNaN}}), 441.0f}),
    caseName);

TEST(PeriodEstimatorBlock, NullSamplesHaveNoPitch) {
    EXPECT_EQ(quillane::PeriodEstimator::detectPitch(nullptr, 1000, kRate), 0.0f);
}

// A 440 Hz sine of amplitude 0.5 in a block of 2405 samples: peaks 100 or 101 samples apart, all inside the
// window of 95 ... 105. Where the block starts right at a crest, that first half-wave keeps the threshold at
// the crest's height and the sampled later crests stay below it: no peak is recorded at all.
TEST(PeriodEstimatorBlock, SineOf440HzDependsOnlyOnWhereTheBlockStarts) {
    struct Phase {
        double degrees;
        float low, high;
    };
    for (const Phase& p :
         {Phase{0, 439.85f, 440.05f}, Phase{45, 439.85f, 440.05f}, Phase{180, 439.85f, 440.05f},
          Phase{270, 439.85f, 440.05f}, Phase{90, 0.0f, 0.0f}}) {
        std::vector<float> block(2405);
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<float>(
                0.5 * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i) / 44100.0 +
                               p.degrees * std::numbers::pi / 180.0));
        const float f = detect(block);
        EXPECT_GE(f, p.low) << p.degrees << " degrees";
        EXPECT_LE(f, p.high) << p.degrees << " degrees";
    }
}

// ---- Against a plain transcription ------------------------------------------------------------------------

// The estimator takes four samples at a time where that changes nothing: it is compared with the scan one
// sample at a time on many kinds of blocks.
using quillane::test::scanOneByOne;

TEST(PeriodEstimatorBlock, AgreesWithTheScanOneSampleAtATime) {
    std::vector<std::pair<std::string, std::vector<float>>> blocks;
    for (double f : {30.0, 82.4, 110.0, 440.0, 1000.0, 4000.0})
        for (int degrees = 0; degrees < 360; degrees += 30)
            for (double steps : {0.0, 4.0}) { // smooth, or in quarter steps (plateaus of equal samples)
                std::vector<float> b(2405);
                for (std::size_t i = 0; i < b.size(); ++i) {
                    double y = 0.5 * std::sin(2 * std::numbers::pi * f * static_cast<double>(i) / 44100.0 +
                                              degrees * std::numbers::pi / 180.0);
                    if (steps > 0) y = std::round(y * steps) / steps;
                    b[i] = static_cast<float>(y);
                }
                blocks.emplace_back(std::to_string(f) + " Hz, " + std::to_string(degrees) +
                                        " degrees, steps " + std::to_string(steps),
                                    b);
            }
    std::uint32_t state = 1;
    auto noise = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    };
    for (std::size_t length : {std::size_t{2405}, std::size_t{2403}, std::size_t{7}, std::size_t{3}})
        for (int seed = 0; seed < 10; ++seed) {
            std::vector<float> b(length);
            for (float& x : b)
                x = noise() * (seed % 2 ? 0.02f : 0.5f); // some near the gate
            if (seed % 3 == 0)
                for (std::size_t i = 0; i < length; i += 17)
                    b[i] = kNaN; // and some not-a-number
            blocks.emplace_back("noise " + std::to_string(length) + "/" + std::to_string(seed), b);
        }
    for (const auto& [label, b] : blocks)
        EXPECT_EQ(detect(b), scanOneByOne(b, kRate)) << label;
}

// The scan and the period choice work in fixed arrays on the stack.
TEST(PeriodEstimatorBlock, AllocatesNothing) {
    std::vector<float> sine(2405);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<float>(0.5 * std::sin(0.0627 * double(i)));
    for (const std::vector<float>& b :
         {sine, pulses(3000, every(5, 20, 3000)), pulses(1000, every(50, 100, 1000))}) {
        quillane::test::AllocationCounter::Scope scope;
        const float f =
            quillane::PeriodEstimator::detectPitch(b.data(), static_cast<std::uint32_t>(b.size()), kRate);
        EXPECT_EQ(scope.count(), 0u);
        EXPECT_GT(f, 0.0f);
    }
}

// A string plucked at a fifth of its length (harmonic h at sin(h pi / 5) / h^2, higher ones dying faster):
// the low E of a guitar.
TEST(PeriodEstimatorBlock, FindsAPluckedLowEString) {
    std::vector<float> b(2405);
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double t = static_cast<double>(i) / 44100.0;
        double y = 0;
        for (int h = 1; h <= 12; ++h)
            y += std::sin(h * std::numbers::pi * 0.2) / (h * h) *
                 std::sin(2 * std::numbers::pi * 82.41 * h * t) * std::exp(-t * (1.5 + 0.8 * h));
        b[i] = static_cast<float>(0.6 * y);
    }
    EXPECT_NEAR(detect(b), 82.41f, 0.1f);
}

// ---- averageDiffs on given intervals ----------------------------------------------------------------------

struct IntervalCase {
    const char* label;
    std::vector<std::uint32_t> intervals;
    std::uint32_t length;
    float expected;
};
void PrintTo(const IntervalCase& c, std::ostream* os) {
    *os << c.label;
}

std::string intervalName(const testing::TestParamInfo<IntervalCase>& info) {
    return info.param.label;
}

class PeriodEstimatorAverageDiffs : public testing::TestWithParam<IntervalCase> {};

TEST_P(PeriodEstimatorAverageDiffs, ChoosesAndAveragesThePeriod) {
    std::vector<std::uint32_t> v = GetParam().intervals;
    EXPECT_EQ(quillane::PeriodEstimator::averageDiffs(v.data(), static_cast<std::uint32_t>(v.size()),
                                                      GetParam().length),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Intervals, PeriodEstimatorAverageDiffs,
    testing::Values(
        IntervalCase{"None", {}, 1000, 0.0f}, IntervalCase{"One", {500}, 1000, 0.0f},
        // Two or three: only the second interval counts, and only above a third of the block.
        IntervalCase{"TwoSecondAboveThird", {5, 334}, 1000, 334.0f},
        IntervalCase{"TwoSecondAtThird", {5, 333}, 1000, 0.0f},
        IntervalCase{"ThreeLooksOnlyAtTheSecond", {999, 400, 1}, 1000, 400.0f},
        IntervalCase{"ThreeUnsortedSecondShort", {400, 1, 400}, 1000, 0.0f},
        // Ties for the highest count go to the smaller value (100, not 200).
        IntervalCase{"TieGoesToTheSmallerValue", {200, 7, 100, 104, 200, 100, 103}, 2000, 101.75f},
        IntervalCase{"ClearWinner", {7, 100, 100, 100, 104, 96, 300}, 2000, 100.0f},
        // The window: 95 % rounded down, 105 % rounded to nearest (halves up). For 110 that is 104 ... 116.
        IntervalCase{"WindowLowEdgeIncluded", {1, 104, 110, 110, 110, 110}, 5000, 108.8f},
        IntervalCase{"WindowHighEdgeIncluded", {1, 110, 110, 110, 110, 116}, 5000, 111.2f},
        IntervalCase{"BelowTheWindowExcluded", {1, 103, 110, 110, 110, 110}, 5000, 110.0f},
        IntervalCase{"AboveTheWindowExcluded", {1, 110, 110, 110, 110, 117}, 5000, 110.0f},
        // More than half must agree: 3 of 6 is not enough, 4 of 7 is.
        IntervalCase{"HalfIsNotEnough", {1, 2, 3, 50, 50, 50}, 5000, 0.0f},
        IntervalCase{"MoreThanHalf", {1, 2, 3, 50, 50, 50, 50}, 5000, 50.0f},
        // All different: the largest value is the reference.
        IntervalCase{"AllDifferent", {10, 101, 102, 103, 104, 105}, 2405, 103.0f}),
    intervalName);

} // namespace
