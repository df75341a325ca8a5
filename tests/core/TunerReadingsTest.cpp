// SPDX-License-Identifier: MIT
// The view's display cycle without a view: when the readout is computed again, what lights and darkens the
// centre LED, and that a block allocates nothing. One thread.
#include "core/TunerReadings.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using quillane::TunerParameters;
using quillane::TunerReadings;

constexpr float kRate = 44100.0f;
constexpr std::uint32_t kBlock = 2405;

std::vector<float> tone(double hz) {
    std::vector<float> b(kBlock);
    quillane::test::Sine(hz, kRate, 0.5f, 0.0).fill(b.data(), b.size());
    return b;
}

TEST(TunerReadingsCycle, StartsShowingTheInitialFrequencyLit) {
    TunerReadings r;
    ASSERT_NE(r.shown(), nullptr);
    EXPECT_EQ(r.shown()->midiNote, 69); // A4 at 440 Hz
    EXPECT_TRUE(r.centreLit());
}

TEST(TunerReadingsCycle, RefreshesOnANewPitchOnlyAndDarkensAfterTheTimeout) {
    TunerReadings r;
    const std::vector<float> g3 = tone(196.0), silence(kBlock, 0.0f);
    TunerReadings::Step s = r.analyse(g3.data(), kBlock, kRate, 0.1);
    ASSERT_TRUE(s.analysis.accepted);
    EXPECT_TRUE(s.refreshed);
    EXPECT_EQ(r.shown()->midiNote, 55); // G3
    EXPECT_TRUE(r.centreLit());
    // Silence holds the frequency: nothing to show anew, and the LED stays lit until the timeout.
    s = r.analyse(silence.data(), kBlock, kRate, 0.2);
    EXPECT_FALSE(s.refreshed);
    EXPECT_TRUE(r.centreLit());
    s = r.analyse(silence.data(), kBlock, kRate, 0.1 + 0.25);
    EXPECT_TRUE(s.analysis.centreLedOff);
    EXPECT_FALSE(r.centreLit());
    EXPECT_EQ(r.shown()->midiNote, 55);
}

TEST(TunerReadingsCycle, AChangedParameterShowsAnewAndRelights) {
    TunerReadings r;
    const std::vector<float> silence(kBlock, 0.0f);
    r.analyse(silence.data(), kBlock, kRate, 0.25); // past the first timeout: dark
    ASSERT_FALSE(r.centreLit());
    TunerParameters same;
    r.setParameters(same); // nothing changed: stays dark
    EXPECT_FALSE(r.centreLit());
    TunerParameters up = same;
    up.transpose = 2; // the written note is the sounding one minus the transposition: A4 is written G4
    r.setParameters(up);
    EXPECT_TRUE(r.centreLit());
    EXPECT_EQ(r.shown()->midiNote, 67);
}

TEST(TunerReadingsCycle, ABlockAllocatesNothing) {
    TunerReadings r;
    const std::vector<float> g3 = tone(196.0);
    quillane::test::AllocationCounter::Scope scope;
    for (int i = 0; i < 8; ++i)
        r.analyse(g3.data(), kBlock, kRate, 0.1 * (i + 1));
    EXPECT_EQ(scope.count(), 0u);
}

} // namespace
