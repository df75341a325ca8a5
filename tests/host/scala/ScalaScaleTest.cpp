// SPDX-License-Identifier: MIT
// The Scala scale reader: the two ways of writing pitches read into the figures the shipped temperaments
// hold, and every fault named with its file and line. [test-thread]
#include "host/scala/ScalaScale.h"
#include "host/scala/ScalaError.h"
#include "host/scala/TemperamentList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace {

std::string fixture(const std::string& name) {
    return std::string(QUILLANE_SOURCE_DIR) + "/tests/host/scala/fixtures/" + name;
}

const TemperamentEntry& shipped(const std::string& name) {
    static const TemperamentList list =
        TemperamentList::read(std::string(QUILLANE_SOURCE_DIR) + "/CocoaUI/Resources/Temperaments.txt.in");
    const TemperamentEntry* entry = list.find(name);
    if (!entry) throw std::runtime_error("no shipped temperament " + name);
    return *entry;
}

std::string errorOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const ScalaError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(ScalaScale, ReadsAScaleInCentsAsTheShippedMeantone) {
    const ScalaScale scale = ScalaScale::read(fixture("meantone-quarter-comma.scl"));
    EXPECT_EQ(scale.name, "Quarter-comma meantone (cents)");
    EXPECT_EQ(scale.cents[0], 0.0);
    EXPECT_DOUBLE_EQ(scale.cents[4], 386.314);
    // The view's cents form: 0, then each degree's offset from equal temperament, as the shipped entry has
    // it.
    const std::vector<std::string> values = scale.temperamentValues();
    const TemperamentEntry& expected = shipped("Meantone 1/4 comma");
    ASSERT_EQ(values.size(), 12u);
    EXPECT_EQ(values[0], "0");
    for (std::size_t k = 1; k < 12; ++k)
        EXPECT_NEAR(std::stod(values[k]), std::stod(expected.values[k]), 0.0005) << "degree " << k;
}

TEST(ScalaScale, ReadsAScaleInRatiosWithLabelsAndWindowsLineEnds) {
    const ScalaScale scale = ScalaScale::read(fixture("just-5-limit.scl"));
    EXPECT_EQ(scale.name, "Just 5-limit (ratios)");
    EXPECT_NEAR(scale.cents[4], 1200.0 * std::log2(5.0 / 4.0), 1e-9);
    const TemperamentEntry& expected = shipped("Just 5-limit"); // ratios written to ten decimals
    for (std::size_t k = 1; k < 12; ++k)
        EXPECT_NEAR(scale.cents[k], 1200.0 * std::log2(std::stod(expected.values[k])), 1e-6)
            << "degree " << k;
}

TEST(ScalaScale, NamesAScaleWithoutDescriptionAfterItsFile) {
    std::string pitches = "12\n";
    for (int k = 1; k <= 12; ++k)
        pitches += std::to_string(100 * k) + ".0\n";
    EXPECT_EQ(ScalaScale::parse("! comment\n\n" + pitches, "/somewhere/werck-like.scl").name, "werck-like");
    // A description in Latin-1, as older tools wrote them, becomes UTF-8; tabs and controls become spaces.
    EXPECT_EQ(ScalaScale::parse("\tGr\xF6\xDF"
                                "e\x01Stadt \n" +
                                    pitches,
                                "x.scl")
                  .name,
              "Gr\u00F6\u00DF"
              "e Stadt");
    // An overlong form is no UTF-8 (the platform's strings refuse it): Latin-1 too, its controls as spaces.
    EXPECT_EQ(ScalaScale::parse("Slash \xC0\xAF \xE0\x8B\x97x\n" + pitches, "x.scl").name,
              "Slash \u00C0\u00AF \u00E0  x");
}

// A scale with one pitch line replaced (index 1 ... 12), or the note count.
std::string meantoneWith(int index, const std::string& replacement) {
    const char* pitches[] = {"76.049",  "193.157", "310.265", "386.314",  "503.422",  "579.471",
                             "696.578", "772.627", "889.735", "1006.843", "1082.892", "2/1"};
    std::string text = "Test scale\n" + std::string(index == 0 ? replacement : "12") + "\n";
    for (int k = 1; k <= 12; ++k)
        if (k != index || !replacement.empty())
            text += std::string(k == index ? replacement : pitches[k - 1]) + "\n";
    return text;
}

// The same text with old Mac line ends (CR alone), or as UTF-16 little-endian with or without its mark.
std::string crOnly(std::string text) {
    std::replace(text.begin(), text.end(), '\n', '\r');
    return text;
}
std::string utf16(const std::string& ascii, bool mark) {
    std::string out = mark ? std::string("\xFF\xFE", 2) : std::string();
    for (char c : ascii)
        out += std::string{c, '\0'};
    return out;
}
const std::string kUtf8Mark = "\xEF\xBB\xBF";

TEST(ScalaScale, ReadsAByteOrderMarkAndEveryLineEnd) {
    const std::string text = "! meantone.scl\n" + meantoneWith(-1, "");
    for (const std::string& variant : {kUtf8Mark + text, crOnly(text), kUtf8Mark + crOnly(text)}) {
        const ScalaScale scale = ScalaScale::parse(variant, "test.scl");
        EXPECT_EQ(scale.name, "Test scale");
        EXPECT_DOUBLE_EQ(scale.cents[4], 386.314);
    }
}

struct BadScale {
    const char* label;
    std::string fixture; // a file of the fixtures, or
    std::string text;    // the text of test.scl
    const char* expected;
};

void PrintTo(const BadScale& c, std::ostream* os) {
    *os << c.label;
}

class ScalaScaleFault : public testing::TestWithParam<BadScale> {};

TEST_P(ScalaScaleFault, IsNamedWithItsFileAndLine) {
    const BadScale& c = GetParam();
    const std::string message = c.fixture.empty() ? errorOf([&] { ScalaScale::parse(c.text, "test.scl"); })
                                                  : errorOf([&] { ScalaScale::read(fixture(c.fixture)); });
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
}

const BadScale kBadScales[] = {
    {"NineteenNotes", "nineteen-tone.scl", "",
     "nineteen-tone.scl line 3: 19 notes; the tuner's temperaments have 12"},
    {"Damaged", "damaged.scl", "", "damaged.scl line 7: \"three-eighty-six\" is not a number"},
    {"CountNotANumber", "", meantoneWith(0, "twelve"),
     "test.scl line 2: the note count \"twelve\" is not a whole"},
    {"ZeroRatio", "", meantoneWith(3, "0/5"), "test.scl line 5: the ratio 0/5 is zero or negative"},
    {"ZeroDenominator", "", meantoneWith(3, "6/0"), "test.scl line 5: the ratio 6/0 is zero or negative"},
    {"NegativeRatio", "", meantoneWith(1, "-16/15"), "test.scl line 3: the ratio -16/15 is zero or negative"},
    {"RatioWithLetters", "", meantoneWith(2, "9/8b"), "test.scl line 4: \"9/8b\" is not a number"},
    {"CentsWithExponent", "", meantoneWith(2, "1.9e2"), "test.scl line 4: \"1.9e2\" is not a number"},
    {"Falling", "", meantoneWith(5, "300.0"), "test.scl line 7: the pitch 300.0 is not above the one before"},
    {"BelowTheUnison", "", meantoneWith(1, "-5.0"),
     "test.scl line 3: the pitch -5.0 is not above the one before"},
    {"Repeated", "", meantoneWith(2, "76.049"),
     "test.scl line 4: the pitch 76.049 is not above the one before"},
    {"StretchedOctave", "", meantoneWith(12, "1201.5"),
     "test.scl line 14: the last pitch 1201.5 is not the octave"},
    {"EndsEarly", "", meantoneWith(12, ""), "test.scl line 13: the file ends after 11 of its 12 pitches"},
    {"NoCount", "", "Only a description\n", "test.scl: no note count"},
    // Lines are counted as the editor shows them, whatever the file's line ends and mark.
    {"CrLineEndsCountLines", "", crOnly(meantoneWith(3, "0/5")), "test.scl line 5: the ratio 0/5 is zero"},
    {"MarkBeforeAComment", "", kUtf8Mark + "! test.scl\n" + meantoneWith(3, "0/5"),
     "test.scl line 6: the ratio 0/5 is zero"},
    {"Utf16WithMark", "", utf16(meantoneWith(-1, ""), true), "test.scl: is UTF-16 text"},
    {"Utf16WithoutMark", "", utf16(meantoneWith(-1, ""), false), "test.scl: is UTF-16 text"},
    {"Empty", "", "! nothing but a comment\n", "test.scl: no description line"},
};

INSTANTIATE_TEST_SUITE_P(Faults, ScalaScaleFault, testing::ValuesIn(kBadScales),
                         [](const auto& p) { return std::string(p.param.label); });

TEST(ScalaScale, RefusesAMissingOrOversizedFileBeforeReadingIt) {
    EXPECT_NE(errorOf([] {
                  ScalaScale::read("/nonexistent/scale.scl");
              }).find("/nonexistent/scale.scl: No such file or directory"),
              std::string::npos);
    const std::string big =
        (std::filesystem::temp_directory_path() / ("quillane-big-" + std::to_string(getpid()) + ".scl"))
            .string();
    {
        std::ofstream out(big, std::ios::binary);
        out << meantoneWith(-1, "");
        out << std::string(1024 * 1024, '!'); // a valid scale, but over the limit with its long comment
    }
    const std::string message = errorOf([&] { ScalaScale::read(big); });
    std::filesystem::remove(big);
    EXPECT_NE(message.find(big + ": too large"), std::string::npos) << message;
}

} // namespace
