// SPDX-License-Identifier: MIT
// The UTF codecs: strict conversions refuse every malformed form, the mending ones put U+FFFD in its place,
// and UTF-16 bytes read and write with their mark. [test-thread]
#include "text/Utf.h"
#include "text/Utf16Bytes.h"

#include <gtest/gtest.h>

namespace {

using namespace quillane::text;

// One row of the decoding table. The label becomes the gtest case name through the lambda at the
// instantiation, so it has to be unique and made of letters, digits or underscores.
struct Utf8Case {
    const char* label;
    std::string bytes;
    std::u16string mended; // what the mending conversion makes of it
    bool valid;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Utf8Case.
// Without it a failure would print the struct's raw bytes.
void PrintTo(const Utf8Case& c, std::ostream* os) {
    *os << c.label;
}

class Utf8Decoding : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Decoding, StrictRefusesWhatMendingReplaces) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(isValidUtf8(c.bytes), c.valid);
    EXPECT_EQ(utf8ToUtf16Mending(c.bytes), c.mended);
    const std::optional<std::u16string> strict = utf8ToUtf16(c.bytes);
    // Stops the test on a mismatch, because the branch below dereferences the optional.
    ASSERT_EQ(strict.has_value(), c.valid);
    if (c.valid) {
        EXPECT_EQ(*strict, c.mended);
        EXPECT_EQ(utf16ToUtf8(*strict), c.bytes); // and back, byte for byte
        // The length is in UTF-16 code units. EveryLength has 1 + 2 + 3 + 4 = 10 bytes, but 1 + 1
        // + 1 + 2 = 5 units.
        EXPECT_EQ(utf16Length(c.bytes), strict->size());
    }
}

// In every malformed row each rejected byte gets a U+FFFD of its own: the cut-off E2 82 yields
// two, not one for the sequence. The bytes come from a C string, so a row can't hold a zero byte.
const Utf8Case kUtf8Cases[] = {
    {"Ascii", "A4 = 440", u"A4 = 440", true},
    {"EveryLength", "\x24\xC2\xA2\xE2\x82\xAC\xF0\x9D\x84\x9E", u"$\u00A2\u20AC\U0001D11E", true},
    {"HighestCodePoint", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},
    {"OverlongSlash", "\xC0\xAF", u"\uFFFD\uFFFD", false},
    {"OverlongThreeBytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", false},
    {"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
    {"AboveUnicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
    {"CutShort", "a\xE2\x82", u"a\uFFFD\uFFFD", false},
    {"LoneContinuation", "\x80z", u"\uFFFDz", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Decoding, testing::ValuesIn(kUtf8Cases),
                         [](const auto& p) { return std::string(p.param.label); });

TEST(Utf16, ALoneSurrogateIsRefusedOrMendedWhereverItStands) {
    const std::u16string pair = u"G\U0001D11E";
    EXPECT_TRUE(isValidUtf16(pair));
    // The third text has both halves of a pair in the wrong order, so each counts as alone.
    for (const std::u16string& text : {std::u16string(u"\xD800x"), std::u16string(u"x\xDC00"),
                                       std::u16string(u"\xDC00\xD800"), std::u16string(u"x\xD834")}) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_FALSE(isValidUtf16(text));
        EXPECT_FALSE(utf16ToUtf8(text));
        EXPECT_NE(utf16ToUtf8Mending(text).find("\xEF\xBF\xBD"), std::string::npos);
    }
    EXPECT_EQ(utf16ToUtf8Mending(u"\xDC00\xD800"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf16Bytes, TheMarkPicksTheOrderAndIsDropped) {
    // The length is explicit because of the zero byte, and the literal is split so that the A
    // isn't read as a hex digit of \xFE. The expected DD1E is a lone low surrogate: reading bytes
    // doesn't check pairing.
    EXPECT_EQ(utf16FromBytes(std::string("\xFF\xFE"
                                         "A\0\x1E\xDD",
                                         6)),
              u"A\xDD1E");
    EXPECT_EQ(utf16FromBytes(std::string("\xFE\xFF\0A\xDD\x1E", 6)), u"A\xDD1E");
    EXPECT_EQ(utf16FromBytes(std::string("\0A", 2)), u"A"); // no mark: big-endian
    EXPECT_EQ(utf16FromBytes(""), u"");
    EXPECT_FALSE(utf16FromBytes(std::string("\xFF\xFE"
                                            "A",
                                            3))); // a cut-off unit
}

TEST(Utf16Bytes, WritesLittleEndianWithItsMarkAndRefusesBytesThatAreNoUtf8) {
    // U+1D11E less 0x10000 is 0xD11E, whose upper and lower ten bits give D834 and DD1E. Mark, A
    // and pair make 2 + 2 + 4 = 8 bytes.
    const std::optional<std::string> bytes = utf16BytesWithMark("A\xF0\x9D\x84\x9E");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, std::string("\xFF\xFE"
                                  "A\0\x34\xD8\x1E\xDD",
                                  8));
    EXPECT_EQ(utf16FromBytes(*bytes), u"A\U0001D11E");
    EXPECT_FALSE(utf16BytesWithMark("caf\xE9")); // Latin-1, not UTF-8
}

} // namespace
