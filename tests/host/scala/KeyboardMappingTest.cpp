// SPDX-License-Identifier: MIT
// The keyboard-mapping reader: the plain twelve-key mapping gives the tonic and the pitch of A4; any other
// mapping, and every malformed line, is refused with its file and line. [test-thread]
#include "host/scala/KeyboardMapping.h"
#include "host/scala/ScalaError.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks how a keyboard mapping turns into a tonic and an A4 pitch, and how bad mappings are
// refused. One test reads a fixture and two parameterized suites run over tables: the first sets a
// mapping's fields by hand and asks for A4 on a shared meantone scale, the second feeds faulty
// text or files to the reader and looks for a fragment of the error message. A new case is a new
// row in a table.
std::string fixture(const std::string& name) {
    return std::string(QUILLANE_SOURCE_DIR) + "/tests/host/scala/fixtures/" + name;
}

// The scale is read on the first call and shared by the tests that follow, so they must leave it
// unchanged; the const reference holds them to that.
const ScalaScale& meantone() {
    static const ScalaScale scale = ScalaScale::read(fixture("meantone-quarter-comma.scl"));
    return scale;
}

TEST(KeyboardMapping, ThePlainMappingGivesTheTonicAndA4) {
    const KeyboardMapping m = KeyboardMapping::read(fixture("tonic-d-442.kbm"));
    EXPECT_EQ(m.middleNote, 62);
    // The tonic is a pitch class: key 62 is five octaves of 12 plus 2.
    EXPECT_EQ(m.tonic(), 2); // D
    EXPECT_EQ(m.referenceNote, 69);
    // The reference key is A4 itself, so the scale's intervals cancel out and the file's frequency
    // comes back.
    EXPECT_DOUBLE_EQ(m.a4Frequency(meantone()), 442.0);
}

struct A4Case {
    const char* label;
    int middle, reference;
    double frequency, expectedA4;
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw bytes
// of the case.
void PrintTo(const A4Case& c, std::ostream* os) {
    *os << c.label;
}

class KeyboardMappingA4 : public testing::TestWithParam<A4Case> {};

TEST_P(KeyboardMappingA4, FollowsTheScaleFromTheReferenceKey) {
    const A4Case& c = GetParam();
    KeyboardMapping m;
    m.middleNote = c.middle;
    m.referenceNote = c.reference;
    m.referenceFrequency = c.frequency;
    // For example, reference key 33 lies 36 keys, three octaves, below 69, so 55 Hz doubles three
    // times to 440.
    EXPECT_NEAR(m.a4Frequency(meantone()), c.expectedA4, 1e-9);
}

// Meantone on C: A lies 889.735 cents above C; on D, E lies 193.157 and A 696.578 cents above the tonic.
const A4Case kA4Cases[] = {
    {"CAtMiddleC", 60, 60, 261.0, 261.0 * std::exp2(889.735 / 1200.0)},
    {"A3BelowTheTonic", 60, 57, 220.0, 440.0},
    {"ReferenceKeyLowerOctaves", 60, 33, 55.0, 440.0},
    {"E4OnD", 62, 64, 330.0, 330.0 * std::exp2((696.578 - 193.157) / 1200.0)},
    // B4 as the tonic: A4 is degree 10 of the octave below, 1006.843 - 1200 cents from B4.
    {"TonicAboveA4", 71, 71, 500.0, 500.0 * std::exp2((1006.843 - 1200.0) / 1200.0)},
};

// The label becomes part of the test's name, so it must be unique in its table and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Keys, KeyboardMappingA4, testing::ValuesIn(kA4Cases),
                         [](const auto& p) { return std::string(p.param.label); });

std::string mapping(const std::string& size, const std::string& keys, const std::string& frequency,
                    const std::string& octave, const std::string& entries) {
    return "! test\n" + size + "\n" + keys + "\n" + frequency + "\n" + octave + "\n" + entries;
}
// Must stay above the table of bad mappings, which copies it during static initialization in order
// of definition.
const std::string kPlainEntries = "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n";

// A row fills either the fixture name or the text; an empty fixture name selects the text.
struct BadMapping {
    const char* label;
    std::string fixture, text;
    const char* expected;
};

void PrintTo(const BadMapping& c, std::ostream* os) {
    *os << c.label;
}

class KeyboardMappingFault : public testing::TestWithParam<BadMapping> {};

TEST_P(KeyboardMappingFault, IsRefusedWithItsFileAndLine) {
    const BadMapping& c = GetParam();
    // Stays in place if nothing is thrown; no row expects it, so an accepted mapping fails the
    // test.
    std::string message = "(no error)";
    try {
        if (c.fixture.empty())
            KeyboardMapping::parse(c.text, "test.kbm");
        else
            KeyboardMapping::read(fixture(c.fixture));
    } catch (const ScalaError& e) {
        message = e.what();
    }
    // A substring match, so a row may give only the start of a long message.
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
}

// The UTF-16 row passes its length of 8 because the text holds zero bytes, at which a plain C
// string would end.
const BadMapping kBadMappings[] = {
    {"WhiteKeys", "white-keys.kbm", "",
     "white-keys.kbm line 8: the octave at degree 7 (the tuner follows only the plain"},
    {"SevenKeyPattern", "", mapping("7", "0\n127\n60\n69", "440.0", "12", kPlainEntries),
     "test.kbm line 2: a map size of 7 (the tuner follows only the plain"},
    {"SilentKey", "",
     mapping("12", "0\n127\n60\n69", "440.0", "12", "0\n1\nx\n3\n4\n5\n6\n7\n8\n9\n10\n11\n"),
     "test.kbm line 11: key 2 of the mapping is \"x\", not degree 2"},
    {"ShuffledKeys", "",
     mapping("12", "0\n127\n60\n69", "440.0", "12", "0\n2\n1\n3\n4\n5\n6\n7\n8\n9\n10\n11\n"),
     "test.kbm line 10: key 1 of the mapping is \"2\""},
    {"MappingEndsEarly", "", mapping("12", "0\n127\n60\n69", "440.0", "12", "0\n1\n2\n"),
     "test.kbm line 11: the file ends before the end of the mapping"},
    {"KeyOutOfRange", "", mapping("0", "0\n127\n128\n69", "440.0", "12", ""),
     "test.kbm line 5: the middle key 128 is not a key 0 to 127"},
    {"LastBelowFirst", "", mapping("0", "100\n20\n60\n69", "440.0", "12", ""),
     "test.kbm line 4: the last key 20 is below the first key 100"},
    {"FrequencyNotANumber", "", mapping("0", "0\n127\n60\n69", "concert", "12", ""),
     "test.kbm line 7: the reference frequency \"concert\" is not a number"},
    {"FrequencyZero", "", mapping("0", "0\n127\n60\n69", "0.0", "12", ""),
     "test.kbm line 7: the reference frequency 0.0 is not above 0 Hz"},
    {"SizeNotANumber", "", mapping("twelve", "0\n127\n60\n69", "440.0", "12", ""),
     "test.kbm line 2: the map size \"twelve\" is not a whole number"},
    // A mark before the comment and CR line ends: the lines as an editor shows them.
    {"MarkAndCrLineEnds", "", "\xEF\xBB\xBF! test\r0\r0\r127\r128\r69\r440.0\r12\r",
     "test.kbm line 5: the middle key 128 is not a key 0 to 127"},
    {"Utf16", "", std::string("\xFF\xFE!\0 \0t\0", 8), "test.kbm: is UTF-16 text"},
};

INSTANTIATE_TEST_SUITE_P(Faults, KeyboardMappingFault, testing::ValuesIn(kBadMappings),
                         [](const auto& p) { return std::string(p.param.label); });

} // namespace
