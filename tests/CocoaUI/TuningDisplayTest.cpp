// SPDX-License-Identifier: MIT
// What the musician reads off the view: the level meter, the tuning meter and its cents text, the note
// readout, the tonic menu and the transposition label. Main thread only.
#include "ViewFixture.h"

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using quillane::test::imageName;
using quillane::test::labelOf;
using quillane::test::TemporaryBundle;
using quillane::test::text;
using quillane::test::ViewFixture;

// The two ends of SInt32 go in as inputs to catch arithmetic that overflows. They are not mirror
// images: kMinInt is -2147483648, and its magnitude is one more than kMaxInt, so negating it does
// not fit the type.
constexpr SInt32 kMaxInt = std::numeric_limits<SInt32>::max();
constexpr SInt32 kMinInt = std::numeric_limits<SInt32>::min();
constexpr float kInf = std::numeric_limits<float>::infinity();

// ---- Level meter ------------------------------------------------------------------------------------------

// LEDs 0 ... 7 as one text: '.' off, 'G' green, 'Y' yellow (held peak), 'R' red.

struct LevelCase {
    // The case's name, printed on failure. GoogleTest wants parameter names that are unique within
    // the suite and made of letters, digits and underscores, hence L74 or H73 rather than "74 dB".
    const char* label;
    // `peak` fills a bar from LED 0 upward, while `hold` recolours a single LED. The two are
    // independent, and a hold below the bar is a valid input.
    SInt32 peak, hold;
    const char* leds;
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the struct. Without it a failing case would be printed as the raw bytes of the struct,
// pointer values included.
void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << c.label;
}

// WithParamInterface only adds GetParam(), because ViewFixture already brings the testing::Test
// base. TestWithParam would add a second one and make the fixture ambiguous.
class QuillaneViewLevelMeter : public ViewFixture, public testing::WithParamInterface<LevelCase> {};

TEST_P(QuillaneViewLevelMeter, LightsTheBarAndTheHeldPeak) {
    const LevelCase& c = GetParam();
    // The levels are written straight into the view's fields, so the test covers the drawing step
    // alone and needs no signal or running unit.
    view->mPeak = c.peak;
    view->mPeakHold = c.hold;
    view->setLevelMeter();
    std::string shown;
    // The order of this list is the order of the characters in `leds`; swapping two entries would
    // shift the expected picture.
    for (NSImageView* led : {view->mLevel0, view->mLevel1, view->mLevel2, view->mLevel3, view->mLevel4,
                             view->mLevel5, view->mLevel6, view->mLevel7}) {
        const std::string name = imageName(view.get(), led);
        // The image name is the observable state of an LED. An image outside the four known ones
        // becomes '?', which no expected text contains, so a wrong or missing image fails the case
        // instead of passing as dark.
        shown += name == "gray16x16"     ? '.'
                 : name == "green16x16"  ? 'G'
                 : name == "yellow16x16" ? 'Y'
                 : name == "red16x16"    ? 'R'
                                         : '?';
    }
    EXPECT_EQ(shown, c.leds);
    // Drawing must also record which values are now on screen, unclamped: the Largest case expects
    // kMaxInt here although the picture is the same as for 100.
    EXPECT_EQ(view->mDisplayPeak, c.peak);
    EXPECT_EQ(view->mDisplayPeakHold, c.hold);
}

// The cases sit on both sides of the steps. The bar gains an LED at 75, 78, 80, 83, 86, 88, 91 and
// 94, and from 96 the last LED turns red. The hold uses the same steps but lights just the LED it
// reaches: 80 gives "..Y.....", 96 gives ".......R". With peak 90 and hold 80 the bar lights six
// LEDs and the hold then recolours the third, "GGYGGG..". A changed threshold needs its neighbours
// here changed too.
INSTANTIATE_TEST_SUITE_P(
    Levels, QuillaneViewLevelMeter,
    testing::Values(LevelCase{"Silence", 0, 0, "........"}, LevelCase{"L74", 74, 0, "........"},
                    LevelCase{"L75", 75, 0, "G......."}, LevelCase{"L77", 77, 0, "G......."},
                    LevelCase{"L78", 78, 0, "GG......"}, LevelCase{"L79", 79, 0, "GG......"},
                    LevelCase{"L80", 80, 0, "GGG....."}, LevelCase{"L82", 82, 0, "GGG....."},
                    LevelCase{"L83", 83, 0, "GGGG...."}, LevelCase{"L85", 85, 0, "GGGG...."},
                    LevelCase{"L86", 86, 0, "GGGGG..."}, LevelCase{"L87", 87, 0, "GGGGG..."},
                    LevelCase{"L88", 88, 0, "GGGGGG.."}, LevelCase{"L90", 90, 0, "GGGGGG.."},
                    LevelCase{"L91", 91, 0, "GGGGGGG."}, LevelCase{"L93", 93, 0, "GGGGGGG."},
                    LevelCase{"L94", 94, 0, "GGGGGGGG"}, LevelCase{"L95", 95, 0, "GGGGGGGG"},
                    LevelCase{"L96", 96, 0, "GGGGGGGR"}, LevelCase{"L120", 120, 0, "GGGGGGGR"},
                    LevelCase{"H73", 0, 73, "........"}, LevelCase{"H74", 0, 74, "........"},
                    LevelCase{"H75", 0, 75, "Y......."}, LevelCase{"H77", 0, 77, "Y......."},
                    LevelCase{"H78", 0, 78, ".Y......"}, LevelCase{"H80", 0, 80, "..Y....."},
                    LevelCase{"H85", 0, 85, "...Y...."}, LevelCase{"H86", 0, 86, "....Y..."},
                    LevelCase{"H88", 0, 88, ".....Y.."}, LevelCase{"H93", 0, 93, "......Y."},
                    LevelCase{"H94", 0, 94, ".......Y"}, LevelCase{"H95", 0, 95, ".......Y"},
                    LevelCase{"H96", 0, 96, ".......R"},
                    // The hold replaces what the bar put on its LED.
                    LevelCase{"L90H90", 90, 90, "GGGGGY.."}, LevelCase{"L85H85", 85, 85, "GGGY...."},
                    LevelCase{"L80H90", 80, 90, "GGG..Y.."}, LevelCase{"L94H95", 94, 95, "GGGGGGGY"},
                    LevelCase{"L96H96", 96, 96, "GGGGGGGR"}, LevelCase{"L100H100", 100, 100, "GGGGGGGR"},
                    LevelCase{"L90H80", 90, 80, "GGYGGG.."}, LevelCase{"Negative", -5, -5, "........"},
                    // Beyond any level the analysis makes: still a defined display.
                    LevelCase{"Largest", kMaxInt, kMaxInt, "GGGGGGGR"},
                    LevelCase{"Smallest", kMinInt, kMinInt, "........"}),
    labelOf<LevelCase>);

// ---- Tuning meter -----------------------------------------------------------------------------------------

// mFlat4 ... mFlat0, mNatural, mSharp0 ... mSharp4 as one text, left to right as on the meter: '.' dark,
// 'R' lit, and for the centre 'g' green, 'b' blue, '-' its off image.

struct MeterCase {
    const char* label;
    // In semitones, positive when sharp, so 0.01 is one cent: the HalfSemitoneFlat case passes
    // -0.5 and expects "-50".
    Float32 deviation;
    const char* leds;
    const char* cents;
};
void PrintTo(const MeterCase& c, std::ostream* os) {
    *os << c.label;
}

class QuillaneViewTuningMeter : public ViewFixture, public testing::WithParamInterface<MeterCase> {};

// Both outputs of setTuningMeter are checked from one call, because the LED picture and the cents
// text have to agree on the same deviation.
TEST_P(QuillaneViewTuningMeter, LightsBySideAndShowsWholeCents) {
    const MeterCase& c = GetParam();
    // Start from the opposite of everything, so that every LED must be set.
    view->setTuningMeter(c.deviation > 0 ? -1.0f : 1.0f);
    // For zero and NaN the comparison above is false, so they start from +1.0, with the sharp side
    // lit. The call under test must therefore clear those LEDs, and for NaN also empty the cents
    // text.
    view->setTuningMeter(c.deviation);
    std::string shown;
    // Left to right as on the meter, so the flat LEDs run from 4 down to 0 and the sharp ones from
    // 0 up to 4. The centre has its own 28x28 images, which is why its off state reads '-' and not
    // '.'.
    for (NSImageView* led :
         {view->mFlat4, view->mFlat3, view->mFlat2, view->mFlat1, view->mFlat0, view->mNatural, view->mSharp0,
          view->mSharp1, view->mSharp2, view->mSharp3, view->mSharp4}) {
        const std::string name = imageName(view.get(), led);
        shown += name == "gray24x24"    ? '.'
                 : name == "red24x24"   ? 'R'
                 : name == "green28x28" ? 'g'
                 : name == "blue28x28"  ? 'b'
                 : name == "gray28x28"  ? '-'
                                        : '?';
    }
    EXPECT_EQ(shown, c.leds);
    EXPECT_EQ(text(view->uiCentText), c.cents);
}

INSTANTIATE_TEST_SUITE_P(
    Deviations, QuillaneViewTuningMeter,
    testing::Values(MeterCase{"InTune", 0.0f, ".....g.....", "\u00B10"},
                    MeterCase{"Sharp2Cents", 0.0234375f, ".....gR....", "+2"},
                    MeterCase{"Sharp3Cents", 0.03125f, ".....bR....", "+3"},
                    MeterCase{"Sharp6Cents", 0.0625f, ".....bRR...", "+6"},
                    MeterCase{"Sharp7Cents", 0.078125f, ".....bRRR..", "+7"},
                    MeterCase{"Sharp18Cents", 0.1875f, ".....bRRR..", "+18"},
                    MeterCase{"Sharp19Cents", 0.1953125f, ".....bRRRR.", "+19"},
                    MeterCase{"Sharp35Cents", 0.359375f, ".....bRRRR.", "+35"},
                    MeterCase{"Sharp37Cents", 0.375f, ".....bRRRRR", "+37"},
                    MeterCase{"FlatBelowOneCent", -0.0078125f, ".....g.....", "\u00B10"},
                    MeterCase{"Flat1Cent", -0.015625f, "....Rg.....", "-1"},
                    MeterCase{"Flat2Cents", -0.0234375f, "....Rg.....", "-2"},
                    MeterCase{"Flat3Cents", -0.03125f, "....Rb.....", "-3"},
                    MeterCase{"Flat6Cents", -0.0625f, "...RRb.....", "-6"},
                    MeterCase{"Flat7Cents", -0.078125f, "..RRRb.....", "-7"},
                    MeterCase{"Flat18Cents", -0.1875f, "..RRRb.....", "-18"},
                    MeterCase{"Flat19Cents", -0.1953125f, ".RRRRb.....", "-19"},
                    MeterCase{"Flat36Cents", -0.36f, ".RRRRb.....", "-36"},
                    MeterCase{"Flat37Cents", -0.375f, "RRRRRb.....", "-37"},
                    MeterCase{"HalfSemitoneFlat", -0.5f, "RRRRRb.....", "-50"},
                    // 0.03 as a 32-bit float is 0.0299999993...: 2 cents, not 3.
                    MeterCase{"ThreeHundredthsIsTwoCents", 0.03f, ".....gR....", "+2"},
                    // No deviation to show: the meter looks as it does without a pitch.
                    MeterCase{"NotANumber", std::numeric_limits<float>::quiet_NaN(), ".....-.....", ""},
                    // Beyond the 32-bit range of cents the meter is pinned at its end.
                    MeterCase{"PlusInfinity", kInf, ".....bRRRRR", "+2147483647"},
                    MeterCase{"MinusInfinity", -kInf, "RRRRRb.....", "-2147483647"},
                    MeterCase{"TooSharpFor32Bits", 3.0e7f, ".....bRRRRR", "+2147483647"},
                    MeterCase{"TooFlatFor32Bits", -3.0e7f, "RRRRRb.....", "-2147483647"}),
    labelOf<MeterCase>);

// ---- Signed texts -----------------------------------------------------------------------------------------

TEST(QuillaneViewSignedText, WholeNumbers) {
    // These are plain tests without a fixture, so they open a pool of their own for autoreleased
    // strings. Declared first, it is drained last, after the loop has finished with them.
    NSAutoreleasePool pool;
    // Zero takes the plus-minus sign instead of a plus. The kMinInt case rules out building the
    // text from a sign and a negated value, since that negation would overflow.
    const std::pair<SInt32, const char*> cases[] = {
        {0, "\u00B10"},          {1, "+1"}, {-1, "-1"}, {50, "+50"}, {kMaxInt, "+2147483647"},
        {kMinInt, "-2147483648"}};
    for (auto [value, expected] : cases)
        EXPECT_EQ(QuillaneCocoaUIView::plusMinusValueString(value)->stdString(), expected) << value;
}

TEST(QuillaneViewSignedText, Hertz) {
    // The sign follows the rounded digits, not the raw value: 0.049 and -0.049 both round to 0.0
    // and get the plus-minus sign, while 0.05 rounds to 0.1 and gets a plus. Negative zero must
    // not show a minus.
    NSAutoreleasePool pool;
    // 0.05 as a 32-bit float lies slightly above 0.05.
    const std::pair<Float32, const char*> cases[] = {
        {0.05f, "+0.1Hz"},  {0.049f, "\u00B10.0Hz"}, {-0.049f, "\u00B10.0Hz"},
        {-0.05f, "-0.1Hz"}, {0.0f, "\u00B10.0Hz"},   {-0.0f, "\u00B10.0Hz"},
        {1.26f, "+1.3Hz"},  {-2.0f, "-2.0Hz"},       {114.0f, "+114.0Hz"}};
    for (auto [value, expected] : cases)
        EXPECT_EQ(QuillaneCocoaUIView::plusMinusFloatString(value)->stdString(), expected) << value;
}

// ---- Note and deviation readout ---------------------------------------------------------------------------

// Without a temperament resource the view loads the built-in Pythagorean table as tuning 1.

class WithBuiltInTemperament : public ViewFixture {
  protected:
    // `bundle_` is built with the fixture object, before GoogleTest calls SetUp(), and lives until
    // the test is over, so the path is valid throughout. A call from ViewFixture's constructor
    // would not reach this override.
    std::string mainBundle() const override { return bundle_.path(); }
    void SetUp() override {
        ViewFixture::SetUp();
        view->setupTemperaments();
        // The cases below rely on this count: tuning 1 is the one loaded table, and 2 or 7 lie
        // beyond it. A fatal failure in SetUp() makes GoogleTest skip the test body, so no readout
        // is compared against the wrong table.
        ASSERT_EQ(view->mTemperamentCount, 1);
    }

  private:
    TemporaryBundle bundle_;
};

struct ReadoutCase {
    const char* label;
    // Both in Hz; `reference` is the pitch of A4.
    Float32 frequency, reference;
    // Tuning 0 is equal temperament and 1 the built-in table. The tonic counts semitones from C,
    // so 9 is A and 11 is B. `transpose` is in semitones and is subtracted from the sounding note
    // to get the written one.
    SInt32 tuning, tonic, transpose;
    const char *letter, *accidental, *octave, *measured, *ideal, *difference, *cents;
};
void PrintTo(const ReadoutCase& c, std::ostream* os) {
    *os << c.label;
}

class QuillaneViewReadout : public WithBuiltInTemperament, public testing::WithParamInterface<ReadoutCase> {};

// Pitch texts stay at sounding pitch while the name is transposed. For 466.16 Hz and a
// transposition of -2, the note is B flat 4 and is written two semitones higher as C5, yet the
// measured and ideal texts both remain 466.2Hz.
TEST_P(QuillaneViewReadout, NamesTheNoteAndMeasuresTheDeviation) {
    const ReadoutCase& c = GetParam();
    view->mFrequency = c.frequency;
    view->mReferencePitch = c.reference;
    view->mTuning = c.tuning;
    view->mTonic = c.tonic;
    view->mTranspose = c.transpose;
    view->updateTunerUI();
    EXPECT_EQ(text(view->uiNoteText), c.letter);
    EXPECT_EQ(text(view->uiAccidentalText), c.accidental);
    EXPECT_EQ(text(view->uiOctaveText), c.octave);
    EXPECT_EQ(text(view->uiActualPitchText), c.measured);
    EXPECT_EQ(text(view->uiIdealPitchText), c.ideal);
    EXPECT_EQ(text(view->uiDiffPitchText), c.difference);
    EXPECT_EQ(text(view->uiCentText), c.cents);
    // The frequency is kept unrounded, so it compares equal to the input and not to the one
    // decimal shown.
    EXPECT_EQ(view->mDisplayFrequency, c.frequency);
}

const char* const kSharp = "\u266F";
const char* const kFlat = "\u266D";
const char* const kZero = "\u00B10.0Hz";

INSTANTIATE_TEST_SUITE_P(
    Notes, QuillaneViewReadout,
    testing::Values(
        ReadoutCase{"A4", 440, 440, 0, 0, 0, "A", "", "4", "440.0Hz", "440.0Hz", kZero, "\u00B10"},
        ReadoutCase{"A4Sharp", 445, 440, 0, 0, 0, "A", "", "4", "445.0Hz", "440.0Hz", "+5.0Hz", "+19"},
        ReadoutCase{"Bflat4", 466.16f, 440, 0, 0, 0, "B", kFlat, "4", "466.2Hz", "466.2Hz", kZero, "\u00B10"},
        ReadoutCase{"Bflat4ForBflatInstrument", 466.16f, 440, 0, 0, -2, "C", "", "5", "466.2Hz", "466.2Hz",
                    kZero, "\u00B10"},
        ReadoutCase{"A4TransposedUp3", 440, 440, 0, 0, 3, "F", kSharp, "4", "440.0Hz", "440.0Hz", kZero,
                    "\u00B10"},
        ReadoutCase{"A4TransposedDown11", 440, 440, 0, 0, -11, "G", kSharp, "5", "440.0Hz", "440.0Hz", kZero,
                    "\u00B10"},
        ReadoutCase{"LowestAccepted", 26.8f, 440, 0, 0, 0, "A", "", "0", "26.8Hz", "27.5Hz", "-0.7Hz", "-44"},
        ReadoutCase{"HighestAccepted", 4300, 440, 0, 0, 0, "C", "", "8", "4300.0Hz", "4186.0Hz", "+114.0Hz",
                    "+46"},
        ReadoutCase{"G2", 100, 440, 0, 0, 0, "G", "", "2", "100.0Hz", "98.0Hz", "+2.0Hz", "+34"},
        ReadoutCase{"Reference442", 440, 442, 0, 0, 0, "A", "", "4", "440.0Hz", "442.0Hz", "-2.0Hz", "-7"},
        ReadoutCase{"PythagoreanE4", 330, 440, 1, 0, 0, "E", "", "4", "330.0Hz", "330.0Hz", kZero, "\u00B10"},
        ReadoutCase{"PythagoreanE4Low", 329.63f, 440, 1, 0, 0, "E", "", "4", "329.6Hz", "330.0Hz", "-0.4Hz",
                    "-1"},
        ReadoutCase{"PythagoreanTonicA", 524, 440, 1, 9, 0, "C", "", "5", "524.0Hz", "521.5Hz", "+2.5Hz",
                    "+8"},
        ReadoutCase{"PythagoreanTonicB", 264.3f, 440, 1, 11, 0, "C", "", "4", "264.3Hz", "264.3Hz", kZero,
                    "\u00B10"},
        ReadoutCase{"PythagoreanTonicBOnB", 247.5f, 440, 1, 11, 0, "B", "", "3", "247.5Hz", "247.5Hz", kZero,
                    "\u00B10"},
        ReadoutCase{"WrittenOctaveBelowZero", 27.5f, 440, 0, 0, 10, "B", "", "-", "27.5Hz", "27.5Hz", kZero,
                    "\u00B10"},
        // Values outside the parameters' ranges: a tuning without a loaded table reads as equal temperament,
        // a tonic as its pitch class, a transposition of more than an octave as written that far away.
        ReadoutCase{"TuningBeyondTheLoadedOnes", 329.63f, 440, 2, 0, 0, "E", "", "4", "329.6Hz", "329.6Hz",
                    kZero, "\u00B10"},
        ReadoutCase{"NegativeTuning", 329.63f, 440, -3, 0, 0, "E", "", "4", "329.6Hz", "329.6Hz", kZero,
                    "\u00B10"},
        ReadoutCase{"TonicBeyondB", 524, 440, 1, 21, 0, "C", "", "5", "524.0Hz", "521.5Hz", "+2.5Hz", "+8"},
        ReadoutCase{"TransposedUp14", 440, 440, 0, 0, 14, "G", "", "3", "440.0Hz", "440.0Hz", kZero,
                    "\u00B10"},
        ReadoutCase{"TransposedDown14", 440, 440, 0, 0, -14, "B", "", "5", "440.0Hz", "440.0Hz", kZero,
                    "\u00B10"}),
    labelOf<ReadoutCase>);

// Outside A0 ... C8 for the reference, or with no note at all, nothing changes.
using QuillaneViewReadoutUnchanged = WithBuiltInTemperament;

// The limits move with the reference: 26.8 Hz passes at 440, but at 499.9 A0 is about 31.2 Hz and
// the same input is refused. NaN compares false with every bound, so a check written as "too low
// or too high" would let it through. Zero and negative values have no usable logarithm.
TEST_F(QuillaneViewReadoutUnchanged, OutsideTheRangeNothingIsWritten) {
    const std::pair<Float32, Float32> cases[] = {
        {26.8f, 499.9f}, {4500.0f, 349.0f}, {std::numeric_limits<float>::quiet_NaN(), 440.0f},
        {0.0f, 440.0f},  {-440.0f, 440.0f}, {440.0f, 0.0f},
        {kInf, 440.0f}};
    // The same seven fields that the readout test compares. A field added to the readout belongs
    // in both places, or a stray write to it goes unnoticed here.
    NSTextField* const fields[] = {view->uiNoteText,        view->uiAccidentalText, view->uiOctaveText,
                                   view->uiActualPitchText, view->uiIdealPitchText, view->uiDiffPitchText,
                                   view->uiCentText};
    for (auto [f, ref] : cases) {
        // Refilled for every case, so a write in one case is not reported again by the next.
        for (NSTextField* field : fields)
            field->setStringValue(NSSTR("x"));
        // A marker that none of the cases uses as a frequency, so an update of the recorded value
        // shows up even when the texts are left alone.
        view->mDisplayFrequency = 123.0f;
        view->mFrequency = f;
        view->mReferencePitch = ref;
        view->updateTunerUI();
        for (NSTextField* field : fields)
            EXPECT_EQ(text(field), "x") << f << " Hz at " << ref;
        EXPECT_EQ(view->mDisplayFrequency, 123.0f) << f << " Hz at " << ref;
    }
}

// The second update has the same frequency as the one already shown, so skipping the work when
// mFrequency equals mDisplayFrequency would leave the old name standing. A moved down three
// semitones is written F sharp. The ideal pitch stays 440.0Hz in the Pythagorean table as well,
// because A is its fixed point.
TEST_F(QuillaneViewReadoutUnchanged, ParameterChangeRewritesFromTheSameFrequency) {
    view->mFrequency = 440.0f;
    view->updateTunerUI();
    ASSERT_EQ(text(view->uiNoteText), "A");
    view->mTranspose = 3;
    view->mTuning = 1;
    view->updateTunerUI();
    EXPECT_EQ(text(view->uiNoteText), "F");
    EXPECT_EQ(text(view->uiAccidentalText), kSharp);
    EXPECT_EQ(text(view->uiActualPitchText), "440.0Hz");
    EXPECT_EQ(text(view->uiIdealPitchText), "440.0Hz");
}

// ---- Tonic menu -------------------------------------------------------------------------------------------

struct TonicMenuCase {
    const char* label;
    Float32 reference;
    SInt32 tuning, tonic;
    // All item titles in menu order, from C at index 0 to B at index 11, so an index is also a
    // pitch class.
    std::vector<std::string> titles;
    bool enabled;
    // The expected item after wrapping, which differs from `tonic` when that lies outside 0 ...
    // 11.
    NSInteger selected;
};
void PrintTo(const TonicMenuCase& c, std::ostream* os) {
    *os << c.label;
}

class QuillaneViewTonicMenu : public WithBuiltInTemperament,
                              public testing::WithParamInterface<TonicMenuCase> {};

TEST_P(QuillaneViewTonicMenu, ListsEachPitchClassInOctave4) {
    const TonicMenuCase& c = GetParam();
    view->mReferencePitch = c.reference;
    view->mTuning = c.tuning;
    view->mTonic = c.tonic;
    // Items from an earlier call are replaced, not added to.
    view->updateTonicMenu();
    // The second call is the one that would leave 24 items if the old ones were kept; comparing
    // the whole list catches that.
    view->updateTonicMenu();
    std::vector<std::string> titles;
    for (NSInteger i = 0; i < view->mTonicPopUpButton->numberOfItems(); ++i)
        titles.push_back(view->mTonicPopUpButton->itemTitleAtIndex(i)->stdString());
    EXPECT_EQ(titles, c.titles);
    EXPECT_EQ(view->mTonicPopUpButton->isEnabled(), c.enabled);
    EXPECT_EQ(view->mTonicPopUpButton->indexOfSelectedItem(), c.selected);
}

// Octave 4 runs from C up to B, so A at index 9 is the reference itself and C is nine semitones
// below it: 440 / 2^(9/12) = 261.6.
const std::vector<std::string> kEqual440 = {"C (261.6Hz)",     "C#/Db (277.2Hz)", "D (293.7Hz)",
                                            "D#/Eb (311.1Hz)", "E (329.6Hz)",     "F (349.2Hz)",
                                            "F#/Gb (370.0Hz)", "G (392.0Hz)",     "G#/Ab (415.3Hz)",
                                            "A (440.0Hz)",     "A#/Bb (466.2Hz)", "B (493.9Hz)"};
// The three Pythagorean lists share A at 440.0 and differ where the tonic changes a note's ratio.
// On C, F is a pure fourth above 260.7, giving 347.7.
const std::vector<std::string> kPythagoreanOnC = {"C (260.7Hz)",     "C#/Db (278.4Hz)", "D (293.3Hz)",
                                                  "D#/Eb (309.0Hz)", "E (330.0Hz)",     "F (347.7Hz)",
                                                  "F#/Gb (371.2Hz)", "G (391.1Hz)",     "G#/Ab (417.7Hz)",
                                                  "A (440.0Hz)",     "A#/Bb (463.5Hz)", "B (495.0Hz)"};
// Against the list on C, D#/Eb, F and A#/Bb are higher: A#/Bb is now one table semitone above the
// tonic, 469.9 instead of 463.5.
const std::vector<std::string> kPythagoreanOnA = {"C (260.7Hz)",     "C#/Db (278.4Hz)", "D (293.3Hz)",
                                                  "D#/Eb (313.2Hz)", "E (330.0Hz)",     "F (352.4Hz)",
                                                  "F#/Gb (371.2Hz)", "G (391.1Hz)",     "G#/Ab (417.7Hz)",
                                                  "A (440.0Hz)",     "A#/Bb (469.9Hz)", "B (495.0Hz)"};
// Against the list on A, C and G are higher as well: C becomes 264.3 and G 396.4.
const std::vector<std::string> kPythagoreanOnB = {"C (264.3Hz)",     "C#/Db (278.4Hz)", "D (293.3Hz)",
                                                  "D#/Eb (313.2Hz)", "E (330.0Hz)",     "F (352.4Hz)",
                                                  "F#/Gb (371.2Hz)", "G (396.4Hz)",     "G#/Ab (417.7Hz)",
                                                  "A (440.0Hz)",     "A#/Bb (469.9Hz)", "B (495.0Hz)"};

// The menu is disabled for tuning 0 alone. Tuning 7 has no table and lists equal-tempered pitches,
// yet the menu stays enabled. A tonic of 21 wraps to 9 and -1 wraps to 11; a bare C++ remainder
// would leave -1 negative, so the wrap has to handle that sign.
INSTANTIATE_TEST_SUITE_P(
    Settings, QuillaneViewTonicMenu,
    testing::Values(TonicMenuCase{"EqualTemperament", 440, 0, 0, kEqual440, false, 0},
                    TonicMenuCase{"PythagoreanOnC", 440, 1, 0, kPythagoreanOnC, true, 0},
                    TonicMenuCase{"PythagoreanOnA", 440, 1, 9, kPythagoreanOnA, true, 9},
                    TonicMenuCase{"PythagoreanOnB", 440, 1, 11, kPythagoreanOnB, true, 11},
                    // The tonic is ignored in equal temperament but still selected.
                    TonicMenuCase{"EqualTemperamentTonicD", 440, 0, 2, kEqual440, false, 2},
                    // A tuning without a loaded table lists equal-tempered pitches.
                    TonicMenuCase{"TuningBeyondTheLoadedOnes", 440, 7, 0, kEqual440, true, 0},
                    // A tonic beyond B or below C is taken as its pitch class.
                    TonicMenuCase{"TonicBeyondB", 440, 1, 21, kPythagoreanOnA, true, 9},
                    TonicMenuCase{"TonicBelowC", 440, 1, -1, kPythagoreanOnB, true, 11}),
    labelOf<TonicMenuCase>);

using QuillaneViewTonicMenuItem = WithBuiltInTemperament;

// 350.55 is stored in 32 bits as about 350.54999, which shows as 350.5. One 32-bit step higher is
// about 350.55002 and shows as 350.6. Doing the steps in 64 bits, or leaving out the
// multiplication and division for A, could therefore change these titles.
TEST_F(QuillaneViewTonicMenuItem, TitlesFollowThe32BitSteps) {
    struct Item {
        Float32 reference;
        SInt32 tuning, tonic;
        NSInteger item;
        const char* title;
    };
    // Item 9 is the reference multiplied and divided by a table entry in 32 bits, which can carry a reference
    // ending in 5 at the second decimal over to the next shown decimal.
    const Item items[] = {{442, 0, 0, 9, "A (442.0Hz)"},     {442, 0, 0, 0, "C (262.8Hz)"},
                          {350.55f, 0, 0, 9, "A (350.5Hz)"}, {350.55f, 1, 11, 9, "A (350.6Hz)"},
                          {349, 1, 5, 9, "A (349.0Hz)"},     {499.9f, 1, 3, 9, "A (499.9Hz)"}};
    for (const Item& it : items) {
        view->mReferencePitch = it.reference;
        view->mTuning = it.tuning;
        view->mTonic = it.tonic;
        view->updateTonicMenu();
        EXPECT_EQ(view->mTonicPopUpButton->itemTitleAtIndex(it.item)->stdString(), it.title)
            << it.reference << " Hz, tuning " << it.tuning << ", tonic " << it.tonic;
    }
    // With a reference of 440 such a last-bit error is far from a rounding edge, so A must read
    // the same for all twelve tonics. That checks that the table is anchored at A and not at the
    // tonic.
    for (SInt32 tonic = 0; tonic < 12; ++tonic) {
        view->mReferencePitch = 440;
        view->mTuning = 1;
        view->mTonic = tonic;
        view->updateTonicMenu();
        EXPECT_EQ(view->mTonicPopUpButton->itemTitleAtIndex(9)->stdString(), "A (440.0Hz)") << tonic;
    }
}

// ---- Transposition label ----------------------------------------------------------------------------------

using QuillaneViewTransposeLabel = ViewFixture;

// The label adds the transposition to C, the reverse of the readout, which subtracts it: with +2 a
// written C sounds as D, and a sounding D is named C. Negative values wrap upward, -13 to 11,
// which is B. For kMinInt the remainder by 12 is -8, which wraps to 4, E, and the number is still
// printed in full.
TEST_F(QuillaneViewTransposeLabel, NamesTheSoundingNoteOfAWrittenC) {
    const std::pair<SInt32, const char*> cases[] = {
        {0, ""},
        {2, "C = D (+2)"},
        {-2, "C = A#/Bb (-2)"},
        {11, "C = B (+11)"},
        {-11, "C = C#/Db (-11)"},
        // Beyond an octave: the pitch class that far away, with the value as it is.
        {12, "C = C (+12)"},
        {14, "C = D (+14)"},
        {-13, "C = B (-13)"},
        {kMinInt, "C = E (-2147483648)"}};
    for (auto [transpose, label] : cases) {
        // The expected label for 0 is empty, so the field is filled first; otherwise a call that
        // wrote nothing could pass that case.
        view->uiTransposeText->setStringValue(NSSTR("x"));
        view->mTranspose = transpose;
        view->updateTransposeText();
        EXPECT_EQ(text(view->uiTransposeText), label) << transpose;
    }
}

} // namespace
