// SPDX-License-Identifier: MIT
// Segmenting an analysis log into notes, on logs written as one character per block.
#include "host/report/NoteSegmenter.h"
#include "host/report/IntonationReport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>

#include <string>
#include <vector>

namespace {

constexpr double kBlock = 0.05; // seconds: round block times make the limits easy to read

// One block per character: an upper-case letter a reading of that note measured by the block itself, the
// lower-case letter the same note only held from an earlier block, '.' no reading. A is A4 (MIDI 69), B is
// B4 (71), C is C5 (72). A block's deviation is its index, so the figure blocks can be read off the result.
std::vector<ReportBlock> logOf(const std::string& pattern) {
    std::vector<ReportBlock> log;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        ReportBlock b;
        b.time = kBlock * static_cast<double>(i + 1);
        if (c != '.') {
            const char upper = static_cast<char>(std::toupper(c));
            b.midi = upper == 'A' ? 69 : upper == 'B' ? 71 : 72;
            b.locked = true;
            b.accepted = 440.0f + static_cast<float>(i);
            b.pitch = c == upper ? b.accepted : 0.0f;
            b.deviation = static_cast<double>(i);
        }
        log.push_back(b);
    }
    return log;
}

struct Expected {
    int midi;
    std::size_t first, last;
};

struct SegmentCase {
    const char* label;
    const char* pattern;
    std::vector<Expected> notes;
};

class NoteSegmenterCases : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(NoteSegmenterCases, FindsTheNotes) {
    const SegmentCase& c = GetParam();
    const std::vector<NoteSpan> notes = NoteSegmenter(kBlock).segment(logOf(c.pattern));
    ASSERT_EQ(notes.size(), c.notes.size()) << c.pattern;
    for (std::size_t k = 0; k < notes.size(); ++k) {
        EXPECT_EQ(notes[k].midi, c.notes[k].midi) << c.pattern << " note " << k;
        EXPECT_EQ(notes[k].first, c.notes[k].first) << c.pattern << " note " << k;
        EXPECT_EQ(notes[k].last, c.notes[k].last) << c.pattern << " note " << k;
        EXPECT_NEAR(notes[k].start, kBlock * static_cast<double>(c.notes[k].first), 1e-12);
        EXPECT_NEAR(notes[k].end, kBlock * static_cast<double>(c.notes[k].last + 1), 1e-12);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Logs, NoteSegmenterCases,
    ::testing::Values(
        SegmentCase{"OneNote", "..AAAAAA..", {{69, 2, 7}}},
        SegmentCase{"HeldBlocksBelongToTheNote", "AaaaA", {{69, 0, 4}}},
        SegmentCase{"GapBelowTheLimitJoins", "AAAA...AAAA", {{69, 0, 10}}},
        SegmentCase{"GapAtTheLimitSplits", "AAAA....AAAA", {{69, 0, 3}, {69, 8, 11}}},
        SegmentCase{"BriefOtherNoteInsideJoins", "AAAABAAAA", {{69, 0, 8}}},
        SegmentCase{"OtherNoteAsLongAsTheGapSplits", "AAAABBBBAAAA", {{69, 0, 3}, {71, 4, 7}, {69, 8, 11}}},
        SegmentCase{"NextNoteStartsANote", "AAAABBBBCCCC", {{69, 0, 3}, {71, 4, 7}, {72, 8, 11}}},
        SegmentCase{"ShorterThanTheShortestIsDropped", "..AA..BBB..", {{71, 6, 8}}},
        SegmentCase{"ShortRunsJoinBeforeTheyAreDropped", "AA...AA", {{69, 0, 6}}},
        SegmentCase{"HeldTailAfterTheGapIsNoNote", "AAAA....aaaa", {{69, 0, 3}}},
        SegmentCase{"MeasuredOnlyInTheAttackIsNoNote", "AAAA....AAaa", {{69, 0, 3}}},
        SegmentCase{"NoReadingNoNote", ".......", {}}),
    [](const ::testing::TestParamInfo<SegmentCase>& c) { return std::string(c.param.label); });

TEST(NoteSegmenter, FiguresLeaveOutTheAttackAndTheHeldBlocks) {
    // Blocks 0 and 1 start within the first 0.1 s of the note; 4 and 6 only hold; 8 names another note
    // inside the note and 9 is no reading: none of them gives figures.
    const std::vector<ReportBlock> log = logOf("AAAAaAaAB.AA");
    const NoteSegmenter segmenter(kBlock);
    const std::vector<NoteSpan> notes = segmenter.segment(log);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(segmenter.figureBlocks(log, notes[0]), (std::vector<std::size_t>{2, 3, 5, 7, 10, 11}));
}

TEST(NoteSegmenter, OwnEstimateAcceptedNeedsTheBlocksPitchHeld) {
    ReportBlock b;
    b.pitch = 440.0f, b.accepted = 440.0f, b.deviation = 1.0;
    EXPECT_TRUE(b.ownEstimateAccepted());
    b.accepted = 441.0f; // its estimate was refused: an earlier reading is held
    EXPECT_FALSE(b.ownEstimateAccepted());
    b.pitch = 0.0f, b.accepted = 0.0f; // nothing
    EXPECT_FALSE(b.ownEstimateAccepted());
}

TEST(DeviationSummary, QuartilesLinearBetweenOrderStatistics) {
    const DeviationSummary s = DeviationSummary::of({4.0, -2.0, 10.0, 0.0, 1.0});
    EXPECT_EQ(s.count, 5u);
    EXPECT_DOUBLE_EQ(s.median, 1.0);
    EXPECT_DOUBLE_EQ(s.lowerQuartile, 0.0);
    EXPECT_DOUBLE_EQ(s.upperQuartile, 4.0);
    EXPECT_DOUBLE_EQ(s.spread(), 4.0);
    EXPECT_DOUBLE_EQ(s.minimum, -2.0);
    EXPECT_DOUBLE_EQ(s.maximum, 10.0);
    const DeviationSummary even = DeviationSummary::of({1.0, 2.0, 3.0, 4.0});
    EXPECT_DOUBLE_EQ(even.median, 2.5);
    EXPECT_DOUBLE_EQ(even.lowerQuartile, 1.75);
    EXPECT_DOUBLE_EQ(even.upperQuartile, 3.25);
    EXPECT_EQ(DeviationSummary::of({}).count, 0u);
    EXPECT_DOUBLE_EQ(DeviationSummary::of({-3.5}).spread(), 0.0);
}

TEST(IntonationReport, NotesPitchClassesAndHeldTime) {
    // A4 (deviations 2..5 after the attack), B4 held but never measured after its attack (no note: a row
    // without figures), A again: the A's together make one pitch class.
    std::vector<ReportBlock> log = logOf("AAAAAA..bbbbb..AAAAAA....");
    const IntonationReport r = IntonationReport::build("take.wav", log, kBlock);
    EXPECT_EQ(r.blocks, 25u);
    EXPECT_DOUBLE_EQ(r.heldFraction, 17.0 / 25.0);
    EXPECT_DOUBLE_EQ(r.estimateFraction, 12.0 / 25.0);
    EXPECT_NEAR(r.seconds, 1.25, 1e-12);
    ASSERT_EQ(r.notes.size(), 2u);
    EXPECT_EQ(r.notes[0].name, "A4");
    EXPECT_EQ(r.notes[0].cents.count, 4u);
    EXPECT_DOUBLE_EQ(r.notes[0].cents.median, 3.5);
    // The ideal pitch is what the held pitch was measured against.
    EXPECT_NEAR(r.notes[0].idealHz,
                443.0 / std::exp2(3.0 / 1200.0) * 0.5 + 444.0 / std::exp2(4.0 / 1200.0) * 0.5, 1e-3);
    EXPECT_EQ(r.notes[1].name, "A4");
    EXPECT_EQ(r.notes[1].span.first, 15u);
    ASSERT_EQ(r.pitchClasses.size(), 1u);
    EXPECT_EQ(r.pitchClasses[0].name, "A");
    EXPECT_EQ(r.pitchClasses[0].notes, 2u);
    EXPECT_EQ(r.pitchClasses[0].cents.count, 8u);
    EXPECT_DOUBLE_EQ(r.pitchClasses[0].cents.median, (5.0 + 17.0) / 2.0);
}

TEST(IntonationReport, NamesAsTheReadoutSpellsThem) {
    EXPECT_EQ(IntonationReport::noteName(69), "A4");
    EXPECT_EQ(IntonationReport::noteName(61), "C\u266F4");
    EXPECT_EQ(IntonationReport::noteName(70), "B\u266D4");
    EXPECT_EQ(IntonationReport::noteName(21), "A0");
    EXPECT_EQ(IntonationReport::pitchClassName(3), "E\u266D");
}

} // namespace
