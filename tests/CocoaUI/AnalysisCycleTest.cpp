// SPDX-License-Identifier: MIT
// The analysis cycle on a view bound to a real unit, with a clock the test sets: levels, the accepted range,
// when the readout is refreshed, the centre LED's timeout, the peak hold and the level meter's redraws, the
// sample-rate read, and delivery in the run-loop modes. Main thread only.
#include "BoundViewFixture.h"

#include <limits>

namespace {

using namespace quillane::test;

using AnalysisCycle = BoundViewFixture;

// ---- Levels ---------------------------------------------------------------------------------------------

struct LevelCase {
    const char* label;
    float peak;
    SInt32 level;
};

class AnalysisCycleLevels : public BoundViewFixture, public testing::WithParamInterface<LevelCase> {};

TEST_P(AnalysisCycleLevels, StoresTheBlocksLevel) {
    view->QLNACallback(blockWithPeak(GetParam().peak));
    EXPECT_EQ(view->mPeak, GetParam().level);
}

constexpr float kInfinity = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Blocks, AnalysisCycleLevels,
    testing::Values(
        LevelCase{"FullScale", 1.0f, 96}, LevelCase{"Half", 0.5f, 89}, LevelCase{"Quarter", 0.25f, 83},
        LevelCase{"Tenth", 0.1f, 75}, LevelCase{"Gate", 0.016f, 60}, LevelCase{"Milli", 0.001f, 35},
        LevelCase{"NegativePeak", -0.5f, 89}, LevelCase{"AboveFullScale", 1.5f, 99},
        // v = 1 gives -0.33, truncated toward zero; v = 0 gives 0 directly.
        LevelCase{"SmallestStep", 1.5f / 65535.0f, 0}, LevelCase{"BelowOneStep", 0.9f / 65535.0f, 0},
        LevelCase{"Silence", 0.0f, 0},
        // Up to 32768.49999 the formula runs in 32 bits; beyond, v saturates and the level stays 186.
        LevelCase{"LargestUnsaturated", 32768.0f, 186}, LevelCase{"FirstSaturated", 32768.5f, 186},
        LevelCase{"Huge", 3.0e38f, 186}, LevelCase{"Infinite", kInfinity, 186}),
    labelOf<LevelCase>);

TEST_F(AnalysisCycle, NotANumberSamplesAreSkippedAndAnEmptyBlockIsSilence) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    view->QLNACallback(blockOf({nan, 0.5f, nan, -0.25f}));
    EXPECT_EQ(view->mPeak, 89);
    EXPECT_EQ(view->peakWithData(blockOf({nan, nan})), 0.0f);
    // An empty block, as the dispatcher makes it from a frame count of 0, and one without samples.
    TunerBlockDispatcher(view.get(), nullptr, 2405);
    runMainLoop();
    EXPECT_EQ(view->mPeak, 0);
    view->mPeak = 50;
    const float one = 1.0f;
    TunerBlockDispatcher(view.get(), &one, 0);
    runMainLoop();
    EXPECT_EQ(view->mPeak, 0);
    EXPECT_EQ(view->mFrequency, 440.0f);
}

// ---- Accepted range -------------------------------------------------------------------------------------

struct RangeCase {
    const char* label;
    float estimate;
    bool accepted;
};

class AnalysisCycleRange : public BoundViewFixture, public testing::WithParamInterface<RangeCase> {};

TEST_P(AnalysisCycleRange, AcceptsEstimatesWithinTheBoundsAsWidened) {
    // The unit's rate is 128 times the wanted estimate, exactly: the pulses then estimate it without
    // rounding.
    const float f = GetParam().estimate;
    ASSERT_EQ(unit.setOutputSampleRate(static_cast<double>(f) * 128.0), noErr);
    view->mNextTunerUpdateTime = 2000.5; // still ahead: only an accepted pitch moves it
    blockAt(2000.0, pulsesOf128());
    EXPECT_EQ(view->mSampleRate, f * 128.0f);
    EXPECT_EQ(view->mFrequency, GetParam().accepted ? f : 440.0f);
    EXPECT_EQ(view->mNextTunerUpdateTime, GetParam().accepted ? 2000.2 : 2000.5);
}

constexpr float kLowBound = 26.716f;    // the float nearest 26.716 lies below it
constexpr float kHighBound = 4308.669f; // the float nearest 4308.669 lies below it

INSTANTIATE_TEST_SUITE_P(
    Bounds, AnalysisCycleRange,
    testing::Values(RangeCase{"NearestToLowBound", kLowBound, false},
                    RangeCase{"NextAboveLowBound", std::nextafter(kLowBound, kInfinity), true},
                    RangeCase{"Middle", 440.0f, true}, RangeCase{"NearestToHighBound", kHighBound, true},
                    RangeCase{"NextAboveHighBound", std::nextafter(kHighBound, kInfinity), false}),
    labelOf<RangeCase>);

TEST_F(AnalysisCycle, ARejectedEstimateLeavesFrequencyAndPitchDeadlineAlone) {
    ASSERT_EQ(unit.setOutputSampleRate(44100.0), noErr);
    blockAt(2000.0, pulsesOf128());
    ASSERT_EQ(view->mFrequency, 44100.0f / 128.0f);
    ASSERT_EQ(unit.setOutputSampleRate(static_cast<double>(kLowBound) * 128.0), noErr);
    blockAt(2000.1, pulsesOf128());
    EXPECT_EQ(view->mFrequency, 44100.0f / 128.0f);
    EXPECT_EQ(view->mNextTunerUpdateTime, 2000.2);
}

// ---- Readout refresh and the centre LED ------------------------------------------------------------------

// updateTunerUI rewrites the measured-pitch field; a marker left there shows whether it ran.
bool refreshed(QuillaneCocoaUIView* v) {
    return text(v->uiActualPitchText) != "marker";
}

TEST_F(AnalysisCycle, RefreshesTheReadoutOnlyWhenTheAcceptedFrequencyChanges) {
    ASSERT_EQ(unit.setOutputSampleRate(44100.0), noErr);
    struct Step {
        double rate; // the unit's rate for this block: the estimate is rate / 128
        bool pitched;
        bool refresh;
    };
    const Step steps[] = {
        {44100.0, true, true},   // a first accepted frequency, different from the one shown
        {44100.0, true, false},  // the same again
        {44100.0, false, false}, // no pitch
        {48000.0, true, true},   // a new one
        {1000.0, true, false},   // 7.8 Hz: not accepted
    };
    double t = 2000.0;
    for (const Step& s : steps) {
        ASSERT_EQ(unit.setOutputSampleRate(s.rate), noErr);
        view->uiActualPitchText->setStringValue(NSSTR("marker"));
        blockAt(t += 0.05, s.pitched ? pulsesOf128() : blockWithPeak(0.5f));
        EXPECT_EQ(refreshed(view.get()), s.refresh) << "block at rate " << s.rate;
    }
    EXPECT_EQ(view->mDisplayFrequency, 48000.0f / 128.0f);
}

TEST_F(AnalysisCycle, SwitchesTheCentreLedOffAfterPointTwoSecondsWithoutPitchAndEveryPointTwoAfter) {
    ASSERT_EQ(unit.setOutputSampleRate(44100.0), noErr);
    blockAt(2000.0, pulsesOf128()); // accepted: the deadline is 2000.2
    struct Step {
        double t;
        bool switchedOff;
    };
    const Step steps[] = {{2000.05, false}, {2000.1, false}, {2000.15, false}, {2000.2, false},
                          {2000.25, true},  {2000.3, false}, {2000.45, false}, {2000.5, true},
                          {2000.55, false}, {2000.7, false}, {2000.71, true}};
    for (const Step& s : steps) {
        view->mNatural->setImage(view->mGreen28x28);
        view->uiActualPitchText->setStringValue(NSSTR("marker"));
        blockAt(s.t, blockWithPeak(0.5f));
        EXPECT_EQ(imageName(view.get(), view->mNatural), s.switchedOff ? "gray28x28" : "green28x28") << s.t;
        EXPECT_FALSE(refreshed(view.get())) << s.t;
    }
    EXPECT_EQ(view->mFrequency, 44100.0f / 128.0f);
}

// ---- Peak hold and level-meter redraws ------------------------------------------------------------------

// setLevelMeter redraws every LED; an LED emptied before the block shows whether it ran.
struct HoldStep {
    double t;
    int level;
    SInt32 hold;      // mPeakHold after the block
    SInt32 shownHold; // mDisplayPeakHold after the block
    bool redrawn;
};

void play(BoundViewFixture& f, QuillaneCocoaUIView* v, const std::vector<HoldStep>& steps) {
    for (const HoldStep& s : steps) {
        v->mLevel0->setImage(nullptr);
        f.blockAt(s.t, blockWithPeak(peakForLevel(s.level)));
        EXPECT_EQ(v->mPeak, s.level) << s.t;
        EXPECT_EQ(v->mPeakHold, s.hold) << s.t;
        EXPECT_EQ(v->mDisplayPeakHold, s.shownHold) << s.t;
        EXPECT_EQ(v->mLevel0->image() != nullptr, s.redrawn) << s.t;
    }
}

TEST_F(AnalysisCycle, HoldStaysOneSecondThenFallsStraightToTheCurrentLevel) {
    play(*this, view.get(),
         {{3000.0, 90, 90, 90, true},
          {3000.5, 60, 90, 90, true},   // the level falls, the hold stays
          {3001.0, 60, 90, 90, false},  // not later than the deadline: nothing to redraw
          {3001.05, 60, 0, 90, false},  // past it: dropped at the end of the cycle, the meter still shows 90
          {3001.1, 60, 60, 60, true}}); // the next block raises the hold to its level
}

TEST_F(AnalysisCycle, SteadyLevelRenewsTheHoldAndIsDrawnOnce) {
    std::vector<HoldStep> steps{{4000.0, 80, 80, 80, true}};
    for (int i = 1; i <= 60; ++i)
        steps.push_back({4000.0 + 0.055 * i, 80, 80, 80, false});
    play(*this, view.get(), steps);
}

// ---- The sample rate ------------------------------------------------------------------------------------

TEST_F(AnalysisCycle, ReadsTheSampleRateOfTheUnitAtEveryBlock) {
    blockAt(2000.0, blockWithPeak(0.5f));
    EXPECT_EQ(view->mSampleRate, 44100.0f);
    ASSERT_EQ(unit.setOutputSampleRate(48000.0), noErr);
    blockAt(2000.05, blockWithPeak(0.5f));
    EXPECT_EQ(view->mSampleRate, 48000.0f);
}

TEST_F(AnalysisCycle, AnUnreadableSampleRateStopsPitchButNotTheLevelMeter) {
    unit.dispose(); // the host let go of the unit: every call on it fails
    const SInt32 levels[] = {96, 75, 89};
    double t = 2000.0;
    for (SInt32 level : levels) {
        NSData* pulses = pulsesOf128();
        std::vector<float> s(static_cast<const float*>(pulses->bytes()),
                             static_cast<const float*>(pulses->bytes()) + pulses->length() / 4);
        for (float& x : s)
            x *= peakForLevel(level);
        blockAt(t += 0.3, blockOf(s));
        EXPECT_EQ(view->mSampleRate, 0.0f);
        EXPECT_EQ(view->mFrequency, 440.0f);
        EXPECT_EQ(view->mDisplayPeak, level);
    }
}

// ---- Run-loop modes -------------------------------------------------------------------------------------

struct ModeCase {
    const char* label;
    NSString* mode;
};

class AnalysisCycleModes : public BoundViewFixture, public testing::WithParamInterface<ModeCase> {};

TEST_P(AnalysisCycleModes, BlocksArriveInThePanelModesWhileNotificationsWaitForTheDefaultMode) {
    const float samples[] = {0.0f, 0.5f, 0.0f};
    TunerBlockDispatcher(view.get(), samples, 3);
    ASSERT_EQ(unit.announce(kParam_ReferencePitch, 442.0f), noErr);
    clock.advance(1.0); // the listener's interval is over: only the mode holds the notification back
    runMainLoop(GetParam().mode);
    EXPECT_EQ(view->mPeak, 89);
    EXPECT_EQ(view->mReferencePitch, 440.0f);
    settle();
    EXPECT_EQ(view->mReferencePitch, 442.0f);
}

INSTANTIATE_TEST_SUITE_P(Modes, AnalysisCycleModes,
                         testing::Values(ModeCase{"ModalPanel", NSModalPanelRunLoopMode},
                                         ModeCase{"EventTracking", NSEventTrackingRunLoopMode},
                                         ModeCase{"ConnectionReply", NSConnectionReplyMode}),
                         labelOf<ModeCase>);

} // namespace
