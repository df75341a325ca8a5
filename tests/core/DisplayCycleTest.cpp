// SPDX-License-Identifier: MIT
// The view's display cycle without a view: when the readout is shown anew, what lights and darkens the
// centre LED (a parameter set that names no note changes nothing; a repeated one shows anew), when it reads
// as locked, and that a block allocates nothing. One thread.
#include "core/DisplayCycle.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using quillane::DisplayCycle;
using quillane::TunerParameters;

constexpr float kRate = 44100.0f;
constexpr std::uint32_t kBlock = 2405;

std::vector<float> tone(double hz) {
    std::vector<float> b(kBlock);
    quillane::test::Sine(hz, kRate, 0.5f, 0.0).fill(b.data(), b.size());
    return b;
}

// Equal temperament: no table.
DisplayCycle started(const TunerParameters& p = {}) {
    DisplayCycle r;
    r.reset(p, nullptr);
    return r;
}

TEST(DisplayCycle, StartsShowingTheInitialFrequencyLitButNotLocked) {
    DisplayCycle r = started();
    ASSERT_TRUE(r.showing);
    EXPECT_EQ(r.shown.midiNote, 69); // A4 at 440 Hz
    EXPECT_TRUE(r.centreLit);
    EXPECT_FALSE(r.locked()) << "nothing heard yet";
    // A reference that names no note at the start: nothing shown, and the first block shows its pitch.
    TunerParameters none;
    none.referencePitch = 0.0f;
    EXPECT_FALSE(started(none).showing);
}

TEST(DisplayCycle, RefreshesOnANewPitchOnlyAndDarkensAfterTheTimeout) {
    const TunerParameters p;
    DisplayCycle r = started(p);
    const std::vector<float> g3 = tone(196.0), silence(kBlock, 0.0f);
    DisplayCycle::Step s = r.analyse(g3.data(), kBlock, kRate, 0.1, p, nullptr);
    ASSERT_TRUE(s.analysis.accepted);
    EXPECT_TRUE(s.refreshed);
    EXPECT_EQ(r.shown.midiNote, 55); // G3
    EXPECT_TRUE(r.locked());
    // Silence holds the frequency: nothing to show anew, and the LED stays lit until the timeout.
    s = r.analyse(silence.data(), kBlock, kRate, 0.2, p, nullptr);
    EXPECT_FALSE(s.refreshed);
    EXPECT_TRUE(r.locked());
    s = r.analyse(silence.data(), kBlock, kRate, 0.1 + 0.25, p, nullptr);
    EXPECT_TRUE(s.analysis.centreLedOff);
    EXPECT_FALSE(r.locked());
    EXPECT_EQ(r.shown.midiNote, 55);
}

TEST(DisplayCycle, EachParameterSetShowsAnewUnlessItNamesNoNote) {
    TunerParameters p;
    DisplayCycle r = started(p);
    const std::vector<float> silence(kBlock, 0.0f);
    r.analyse(silence.data(), kBlock, kRate, 0.25, p, nullptr); // past the first timeout: dark
    ASSERT_FALSE(r.locked());
    // A reference that names no note for the held 440 Hz: the readout and the dark LED stay.
    TunerParameters none = p;
    none.referencePitch = 0.0f;
    EXPECT_FALSE(r.show(none, nullptr));
    EXPECT_FALSE(r.locked());
    EXPECT_EQ(r.shown.midiNote, 69);
    // The same values again: shown anew, lit, as the view does on every notification.
    EXPECT_TRUE(r.show(p, nullptr));
    EXPECT_TRUE(r.locked());
    r.analyse(silence.data(), kBlock, kRate, 0.5, p, nullptr);
    ASSERT_FALSE(r.locked());
    p.transpose = 2; // the written note is the sounding one minus the transposition: A4 is written G4
    EXPECT_TRUE(r.show(p, nullptr));
    EXPECT_TRUE(r.locked());
    EXPECT_EQ(r.shown.midiNote, 67);
}

TEST(DisplayCycle, ABlockAllocatesNothing) {
    const TunerParameters p;
    DisplayCycle r = started(p);
    const std::vector<float> g3 = tone(196.0);
    quillane::test::AllocationCounter::Scope scope;
    for (int i = 0; i < 8; ++i)
        r.analyse(g3.data(), kBlock, kRate, 0.1 * (i + 1), p, nullptr);
    EXPECT_EQ(scope.count(), 0u);
}

} // namespace
