// SPDX-License-Identifier: MIT
// The readout as values and texts: the nearest note as written, ideal pitch, difference, cents and meter,
// what front ends read of it (exact cents, MIDI note, lock), the tuning meter by cents, the signed texts, the
// tonic menu and the transposition label. One thread.
#include "core/TuningReadout.h"
#include "core/Temperaments.h"
#include "core/TuningMeter.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>

namespace {

using quillane::LedColour;
using quillane::Temperaments;
using quillane::TunerParameters;
using quillane::TuningMeter;
using quillane::TuningReadout;
using quillane::test::AllocationCounter;

// The function-local static is built on the first call and lives until the program ends, so the
// returned pointer does not outlast the object it came from. A local without static would be
// destroyed on return.
const float* pythagorean() {
    static const Temperaments t = Temperaments::builtIn();
    return t.table(1);
}

// One row of the table below. The label becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores only. The flag tempered decides whether compute gets the
// Pythagorean table or a null pointer, and the seven strings are the exact texts expected back.
struct ReadoutCase {
    const char* label;
    float frequency;
    TunerParameters parameters;
    bool tempered;
    const char *letter, *accidental, *octave, *measured, *ideal, *difference, *cents;
};
// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter. Without
// it a failure would show the raw bytes of the struct, pointers included.
void PrintTo(const ReadoutCase& c, std::ostream* os) {
    *os << c.label;
}

std::string readoutName(const testing::TestParamInfo<ReadoutCase>& info) {
    return info.param.label;
}

// Empty, but TEST_P and the instantiation need a fixture carrying the parameter type. The plain
// TESTs further down that share its name do not use it: they run as TuningReadoutTexts.*, while
// the rows run as Notes/TuningReadoutTexts.*, so a filter on one form misses the other.
class TuningReadoutTexts : public testing::TestWithParam<ReadoutCase> {};

TEST_P(TuningReadoutTexts, NameTheNoteAndMeasureTheDeviation) {
    const ReadoutCase& c = GetParam();
    TuningReadout r;
    // This has to be an ASSERT: when compute refuses a frequency it leaves r as it was, and the
    // comparisons below would then judge a default readout.
    ASSERT_TRUE(TuningReadout::compute(c.frequency, c.parameters, c.tempered ? pythagorean() : nullptr, r));
    EXPECT_EQ(r.noteText(), c.letter);
    EXPECT_EQ(r.accidentalText(), c.accidental);
    EXPECT_EQ(r.octaveText(), c.octave);
    EXPECT_EQ(r.measuredText(), c.measured);
    EXPECT_EQ(r.idealText(), c.ideal);
    EXPECT_EQ(r.differenceText(), c.difference);
    EXPECT_EQ(r.centsText(), c.cents);
}

// Builds parameters from the three values the cases vary and leaves the second field at 0
// throughout. The initialisation is positional, so it depends on the order of the fields in
// TunerParameters. The tonic counts semitones up from C: 0 is C, 9 is A, 11 is B.
constexpr TunerParameters at(float reference = 440.0f, std::int32_t tonic = 0, std::int32_t transpose = 0) {
    return TunerParameters{reference, 0, tonic, transpose};
}

// Cents are cut toward zero, not rounded: 26.8 Hz lies about 44.6 cents below 27.5 Hz and reads
// -44. The written note is the sounding one minus transpose: A4 is MIDI 69, so transpose 3 gives
// 66, F sharp 4, and -11 gives 80, G sharp 5. In the last row A0, MIDI 21, minus 10 is 11, a B
// below octave 0, whose octave text is a bare "-". The Hz texts stay at sounding pitch whatever
// the transposition.
INSTANTIATE_TEST_SUITE_P(
    Notes, TuningReadoutTexts,
    testing::Values(
        ReadoutCase{"A440", 440.0f, at(), false, "A", "", "4", "440.0Hz", "440.0Hz", "\u00B10.0Hz",
                    "\u00B10"},
        ReadoutCase{"A445", 445.0f, at(), false, "A", "", "4", "445.0Hz", "440.0Hz", "+5.0Hz", "+19"},
        ReadoutCase{"BFlat", 466.16f, at(), false, "B", "\u266D", "4", "466.2Hz", "466.2Hz", "\u00B10.0Hz",
                    "\u00B10"},
        ReadoutCase{"BFlatForBFlatInstrument", 466.16f, at(440, 0, -2), false, "C", "", "5", "466.2Hz",
                    "466.2Hz", "\u00B10.0Hz", "\u00B10"},
        ReadoutCase{"TransposedUp3", 440.0f, at(440, 0, 3), false, "F", "\u266F", "4", "440.0Hz", "440.0Hz",
                    "\u00B10.0Hz", "\u00B10"},
        ReadoutCase{"TransposedDown11", 440.0f, at(440, 0, -11), false, "G", "\u266F", "5", "440.0Hz",
                    "440.0Hz", "\u00B10.0Hz", "\u00B10"},
        ReadoutCase{"LowestA", 26.8f, at(), false, "A", "", "0", "26.8Hz", "27.5Hz", "-0.7Hz", "-44"},
        ReadoutCase{"HighestC", 4300.0f, at(), false, "C", "", "8", "4300.0Hz", "4186.0Hz", "+114.0Hz",
                    "+46"},
        ReadoutCase{"G2", 100.0f, at(), false, "G", "", "2", "100.0Hz", "98.0Hz", "+2.0Hz", "+34"},
        ReadoutCase{"Reference442", 440.0f, at(442), false, "A", "", "4", "440.0Hz", "442.0Hz", "-2.0Hz",
                    "-7"},
        ReadoutCase{"PythagoreanE", 330.0f, at(), true, "E", "", "4", "330.0Hz", "330.0Hz", "\u00B10.0Hz",
                    "\u00B10"},
        ReadoutCase{"PythagoreanEqualE", 329.63f, at(), true, "E", "", "4", "329.6Hz", "330.0Hz", "-0.4Hz",
                    "-1"},
        ReadoutCase{"PythagoreanTonicA", 524.0f, at(440, 9), true, "C", "", "5", "524.0Hz", "521.5Hz",
                    "+2.5Hz", "+8"},
        ReadoutCase{"PythagoreanTonicBOnC", 264.3f, at(440, 11), true, "C", "", "4", "264.3Hz", "264.3Hz",
                    "\u00B10.0Hz", "\u00B10"},
        ReadoutCase{"PythagoreanTonicBOnB", 247.5f, at(440, 11), true, "B", "", "3", "247.5Hz", "247.5Hz",
                    "\u00B10.0Hz", "\u00B10"},
        ReadoutCase{"WrittenOctaveBelowZero", 27.5f, at(440, 0, 10), false, "B", "", "-", "27.5Hz", "27.5Hz",
                    "\u00B10.0Hz", "\u00B10"}),
    readoutName);

TEST(TuningReadoutValues, GiveFrontEndsExactCentsTheWrittenMidiNoteAndTheLock) {
    TuningReadout r;
    ASSERT_TRUE(TuningReadout::compute(445.0f, at(), nullptr, r));
    // Untransposed A4 is 57 here, 4 octaves of 12 plus 9, and its MIDI number is 12 higher.
    EXPECT_EQ(r.note, 57);
    EXPECT_EQ(r.midiNote, 69); // A4
    // About 19.56 cents. 445 and 440 are exact as floats, so the expected value carries no input
    // rounding of its own.
    EXPECT_DOUBLE_EQ(r.centsFromIdeal, 1200.0 * std::log2(445.0 / 440.0));
    EXPECT_EQ(r.meter.cents, 19); // the meter truncates; the exact value does not
    EXPECT_FALSE(r.locked);
    // A B-flat instrument's written C5 for a sounding B-flat 4 is MIDI 72.
    ASSERT_TRUE(TuningReadout::compute(466.16f, at(440, 0, -2), nullptr, r));
    EXPECT_EQ(r.midiNote, 72);
    EXPECT_TRUE(r.locked);
    EXPECT_EQ(r.meter.centre, LedColour::Green);
}

TEST(TuningReadoutValues, NoNoteLeavesTheResultUntouched) {
    TuningReadout r;
    ASSERT_TRUE(TuningReadout::compute(440.0f, at(), nullptr, r));
    const TuningReadout before = r;
    for (float f : {26.8f, 0.0f, -440.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
        // 26.8 Hz is a valid A0 at reference 440, as the LowestA row shows, so it needs another
        // reference to be refused. At 499.9 Hz, A0 moves up to about 31.2 Hz and 26.8 Hz falls
        // some 2.7 semitones below it. The other inputs fail at the ordinary reference.
        const TunerParameters p = f == 26.8f ? at(499.9f) : at();
        EXPECT_FALSE(TuningReadout::compute(f, p, nullptr, r)) << f;
        EXPECT_EQ(r.frequency, before.frequency);
        EXPECT_EQ(r.note, before.note);
    }
}

TEST(TuningReadoutValues, ComputeAllocatesNothing) {
    TuningReadout r;
    // Fetched before the scope opens, because the first call builds the temperaments and its
    // allocations must not be counted.
    const float* table = pythagorean();
    quillane::test::AllocationCounter::Scope scope;
    // Results are gathered in a flag and checked after the loop, which keeps GoogleTest's own work
    // out of the counted calls. compute stands left of && so that it still runs after an earlier
    // failure.
    bool all = true;
    // Steps of 1% are about 17 cents, so the sweep meets notes at many different deviations, in
    // roughly 490 calls.
    for (float f = 30.0f; f < 4000.0f; f *= 1.01f)
        all = TuningReadout::compute(f, at(442, 3, -2), table, r) && all;
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_TRUE(all);
}

// The meter as "flat | centre | sharp", LEDs from the outermost flat in to the outermost sharp: * lit.
std::string shown(const TuningMeter& m) {
    std::string s;
    // Index 0 is the LED next to the centre on either side. The flat side is therefore read from 4
    // down to 0 and the sharp side from 0 up, which puts the outermost LEDs at the two ends of the
    // string.
    for (int k = 4; k >= 0; --k)
        s += m.flat[static_cast<std::size_t>(k)] == LedColour::Red ? '*' : '.';
    s += m.centre == LedColour::Green ? 'G' : m.centre == LedColour::Blue ? 'B' : '.';
    for (int k = 0; k < 5; ++k)
        s += m.sharp[static_cast<std::size_t>(k)] == LedColour::Red ? '*' : '.';
    return s;
}

TEST(TuningMeterLeds, LightBySideAndCountWholeCents) {
    struct Case {
        float semitones;
        const char* leds;
        std::int32_t cents;
    };
    // Most deviations are multiples of 1/128 semitone, which a float holds exactly, so each row
    // sits on a definite side of a step: 0.1875 is 18.75 cents, reads 18 and lights three LEDs,
    // while 0.1953125 reads 19 and lights four. 0.03f is stored just under 0.03, hence 2 cents and
    // a green centre. The infinities saturate at plus and minus 2147483647.
    for (const Case& c :
         {Case{0.0f, ".....G.....", 0}, Case{0.0234375f, ".....G*....", 2}, Case{0.03125f, ".....B*....", 3},
          Case{0.0625f, ".....B**...", 6}, Case{0.078125f, ".....B***..", 7},
          Case{0.1875f, ".....B***..", 18}, Case{0.1953125f, ".....B****.", 19},
          Case{0.359375f, ".....B****.", 35}, Case{0.375f, ".....B*****", 37},
          Case{-0.0078125f, ".....G.....", 0}, Case{-0.015625f, "....*G.....", -1},
          Case{-0.5f, "*****B.....", -50}, Case{0.03f, ".....G*....", 2},
          Case{std::numeric_limits<float>::infinity(), ".....B*****", 2147483647},
          Case{-std::numeric_limits<float>::infinity(), "*****B.....", -2147483647}}) {
        const TuningMeter m = TuningMeter::forDeviation(c.semitones);
        EXPECT_EQ(shown(m), c.leds) << c.semitones;
        EXPECT_TRUE(m.hasCents);
        EXPECT_EQ(m.cents, c.cents) << c.semitones;
    }
    // With not-a-number even the centre stays dark. The value of cents is not checked here, since
    // hasCents is false.
    const TuningMeter none = TuningMeter::forDeviation(std::nanf(""));
    EXPECT_EQ(shown(none), "...........");
    EXPECT_FALSE(none.hasCents);
}

TEST(TuningReadoutTexts, SignedNumbers) {
    EXPECT_EQ(TuningReadout::plusMinusValueString(0), "\u00B10");
    EXPECT_EQ(TuningReadout::plusMinusValueString(7), "+7");
    EXPECT_EQ(TuningReadout::plusMinusValueString(-7), "-7");
    // The lowest 32-bit integer has no positive counterpart, so a plain signed negation to get its
    // digits would overflow.
    EXPECT_EQ(TuningReadout::plusMinusValueString(std::numeric_limits<std::int32_t>::min()), "-2147483648");
    struct Case {
        float hertz;
        const char* text;
    };
    // The sign follows the rounded text: anything that would print as 0.0 gets the plus-minus
    // sign, negative zero included. 0.05f is stored slightly above 0.05 and so already reads
    // +0.1Hz.
    for (const Case& c : {Case{0.05f, "+0.1Hz"}, Case{0.049f, "\u00B10.0Hz"}, Case{-0.049f, "\u00B10.0Hz"},
                          Case{-0.05f, "-0.1Hz"}, Case{0.0f, "\u00B10.0Hz"}, Case{-0.0f, "\u00B10.0Hz"},
                          Case{1.26f, "+1.3Hz"}})
        EXPECT_EQ(TuningReadout::plusMinusFloatString(c.hertz), c.text) << c.hertz;
}

TEST(TuningReadoutTonicMenu, ListsEachPitchClassInOctave4) {
    struct Case {
        std::int32_t tonic;
        bool tempered;
        const char* titles;
    };
    // A keeps the reference pitch in each row, whatever the tonic; the tonic only shifts the notes
    // around it. D#/Eb, for example, is 309.0 Hz with tonic C but 313.2 Hz with tonic A.
    for (const Case& c :
         {Case{0, false,
               "C (261.6Hz), C#/Db (277.2Hz), D (293.7Hz), D#/Eb (311.1Hz), E (329.6Hz), F (349.2Hz), F#/Gb "
               "(370.0Hz), G (392.0Hz), G#/Ab (415.3Hz), A (440.0Hz), A#/Bb (466.2Hz), B (493.9Hz)"},
          Case{0, true,
               "C (260.7Hz), C#/Db (278.4Hz), D (293.3Hz), D#/Eb (309.0Hz), E (330.0Hz), F (347.7Hz), F#/Gb "
               "(371.2Hz), G (391.1Hz), G#/Ab (417.7Hz), A (440.0Hz), A#/Bb (463.5Hz), B (495.0Hz)"},
          Case{9, true,
               "C (260.7Hz), C#/Db (278.4Hz), D (293.3Hz), D#/Eb (313.2Hz), E (330.0Hz), F (352.4Hz), F#/Gb "
               "(371.2Hz), G (391.1Hz), G#/Ab (417.7Hz), A (440.0Hz), A#/Bb (469.9Hz), B (495.0Hz)"},
          Case{11, true,
               "C (264.3Hz), C#/Db (278.4Hz), D (293.3Hz), D#/Eb (313.2Hz), E (330.0Hz), F (352.4Hz), F#/Gb "
               "(371.2Hz), G (396.4Hz), G#/Ab (417.7Hz), A (440.0Hz), A#/Bb (469.9Hz), B (495.0Hz)"}}) {
        float pitches[12];
        TuningReadout::tonicMenuPitches(at(440, c.tonic), c.tempered ? pythagorean() : nullptr, pitches);
        std::string titles;
        for (int j = 0; j < 12; ++j)
            titles += (j ? ", " : "") + TuningReadout::tonicMenuTitle(j, pitches[j]);
        EXPECT_EQ(titles, c.titles) << c.tonic;
    }
}

TEST(TuningReadoutTexts, TranspositionLabel) {
    struct Case {
        std::int32_t transpose;
        const char* label;
    };
    // The note named is the pitch class transpose semitones from C, wrapped into one octave: -2
    // becomes 10, A#/Bb, and 14 becomes 2, D. The number in brackets is not wrapped, and 0 gives
    // no label at all.
    for (const Case& c : {Case{0, ""}, Case{2, "C = D (+2)"}, Case{-2, "C = A#/Bb (-2)"},
                          Case{11, "C = B (+11)"}, Case{-11, "C = C#/Db (-11)"}, Case{14, "C = D (+14)"}})
        EXPECT_EQ(TuningReadout::transpositionLabel(c.transpose), c.label) << c.transpose;
}

// The texts are made without printf but give its bytes: every "%.1f" text of the readout, the tonic menu and
// the signed difference, and every whole number, checked against snprintf's own over values where rounding
// to one decimal is delicate: exact ties (which go to the even digit), values just beside them, negative
// zero, not-a-number of either sign, the infinities, the float extremes and subnormals.
std::string printed(const char* format, double value) {
    // Room for the longest finite double in these formats: 309 digits, a sign, the decimal and the
    // unit. The format must take exactly one double.
    char text[400];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

TEST(TuningReadoutTexts, GiveTheBytesPrintfGives) {
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {0.0f,
                            -0.0f,
                            0.05f,
                            0.25f, // an exact tie: 0.2
                            0.75f, // an exact tie: 0.8
                            2.25f,
                            -2.25f,
                            0.35f,
                            0.45f,
                            1.05f,
                            9.95f,
                            99.95f,
                            439.95f,
                            440.05f,
                            440.25f,
                            4999.95f,
                            123456.75f,
                            16777216.0f,
                            -0.04999f,
                            -261.625f,
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            kNaN,
                            -kNaN};
    for (const float v : values) {
        TuningReadout r;
        // The fields are set by hand instead of through compute, which would refuse zero, negative
        // and non-finite frequencies and so keep them from the text functions.
        r.frequency = v;
        r.idealFrequency = v;
        r.difference = v;
        const std::string hertz = printed("%.1fHz", double(v));
        EXPECT_EQ(r.measuredText(), hertz) << v;
        EXPECT_EQ(r.idealText(), hertz) << v;
        EXPECT_EQ(TuningReadout::tonicMenuTitle(3, v), "D#/Eb (" + printed("%.1f", double(v)) + "Hz)") << v;
        // The sign is the readout's own (a not-a-number is neither below 0 nor near it); the magnitude is
        // printf's.
        const bool negative = v < 0.0f;
        const float magnitude = negative ? -v : v;
        // Negative zero is not below 0, so it arrives here with its sign intact. Passing a literal
        // 0.0 to printf in the near-zero case keeps that sign from appearing as "-0.0".
        const bool zero = double(magnitude) < 0.05;
        EXPECT_EQ(r.differenceText(), std::string(zero       ? "\u00B1"
                                                  : negative ? "-"
                                                             : "+") +
                                          printed("%.1fHz", zero ? 0.0 : double(magnitude)))
            << v;
    }
    // The last value is written as a subtraction because 2147483648 does not fit an int; its
    // negation would have a wider type and the list would no longer have one element type.
    for (const std::int32_t v : {0, 1, -1, 9, 10, -10, 99, 100, 2147483647, -2147483647 - 1}) {
        char text[32];
        // Unsigned subtraction wraps, so it yields the magnitude even for the lowest integer: -10
        // gives 10 and -2147483648 gives 2147483648.
        std::snprintf(text, sizeof text, "%u", v < 0 ? 0u - unsigned(v) : unsigned(v));
        EXPECT_EQ(TuningReadout::plusMinusValueString(v), std::string(v > 0   ? "+"
                                                                      : v < 0 ? "-"
                                                                              : "\u00B1") +
                                                              text);
        std::snprintf(text, sizeof text, "(%+d)", v);
        // Zero is left out because its label is empty and holds no "(+0)" to find.
        if (v != 0) {
            EXPECT_NE(TuningReadout::transpositionLabel(v).find(text), std::string::npos) << v;
        }
    }
}

} // namespace
