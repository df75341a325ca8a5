// SPDX-License-Identifier: MIT
// The analysis step on a clock given as numbers: acceptance bounds, the centre LED's timeout, the peak hold,
// and a whole step on samples without allocating. One thread.
#include "core/BlockAnalysis.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using quillane::BlockAnalysis;
using quillane::test::AllocationCounter;

TEST(BlockAnalysisPitch, AcceptsTheRangeComparedIn64Bits) {
    EXPECT_FALSE(BlockAnalysis::accepts(26.716f)); // the float nearest lies just below the bound
    EXPECT_TRUE(BlockAnalysis::accepts(std::nextafter(26.716f, 100.0f)));
    EXPECT_TRUE(BlockAnalysis::accepts(4308.669f));
    EXPECT_FALSE(BlockAnalysis::accepts(std::nextafter(4308.669f, 1e9f)));
    EXPECT_FALSE(BlockAnalysis::accepts(0.0f));
    EXPECT_FALSE(BlockAnalysis::accepts(std::nanf("")));
}

TEST(BlockAnalysisPitch, CentreLedGoesDarkAfterTheTimeoutAndAgainEveryTimeout) {
    BlockAnalysis a;
    EXPECT_EQ(a.frequency, 440.0f);
    BlockAnalysis::Step s = a.advance(220.0f, 10.0);
    EXPECT_TRUE(s.accepted);
    EXPECT_FALSE(s.centreLedOff);
    EXPECT_EQ(a.frequency, 220.0f);
    EXPECT_EQ(a.pitchDeadline, 10.2);
    EXPECT_FALSE(a.advance(0.0f, 10.2).centreLedOff); // not after the deadline yet
    s = a.advance(5000.0f, 10.25);                    // refused: the held frequency stays
    EXPECT_FALSE(s.accepted);
    EXPECT_TRUE(s.centreLedOff);
    EXPECT_EQ(a.frequency, 220.0f);
    EXPECT_EQ(a.pitchDeadline, 10.25 + 0.2);
    EXPECT_FALSE(a.advance(0.0f, 10.3).centreLedOff);
    EXPECT_TRUE(a.advance(0.0f, 10.5).centreLedOff);
}

TEST(BlockAnalysisHold, FallsFrom90To60OneBlockAfterItExpires) {
    BlockAnalysis a;
    a.level = 90;
    EXPECT_EQ(a.advance(0.0f, 1.0).shownHold, 90);
    a.level = 60;
    BlockAnalysis::Step s = a.advance(0.0f, 1.9);
    EXPECT_EQ(s.shownHold, 90);
    EXPECT_FALSE(s.holdDropped);
    s = a.advance(0.0f, 2.05); // past 1 s after the last 90: shown once more, then dropped
    EXPECT_EQ(s.shownHold, 90);
    EXPECT_TRUE(s.holdDropped);
    EXPECT_EQ(a.hold, 0);
    EXPECT_EQ(a.advance(0.0f, 2.1).shownHold, 60);
    // A steady level renews the hold at every block and never drops it.
    for (double t = 3.0; t < 6.0; t += 0.055) {
        a.level = 80;
        s = a.advance(0.0f, t);
        EXPECT_EQ(s.shownHold, 80);
        EXPECT_FALSE(s.holdDropped);
    }
}

TEST(BlockAnalysisStep, AnalysesSamplesOnMediaTimeWithoutAllocating) {
    std::vector<float> block(2405, -1.0f);
    for (std::size_t i = 50; i < block.size(); i += 100)
        block[i] = 1.0f;
    BlockAnalysis a;
    quillane::test::AllocationCounter::Scope scope;
    const BlockAnalysis::Step s =
        a.analyse(block.data(), static_cast<std::uint32_t>(block.size()), 44100.0f, 0.0);
    const BlockAnalysis::Step empty = a.analyse(nullptr, 0, 44100.0f, 0.055);
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(s.level, 96);
    EXPECT_EQ(s.estimate, 441.0f);
    EXPECT_TRUE(s.accepted);
    EXPECT_EQ(a.frequency, 441.0f);
    EXPECT_EQ(empty.level, 0);
    EXPECT_FALSE(empty.accepted);
    EXPECT_EQ(a.frequency, 441.0f);
}

} // namespace
