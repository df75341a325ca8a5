// SPDX-License-Identifier: MIT
// The temperament tables: the resource read as UTF-16 property-list text, its fallback, validation, sorting,
// ratio and cents forms and the cents tool tips; and the shipped Temperaments.txt against its sources.
// Main thread only.
#include "core/Temperaments.h"
#include "ViewFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using quillane::test::builtViewBundle;
using quillane::test::labelOf;
using quillane::test::TemporaryBundle;
using quillane::test::ViewFixture;

// Writes small property lists into a temporary bundle, lets the view load them, and reads the
// outcome back from the tuning menu, the ratio tables, the tool tips and the captured log. A file
// that cannot be used as a whole gives the built-in table silently, while a bad entry in a
// readable file costs one log line, the text below, and drops only that entry. Later tests load
// the shipped file and compare it with published cents, and the last one runs the core's parser
// and the platform's over the same texts.
constexpr const char* kInvalidLine = "*** Invalid Temperament Pitch Table. ***";

// The unmarked form has no little-endian counterpart: bytes without a mark are expected to be read
// as big-endian.
enum class Order { LittleEndianMark, BigEndianMark, BigEndianNoMark };

// UTF-8 text (Basic Multilingual Plane) as UTF-16 bytes.
std::string utf16(const std::string& utf8, Order order = Order::LittleEndianMark) {
    std::u16string units;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // The lead byte tells how many bytes follow: none below 0x80, one below 0xE0, otherwise
        // two. For "é", bytes C3 A9, the lead keeps 0x03, and (0x03 << 6) | 0x29 gives 0xE9. The
        // input must be well-formed and end on a whole character, as the following bytes are read
        // without a length check.
        const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : 2;
        char16_t u = extra == 0 ? b : extra == 1 ? (b & 0x1F) : (b & 0x0F);
        for (int k = 1; k <= extra; ++k)
            u = static_cast<char16_t>((u << 6) | (utf8[i + k] & 0x3F));
        units.push_back(u);
        i += 1 + extra;
    }
    std::string bytes;
    // The mark goes in as an ordinary unit, so the loop below writes it in the chosen order: FF FE
    // for little-endian, FE FF for big-endian. Empty text thus gives two bytes with a mark and
    // none without.
    if (order != Order::BigEndianNoMark) units.insert(units.begin(), u'\uFEFF');
    for (char16_t u : units) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        if (order == Order::LittleEndianMark)
            bytes += {lo, hi};
        else
            bytes += {hi, lo};
    }
    return bytes;
}

// A list of twelve ratios whose second entry tells the tables apart.
std::string ratios(double second) {
    char list[160];
    // The first element is 1.0, so dividing by it leaves the others unchanged and a test can look
    // for its own number in table entry 1. Four decimals are printed, so the argument should not
    // need more.
    std::snprintf(list, sizeof list,
                  "(1.0, %.4f, 1.125, 1.2, 1.25, 1.3333, 1.4, 1.5, 1.6, 1.6667, 1.75, 1.875)", second);
    return list;
}

std::vector<double> tooltipCents(NSMenuItem* item) {
    std::vector<double> cents;
    if (!item || !item->toolTip()) return cents;
    // A missing item, a missing tool tip and a tip with another beginning all give an empty list,
    // which callers catch by checking for twelve values.
    const std::string tip = item->toolTip()->stdString();
    const std::string prefix = "cents = (";
    if (tip.rfind(prefix, 0) != 0) return cents;
    const char* p = tip.c_str() + prefix.size();
    char* end = nullptr;
    // strtod leaves end at p when it finds no number, which happens at the closing bracket and
    // ends the loop. It skips leading spaces but not commas, so the inner loop has to step over
    // the separators.
    for (double x = std::strtod(p, &end); end != p; x = std::strtod(p, &end)) {
        cents.push_back(x);
        p = end;
        while (*p == ',' || *p == ' ')
            ++p;
    }
    return cents;
}

// Starts every test with a temporary bundle into which only the test itself puts a
// Temperaments.txt. A test that never calls load() therefore sees the case without the resource.
class TemperamentFixture : public ViewFixture {
  protected:
    std::string mainBundle() const override { return bundle_.path(); }

    // The file must be written before the view reads it. Because setupTemperaments() does its work
    // once per view, a second load() in a test has an effect only after view has been replaced.
    void load(const std::string& bytes) {
        bundle_.write("Temperaments.txt", bytes);
        view->setupTemperaments();
    }
    // Titles of the items after the two fixed ones.
    std::vector<std::string> temperamentItems() const {
        std::vector<std::string> titles;
        for (NSInteger i = 2; i < view->uiTuningPopUpButton->numberOfItems(); ++i)
            titles.push_back(view->uiTuningPopUpButton->itemTitleAtIndex(i)->stdString());
        return titles;
    }
    std::vector<float> table(SInt32 tuning) const {
        // A null table becomes an empty vector, so a test can ask for a tuning past the last one
        // and check for emptiness instead of handling a pointer.
        const Float32* t = view->temperamentTable(tuning);
        return t ? std::vector<float>(t, t + 12) : std::vector<float>{};
    }
    std::string tooltip(NSInteger item) const {
        // "(none)" stands for a missing item as well as for an item without a tool tip. Tests use
        // it both for the fixed items and for positions past the end of the menu.
        NSMenuItem* menuItem = view->uiTuningPopUpButton->itemAtIndex(item);
        return menuItem && menuItem->toolTip() ? menuItem->toolTip()->stdString() : "(none)";
    }
    std::vector<std::string> invalidLines() const {
        std::vector<std::string> lines;
        for (const std::string& line : log)
            if (line == kInvalidLine) lines.push_back(line);
        return lines;
    }

  private:
    TemporaryBundle bundle_;
};

// ---- Without a usable resource: the built-in Pythagorean table --------------------------------------------

const std::vector<float> kBuiltInPythagorean = {1.0f,         1.067871094f, 1.125f,       1.185185185f,
                                                1.265625f,    1.333333333f, 1.423828125f, 1.5f,
                                                1.601806641f, 1.6875f,      1.777777778f, 1.8984375f};
// The figures are deviations from equal temperament, shifted so that the tenth, A, reads 0. A's
// ratio 1.6875 is 905.865 cents, 5.865 above 900, so C moves from 0 to -5.865.
const char* const kBuiltInTip =
    "cents = (-5.865, 7.820, -1.955, -11.730, 1.955, -7.820, 5.865, -3.910, 9.775, "
    "0.000, -9.775, 3.910)";

using QuillaneViewTemperaments = TemperamentFixture;

TEST_F(QuillaneViewTemperaments, WithoutTheResourceUsesTheBuiltInPythagorean) {
    view->setupTemperaments();
    EXPECT_EQ(view->mTemperamentCount, 1);
    EXPECT_EQ(temperamentItems(), std::vector<std::string>{"Pythagorean"});
    EXPECT_EQ(table(1), kBuiltInPythagorean);
    EXPECT_EQ(tooltip(2), kBuiltInTip);
    EXPECT_EQ(tooltip(0), "(none)"); // the fixed items keep theirs
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(view->mTemperaments, nullptr); // the parsed text is not kept
}

struct FallbackCase {
    const char* label;
    std::string bytes;
};
// GoogleTest finds this overload through the argument's namespace and prints the label, which
// keeps raw UTF-16 bytes out of the test output.
void PrintTo(const FallbackCase& c, std::ostream* os) {
    *os << c.label;
}

class QuillaneViewTemperamentFallback : public TemperamentFixture,
                                        public testing::WithParamInterface<FallbackCase> {};

// The empty log is what separates this path from refused entries: an unusable file is replaced as
// a whole without a message.
TEST_P(QuillaneViewTemperamentFallback, UsesTheBuiltInPythagoreanWithoutALogLine) {
    load(GetParam().bytes);
    EXPECT_EQ(temperamentItems(), std::vector<std::string>{"Pythagorean"});
    EXPECT_EQ(table(1), kBuiltInPythagorean);
    EXPECT_TRUE(log.empty());
}

// Each case fails at another stage: no bytes, half a unit at the end, broken syntax, or sound
// syntax whose top level is not a dictionary. In OddByteCount the text itself would parse, but its
// one-element list would then be refused with a log line, so getting the built-in table shows that
// the whole file was turned down.
INSTANTIATE_TEST_SUITE_P(
    Resources, QuillaneViewTemperamentFallback,
    testing::Values(FallbackCase{"EmptyFile", ""}, FallbackCase{"OddByteCount", utf16("{a = (1);}") + "x"},
                    FallbackCase{"Malformed", utf16("{a = (1.0, 1.1;\n}")},
                    FallbackCase{"MissingSemicolon", utf16("{a = " + ratios(1.01) + "}")},
                    FallbackCase{"TopLevelList", utf16(ratios(1.01))},
                    FallbackCase{"TopLevelText", utf16("\"Pythagorean\"")}),
    labelOf<FallbackCase>);

TEST_F(QuillaneViewTemperaments, AFolderInPlaceOfTheResourceIsUnreadableAndUsesTheBuiltInPythagorean) {
    // create_directory makes only the last folder of the path, so Contents/Resources must already
    // exist in the temporary bundle.
    std::filesystem::create_directory(std::filesystem::path(mainBundle()) / "Contents" / "Resources" /
                                      "Temperaments.txt");
    view->setupTemperaments();
    EXPECT_EQ(temperamentItems(), std::vector<std::string>{"Pythagorean"});
    EXPECT_EQ(table(1), kBuiltInPythagorean);
    EXPECT_TRUE(log.empty());
}

// ---- Reading the resource ---------------------------------------------------------------------------------

TEST_F(QuillaneViewTemperaments, SortsNamesWithoutRegardToCase) {
    // The names are out of order in the text and each has its own second ratio: 1.01, 1.02 and
    // 1.03 in sorted order. The check of the tables then shows that each one moved together with
    // its name.
    load(utf16("{ beta = " + ratios(1.02) + "; Alpha = " + ratios(1.01) + "; gamma = " + ratios(1.03) +
               "; }"));
    EXPECT_EQ(temperamentItems(), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    EXPECT_EQ(view->mTemperamentCount, 3);
    // Tuning t is item t + 1 and table t.
    for (SInt32 t = 1; t <= 3; ++t)
        EXPECT_EQ(table(t).at(1), static_cast<float>(1.0 + 0.01 * t)) << t;
    // Three entries give tables 1 to 3, and asking for the next must answer null.
    EXPECT_TRUE(table(4).empty());
}

TEST_F(QuillaneViewTemperaments, EveryByteOrderAndAnyCharacterInNames) {
    const std::string text = "// a comment\n{ \"Temp\u00E9rament ordinaire\" = " + ratios(1.05) + "; }";
    for (Order order : {Order::LittleEndianMark, Order::BigEndianMark, Order::BigEndianNoMark}) {
        // Each byte order needs a new view, because one that has already set up its temperaments
        // would ignore the rewritten file.
        auto fresh = makeView();
        view = fresh;
        load(utf16(text, order));
        EXPECT_EQ(temperamentItems(), std::vector<std::string>{"Temp\u00E9rament ordinaire"});
    }
}

TEST_F(QuillaneViewTemperaments, NeedsTwelveElementsAndUsesTheFirstTwelve) {
    // The three lists have 11, 12 and 13 elements, on either side of the limit. The last two start
    // with 2, which also shows the division by the first element, and the 99 must have no
    // influence.
    load(utf16("{ a11 = (1, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9, 1.95);\n"
               "  b12 = (2, 2.2, 2.4, 2.6, 2.8, 3.0, 3.2, 3.4, 3.6, 3.8, 3.9, 3.95);\n"
               "  c13 = (2, 2.2, 2.4, 2.6, 2.8, 3.0, 3.2, 3.4, 3.6, 3.8, 3.9, 3.96, 99); }"));
    EXPECT_EQ(temperamentItems(), (std::vector<std::string>{"b12", "c13"}));
    EXPECT_EQ(view->mTemperamentCount, 2);
    EXPECT_EQ(invalidLines().size(), 1u);
    // The expected value is divided in float, as 3.95f / 2.0f, because the comparison is exact and
    // a double quotient could differ in the last bit.
    EXPECT_EQ(table(1).at(11), 3.95f / 2.0f);
    EXPECT_EQ(table(2).at(11), 3.96f / 2.0f);
    EXPECT_EQ(table(2).at(0), 1.0f);
}

TEST_F(QuillaneViewTemperaments, AnInvalidEntryMovesTheRestUp) {
    load(utf16("{ a = " + ratios(1.01) + "; b = (1, 2, 3); c = " + ratios(1.03) + "; }"));
    EXPECT_EQ(temperamentItems(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(view->mTemperamentCount, 2);
    // Without b, c becomes tuning 2 and menu item 3, so tables and items stay in step and no gap
    // is left. Item 4 would exist only if b still had a place.
    EXPECT_EQ(table(2).at(1), 1.03f);
    EXPECT_NE(tooltip(3), "(none)");
    EXPECT_EQ(tooltip(4), "(none)");
    EXPECT_EQ(invalidLines().size(), 1u);
}

TEST_F(QuillaneViewTemperaments, CentsFormOfZerosIsEqualTemperament) {
    // A first element of zero selects the cents form, since it could not serve as a divisor. Each
    // value is then an offset from the equal-tempered step, so zeros give 2^(k/12) for degree k.
    load(utf16("{ zero = (0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }"));
    std::vector<float> equal;
    for (int k = 0; k < 12; ++k)
        equal.push_back(static_cast<float>(std::pow(2.0, k / 12.0)));
    EXPECT_EQ(table(1), equal);
    EXPECT_EQ(tooltip(2),
              "cents = (0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, "
              "0.000)");
}

TEST_F(QuillaneViewTemperaments, CentsFormOffsetsEachDegree) {
    // Werckmeister III in cents: its tool tip is the same figures, shifted so that A reads 0.
    load(utf16("{ w = (0, -9.775, -7.820, -5.865, -9.775, -1.955, -11.730, -3.910, -7.820, -11.730, -3.910, "
               "-7.820); }"));
    // Degree 1 is 100 - 9.775 = 90.225 cents. The sum is formed in float and only then widened, to
    // match the exact comparison.
    EXPECT_EQ(table(1).at(1),
              static_cast<float>(std::pow(2.0, static_cast<double>(100.0f - 9.775f) / 1200.0)));
    // A has the offset -11.730, so 11.730 is added throughout: C becomes 11.730, and C sharp
    // becomes -9.775 + 11.730 = 1.955.
    EXPECT_EQ(tooltip(2),
              "cents = (11.730, 1.955, 3.910, 5.865, 1.955, 9.775, 0.000, 7.820, 3.910, 0.000, 7.820, "
              "3.910)");
}

TEST_F(QuillaneViewTemperaments, CentsFormSumsIn32Bits) {
    // 0.0816001892 + 100 rounded to 32 bits gives another ratio than the exact sum would.
    load(utf16("{ c = (0, 0.0816001892, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }"));
    const float sum32 = 0.0816001892f + 100.0f;
    const float exact =
        static_cast<float>(std::pow(2.0, (static_cast<double>(0.0816001892f) + 100.0) / 1200.0));
    // Guards the choice of input. If both ways of summing gave the same float, the expectation
    // below would hold for either and prove nothing.
    ASSERT_NE(static_cast<float>(std::pow(2.0, static_cast<double>(sum32) / 1200.0)), exact);
    EXPECT_EQ(table(1).at(1), static_cast<float>(std::pow(2.0, static_cast<double>(sum32) / 1200.0)));
}

TEST_F(QuillaneViewTemperaments, RatioFormInHertz) {
    // A first element other than zero selects the ratio form, whatever its size, so plain
    // frequencies work. A becomes 440.00 / 261.63, about 1.6818.
    const float hz[12] = {261.63f, 277.18f, 293.66f, 311.13f, 329.63f, 349.23f,
                          369.99f, 392.00f, 415.30f, 440.00f, 466.16f, 493.88f};
    load(utf16(
        "{ hz = (261.63, 277.18, 293.66, 311.13, 329.63, 349.23, 369.99, 392.00, 415.30, 440.00, 466.16, "
        "493.88); }"));
    const std::vector<float> t = table(1);
    ASSERT_EQ(t.size(), 12u);
    EXPECT_EQ(t[0], 1.0f);
    for (int j = 1; j < 12; ++j)
        EXPECT_EQ(t[j], hz[j] / hz[0]) << j;
}

TEST_F(QuillaneViewTemperaments, AllInvalidLeavesOnlyEqualTemperament) {
    // The lists have two, no and eleven elements. The file is still a readable dictionary, so the
    // built-in table must not step in: the menu keeps its two fixed items and the log gets one
    // line per entry.
    load(utf16("{ a = (1, 2); b = (); c = (1, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9, 1.95); }"));
    EXPECT_TRUE(temperamentItems().empty());
    EXPECT_EQ(view->mTemperamentCount, 0);
    EXPECT_EQ(invalidLines().size(), 3u);
    EXPECT_EQ(tooltip(0), "(none)");
    EXPECT_EQ(tooltip(1), "(none)");
    EXPECT_TRUE(table(1).empty());
    EXPECT_EQ(log, std::vector<std::string>(3, kInvalidLine)); // and nothing else
}

TEST_F(QuillaneViewTemperaments, RunsOncePerView) {
    load(utf16("{ a = " + ratios(1.01) + "; }"));
    // A second run that did its work again would add the item a second time or raise the count.
    view->setupTemperaments();
    EXPECT_EQ(temperamentItems(), std::vector<std::string>{"a"});
    EXPECT_EQ(view->mTemperamentCount, 1);
}

// Entries that name no usable pitches are refused like short ones: one log line, no item, no table.
struct EntryCase {
    const char* label;
    // Property-list source put in place of the value of x, so it can be any kind of value and not
    // just a list.
    std::string value;
    bool valid;
    float second = 0; // table entry 1 of a valid one
};
// Names the case by its label in test output, in the same way as for the fallback cases.
void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.label;
}

class QuillaneViewTemperamentEntry : public TemperamentFixture,
                                     public testing::WithParamInterface<EntryCase> {};

TEST_P(QuillaneViewTemperamentEntry, IsListedOnlyWithUsableRatios) {
    load(utf16("{ x = " + GetParam().value + "; }"));
    if (GetParam().valid) {
        EXPECT_EQ(temperamentItems(), std::vector<std::string>{"x"});
        // The comparison is exact, so the expected values in the cases are computed with the same
        // float steps: a float division for ratios, and a double power rounded to float for cents.
        EXPECT_EQ(table(1).at(1), GetParam().second);
        EXPECT_TRUE(invalidLines().empty());
    } else {
        EXPECT_TRUE(temperamentItems().empty());
        EXPECT_EQ(view->mTemperamentCount, 0);
        EXPECT_EQ(invalidLines().size(), 1u);
    }
}

// The rule behind the cases is that every resulting ratio must be finite and above zero. 1e39 is
// beyond the range of float and reads as infinity: as the second element it makes the ratio
// infinite, as the first it makes 1.05 / infinity = 0, and both are refused. The text abc reads as
// 0, which is fatal as a ratio but harmless as an offset in cents.
INSTANTIATE_TEST_SUITE_P(
    Entries, QuillaneViewTemperamentEntry,
    testing::Values(
        EntryCase{"TextInsteadOfAList", "\"1.0, 1.1\"", false},
        EntryCase{"DictionaryInsteadOfAList", "{ a = b; }", false},
        EntryCase{"ZeroRatio", "(1, 0, 1.1, 1.2, 1.25, 1.33, 1.4, 1.5, 1.6, 1.67, 1.75, 1.88)", false},
        EntryCase{"NegativeRatio", "(1, -1.05, 1.1, 1.2, 1.25, 1.33, 1.4, 1.5, 1.6, 1.67, 1.75, 1.88)",
                  false},
        EntryCase{"TextElementReadsAsZero", "(1, abc, 1.1, 1.2, 1.25, 1.33, 1.4, 1.5, 1.6, 1.67, 1.75, 1.88)",
                  false},
        EntryCase{"ListElement", "(1, (1.05), 1.1, 1.2, 1.25, 1.33, 1.4, 1.5, 1.6, 1.67, 1.75, 1.88)", false},
        EntryCase{"InfiniteRatio", "(1, 1e39, 1.1, 1.2, 1.25, 1.33, 1.4, 1.5, 1.6, 1.67, 1.75, 1.88)", false},
        EntryCase{"InfiniteFirstElement",
                  "(1e39, 1.05, 1.1, 1.2, 1.25, 1.33, 1.4, 1.5, 1.6, 1.67, 1.75, 1.88)", false},
        EntryCase{"InfiniteCents", "(0, 1e39, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)", false},
        // Negative pitches throughout still give positive ratios; text in the cents form reads as 0 cents.
        EntryCase{"AllNegativePitches",
                  "(-1, -1.05, -1.1, -1.2, -1.25, -1.33, -1.4, -1.5, -1.6, -1.67, -1.75, -1.88)", true,
                  -1.05f / -1.0f},
        EntryCase{"TextElementInCentsForm", "(0, abc, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)", true,
                  static_cast<float>(std::pow(2.0, 1.0 / 12.0))},
        EntryCase{"QuotedNumbers",
                  "(\"1.0\", \" 1.05\", 1.1, 1.2, 1.25, 1.33, 1.4, 1.5, 1.6, 1.67, 1.75, 1.88)", true,
                  1.05f}),
    labelOf<EntryCase>);

// ---- The shipped Temperaments.txt -------------------------------------------------------------------------

// Deviations from equal temperament in cents (C = 0) as the sources give them (the temperament facts file of
// the project); the tool tip shows them shifted so that A reads 0.

struct Published {
    const char* name;
    // One value per semitone from C up to B, so index 9 is A, the degree to which the tool tips
    // are shifted.
    double deviation[12];
};

// The rows must stand in the order of the menu, because the test pairs them with items by index.
// That order disregards case, which is why d'Alembert comes between Barnes and Just 5-limit. A
// temperament added to the shipped file needs a row at its sorted place here.
const Published kPublished[] = {
    {"Bach-Lehman",
     {0, -1.955, -3.910, -1.955, -7.820, 1.955, -3.910, -1.955, -1.955, -5.865, -1.955, -5.865}},
    {"Barnes", {0, -5.865, -3.910, -1.955, -7.820, 1.955, -7.820, -1.955, -3.910, -5.865, 0, -5.865}},
    {"d'Alembert",
     {0, -21.851, -6.843, -18.430, -13.686, -6.143, -19.129, -3.422, -24.573, -10.265, -12.286, -16.408}},
    {"Just 5-limit",
     {0, 11.731, 3.910, 15.641, -13.686, -1.955, -9.776, 1.955, 13.686, -15.641, 17.596, -11.731}},
    {"Just 7-limit",
     {0, 11.731, 3.910, -33.129, -13.686, -1.955, -17.488, 1.955, 13.686, 33.129, -31.174, -11.731}},
    {"Kellner",
     {0, -9.775, -5.474, -5.865, -10.948, -1.955, -11.730, -2.737, -7.820, -8.211, -3.910, -8.993}},
    {"Kirnberger I",
     {0, -9.775, 3.910, -5.865, -13.686, -1.955, -9.776, 1.955, -7.820, -15.641, -3.910, -11.731}},
    {"Kirnberger II",
     {0, -9.775, 3.910, -5.865, -13.686, -1.955, -9.776, 1.955, -7.820, -4.888, -3.910, -11.731}},
    {"Kirnberger III",
     {0, -9.775, -6.843, -5.865, -13.686, -1.955, -9.776, -3.422, -7.820, -10.265, -3.910, -11.731}},
    {"Marpurg", {0, 1.955, 0.978, 0, 1.955, 0.978, 0, 1.955, 0.978, 0, 1.955, 0.978}},
    {"Meantone 1/3 comma",
     {0, -36.496, -10.428, 15.641, -20.855, 5.214, -31.283, -5.214, -41.710, -15.641, 10.428, -26.069}},
    {"Meantone 1/4 comma",
     {0, -23.951, -6.843, 10.265, -13.686, 3.422, -20.529, -3.422, -27.373, -10.265, 6.843, -17.108}},
    {"Meantone 1/5 comma",
     {0, -16.424, -4.693, 7.039, -9.385, 2.346, -14.078, -2.346, -18.770, -7.039, 4.693, -11.731}},
    {"Meantone 1/6 comma",
     {0, -11.406, -3.259, 4.888, -6.518, 1.629, -9.776, -1.629, -13.035, -4.888, 3.259, -8.147}},
    {"Neidhardt (Grosse Stadt)",
     {0, -3.910, -3.910, -1.955, -5.865, -1.955, -3.910, -1.955, -3.910, -5.865, -1.955, -3.910}},
    {"Prinz",
     {0, -9.775, -6.843, -5.865, -13.686, -1.955, -11.730, -3.422, -7.820, -10.265, -3.910, -11.731}},
    {"Pythagorean", {0, 13.685, 3.910, -5.865, 7.820, -1.955, 11.730, 1.955, 15.640, 5.865, -3.910, 9.775}},
    {"Rameau",
     {0, -13.198, -6.843, -2.200, -13.686, 3.422, -15.153, -3.422, -11.243, -10.265, 6.843, -17.108}},
    {"Rousseau", {0, -2.288, -2.080, 0.125, -4.160, 0.541, -3.744, -1.040, -0.832, -3.120, 0.582, -5.199}},
    {"Sorge", {0, -3.910, -3.910, -1.955, -5.865, -1.955, -3.910, -1.955, -1.955, -5.865, -1.955, -3.910}},
    {"Vallotti", {0, -5.865, -3.910, -1.955, -7.820, 1.955, -7.820, -1.955, -3.910, -5.865, 0, -9.775}},
    {"Werckmeister III",
     {0, -9.775, -7.820, -5.865, -9.775, -1.955, -11.730, -3.910, -7.820, -11.730, -3.910, -7.820}},
    {"Werckmeister IV",
     {0, -17.595, -3.910, -5.865, -7.820, -1.955, -11.730, -5.865, -15.640, -9.775, 3.910, -13.685}},
    {"Werckmeister V", {0, -3.910, 3.910, 0, -3.910, 3.910, 0, 1.955, -7.820, 0, 1.955, -1.955}},
    {"Werckmeister VI (Septenarius)",
     {0, -9.339, -13.666, -1.935, -4.831, -1.955, -5.077, -2.456, -7.384, -6.786, 0.020, -2.876}},
    {"Young I", {0, -6.110, -4.155, -2.200, -8.310, -0.122, -8.065, -2.077, -4.155, -6.232, -0.245, -8.187}},
    {"Young II",
     {0, -9.775, -3.910, -5.865, -7.820, -1.955, -11.730, -1.955, -7.820, -5.865, -3.910, -9.775}},
};

// Derives from ViewFixture directly and does not replace its bundle, unlike the fixtures above
// that start from a temporary one.
class QuillaneViewShippedTemperaments : public ViewFixture {};

TEST_F(QuillaneViewShippedTemperaments, EachLoadsWithThePublishedCents) {
    view->setupTemperaments();
    EXPECT_TRUE(log.empty());
    // The loop below reads one menu item per row, so a different count ends the test here instead
    // of pairing rows with the wrong items.
    ASSERT_EQ(view->mTemperamentCount, static_cast<SInt32>(std::size(kPublished)));
    ASSERT_GE(view->mTemperamentCount, 20);
    // Every shipped one can be chosen through the parameter (0 ... 31).
    EXPECT_LE(view->mTemperamentCount, 31);
    ASSERT_EQ(view->uiTuningPopUpButton->numberOfItems(), 2 + view->mTemperamentCount);
    for (std::size_t i = 0; i < std::size(kPublished); ++i) {
        const Published& p = kPublished[i];
        const NSInteger item = static_cast<NSInteger>(i) + 2;
        EXPECT_EQ(view->uiTuningPopUpButton->itemTitleAtIndex(item)->stdString(), p.name);
        // Reads the figures back from the tool tip text. For Bach-Lehman, C is 0 and A is -5.865,
        // so the first figure must be 0 - (-5.865) = 5.865.
        const std::vector<double> cents = tooltipCents(view->uiTuningPopUpButton->itemAtIndex(item));
        ASSERT_EQ(cents.size(), 12u) << p.name;
        // Both the figures and the tool tip are rounded to 0.001 cent, and 32-bit ratios carry about 0.0002.
        for (int k = 0; k < 12; ++k)
            EXPECT_NEAR(cents[k], p.deviation[k] - p.deviation[9], 0.0015) << p.name << ", degree " << k;
    }
}

// ---- The core's parser against the platform's ------------------------------------------------------------

// The tables the platform's own property-list parser and floatValue give for a text, worked out here; the
// core reads the resource with a parser of its own, which must agree on every one of these texts.
std::string tablesThePlatformReads(const std::string& utf8) {
    // Releases the objects autoreleased during the parse when the function returns. The result is
    // a std::string, which does not depend on them.
    NSAutoreleasePool pool;
    auto* dict =
        dynamic_cast<NSDictionary*>(NSString::stringWithStdString(utf8)->propertyListOrError(nullptr));
    if (!dict) return "not a dictionary";
    std::vector<std::string> tables;
    std::size_t refused = 0;
    NSArray* keys = dict->allKeys();
    for (NSUInteger i = 0; i < keys->count(); ++i) {
        auto* list = dynamic_cast<NSArray*>(dict->objectForKey(keys->objectAtIndex(i)));
        float t[12];
        // The length is checked first, so objectAtIndex stays in range below. When the entry is
        // not valid the loops over t are skipped and its unset elements are never read.
        bool valid = list && list->count() >= 12;
        for (NSUInteger j = 0; valid && j < 12; ++j) {
            auto* e = dynamic_cast<NSString*>(list->objectAtIndex(j));
            // An element that is not a string, such as a nested list or data, counts as 0. That
            // spoils a ratio but is a plain zero offset in the cents form.
            t[j] = e ? e->floatValue() : 0.0f;
        }
        if (valid) {
            // The first element decides the form for the whole entry and is the divisor for the
            // other eleven.
            const float x0 = t[0];
            float degree = 0.0f;
            for (int j = 1; j < 12; ++j) {
                degree += 100.0f;
                // In the cents form t[j] + degree is a float sum and only the division and the
                // power are done in double. For (0, -50, 10, ...) degree 1 is 50 cents, about
                // 1.029302, and degree 2 is 210 cents.
                t[j] = x0 != 0.0f ? t[j] / x0 : static_cast<float>(std::pow(2.0, (t[j] + degree) / 1200.0));
                // Once false, valid stays false, so one bad ratio refuses the entry. An infinite
                // first element ends here too: finite values divided by it give 0, and infinity
                // divided by infinity is not a number.
                valid = valid && std::isfinite(t[j]) && t[j] > 0.0f;
            }
        }
        if (!valid) {
            ++refused;
            continue;
        }
        std::string row = dynamic_cast<NSString*>(keys->objectAtIndex(i))->stdString() + ":";
        // Starts at 1 because the ratio of the first degree is 1 by definition. to_string writes
        // six decimals, and the two readers are compared in that form.
        for (int j = 1; j < 12; ++j)
            row += " " + std::to_string(t[j]);
        tables.push_back(row);
    }
    // Dictionary keys come in no promised order, so the rows are sorted here and in the other
    // function before they are compared as text.
    std::sort(tables.begin(), tables.end());
    // Puts the number of refused entries into the compared text, so the readers must also agree on
    // how many they turn down.
    std::string out = "refused " + std::to_string(refused);
    for (const std::string& row : tables)
        out += "\n" + row;
    return out;
}

std::string tablesTheCoreReads(const std::string& utf8) {
    // Encodes the text without a mark, so an empty text reaches the core as zero bytes.
    const std::string bytes = utf16(utf8, Order::BigEndianNoMark);
    const auto text = quillane::Temperaments::decodeResource(bytes);
    // Parsing is tried only if the bytes could be decoded. Either failure leaves parsed empty and
    // gives the same answer as a text that the platform does not read as a dictionary.
    const auto parsed = text ? quillane::Temperaments::parse(*text) : std::nullopt;
    if (!parsed) return "not a dictionary";
    std::vector<std::string> tables;
    for (const auto& e : parsed->entries()) {
        std::string row = e.name + ":";
        // The row must be built exactly as in tablesThePlatformReads(), with the same separators,
        // first degree and number format, or equal tables would compare as different.
        for (int j = 1; j < 12; ++j)
            row += " " + std::to_string(e.ratios[static_cast<std::size_t>(j)]);
        tables.push_back(row);
    }
    std::sort(tables.begin(), tables.end());
    std::string out = "refused " + std::to_string(parsed->refusedCount());
    for (const std::string& row : tables)
        out += "\n" + row;
    return out;
}

TEST(QuillaneViewTemperamentsParser, TheCoreReadsEveryTextAsThePlatformDoes) {
    const std::string twelve = "(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)";
    // 513 lists inside one another, used below as the value of an entry to test how the two
    // parsers treat deep nesting.
    const std::string deep = std::string(513, '(') + std::string(513, ')');
    // The ratios in twelve are easy to recognise in the output: 2.000000, 3.000000 and so on. In
    // the text that gives a twice, the second list is all zeros and would start with 1.059463, so
    // the row shows which of the two a parser kept. Other texts vary comments, quoting, escapes,
    // trailing commas, number spellings and missing ends.
    const std::vector<std::string> texts = {
        "{a = " + twelve + ";}",
        "// only a comment",
        "",
        "   ",
        "{a = " + twelve + ";",
        "{a = " + twelve + "}",
        "{a = " + twelve + ";;}",
        "\"a\" = " + twelve + "; \"b\" = c;",
        "\"just a string\"",
        twelve,
        "{a = " + twelve + "; a = (0,0,0,0,0,0,0,0,0,0,0,0);}",
        "{A = " + twelve + "; a = " + twelve + ";}",
        "{/* a */ 'q u' = (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,); // trailing comma\n}",
        "{\"\\U00e9t\\351\" = " + twelve + ";}",
        "{a = (1, \"\\U00A0 2.5\", \"+3\", \"1,5\", 1e, .5, 2E-1, \" 7x\", 8, 9, 10, 11);}",
        "{a = (0, \"+-4\", 1e-400, <0102>, (7), {x = y;}, -3e1, 0, 0, 0, 0, 0);}",
        "{a = (1, 1e400, 3, 4, 5, "
        "6, 7, 8, 9, 10, 11, 12);}",
        "{a = (0, -50, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0);}",
        "{a = (1, 2, 3);}",
        "{a;}",
        "{a = <0g>;}",
        "{a = <012>;}",
        "{a = " + deep + ";}",
        "{a = (1,2,3,4,5,6,7,8,9,10,11,12) /* unterminated",
        "{\"open = (1);}",
        "{a = b c;}"};
    // No expected result is written down: the platform's answer is the standard, even where it
    // refuses a text. A new text needs only a line in the list, and a mismatch prints the text
    // with both answers.
    for (const std::string& text : texts)
        EXPECT_EQ(tablesTheCoreReads(text), tablesThePlatformReads(text)) << text;
}

} // namespace
