// SPDX-License-Identifier: MIT
// Strings: the tuner's printf formats, number scanning, decoding and case-insensitive order.
#include "Foundation/Foundation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <filesystem>
#include <functional>

namespace {

// Compares the results of NSString, NSNumber, NSData and the collections with literal expected
// values. Each parameterized suite joins a table of rows to one test body, and a row's label
// becomes the test's name, so it has to be unique in its suite and hold only letters, digits and
// underscores. A format row carries a callable instead of a finished string, so that the string is
// made inside the test body, under that test's autorelease pool, and not while the table is built.
// The other tests loop over a local array or call the objects directly.
struct FormatCase {
    const char* label;
    std::function<NSString*()> make;
    const char* expected;
};

class FoundationStringFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(FoundationStringFormat, WritesUTF8) {
    // Declared before make() runs, so that it outlives the string and the comparison.
    NSAutoreleasePool pool;
    NSString* s = GetParam().make();
    // An ASSERT, because the next line dereferences s.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->stdString(), GetParam().expected);
}

using S = NSString;
// The narrowing rows keep the low bits: 65537 is 65536 + 1 and 257 is 256 + 1, so both print 1. A
// negative star width turns into left alignment, while a negative star precision falls back to the
// default six digits. A lone surrogate such as 0xD800 has no UTF-8 form, hence U+FFFD. In the last
// row the unknown directive is copied as it stands and takes no argument, so the 3 is still there
// for %d.
INSTANTIATE_TEST_SUITE_P(
    Conversions, FoundationStringFormat,
    testing::Values(
        FormatCase{"c", [] { return S::stringWithFormat("%c", 'G'); }, "G"},
        FormatCase{"C_sharp", [] { return S::stringWithFormat("%C", 0x266F); }, "\u266F"},
        FormatCase{"C_plusminus", [] { return S::stringWithFormat("%C", 0x00B1); }, "\u00B1"},
        FormatCase{"C_ascii", [] { return S::stringWithFormat("%C", 'b'); }, "b"},
        FormatCase{"C_lone_surrogate", [] { return S::stringWithFormat("%C", 0xD800); }, "\uFFFD"},
        FormatCase{"object", [] { return S::stringWithFormat("%@", NSSTR("Werckmeister")); }, "Werckmeister"},
        FormatCase{"object_null", [] { return S::stringWithFormat("<%@>", static_cast<id>(nullptr)); },
                   "<(null)>"},
        FormatCase{"object_number", [] { return S::stringWithFormat("%@", NSNumber::numberWithInt(-4)); },
                   "-4"},
        FormatCase{"s", [] { return S::stringWithFormat("%s", "A\u266F"); }, "A\u266F"},
        FormatCase{"s_null", [] { return S::stringWithFormat("%s", static_cast<const char*>(nullptr)); },
                   "(null)"},
        FormatCase{"d", [] { return S::stringWithFormat("%d", -42); }, "-42"},
        FormatCase{"plus_d_positive", [] { return S::stringWithFormat("%+d", 7); }, "+7"},
        FormatCase{"plus_d_zero", [] { return S::stringWithFormat("%+d", 0); }, "+0"},
        FormatCase{"plus_d_negative", [] { return S::stringWithFormat("%+d", -11); }, "-11"},
        FormatCase{"f1", [] { return S::stringWithFormat("%.1f", 440.04); }, "440.0"},
        FormatCase{"f3", [] { return S::stringWithFormat("%.3f", -5.8650001); }, "-5.865"},
        FormatCase{"f1_Hz", [] { return S::stringWithFormat("%.1fHz", 261.626); }, "261.6Hz"},
        FormatCase{"C_f1_Hz", [] { return S::stringWithFormat("%C%.1fHz", 0x00B1, 0.0); }, "\u00B10.0Hz"},
        FormatCase{"C_d", [] { return S::stringWithFormat("%C%d", 0x266F, 4); }, "\u266F4"},
        FormatCase{"s_paren_Hz", [] { return S::stringWithFormat("%s (%.1fHz)", "A4", 440.0); },
                   "A4 (440.0Hz)"},
        FormatCase{"transpose", [] { return S::stringWithFormat("C = %@ (%+d)", NSSTR("B\u266D"), -2); },
                   "C = B\u266D (-2)"},
        FormatCase{"width_flags", [] { return S::stringWithFormat("[%5.1f|%-4d|%04d]", 3.14159, 7, 42); },
                   "[  3.1|7   |0042]"},
        FormatCase{"star_width_precision", [] { return S::stringWithFormat("[%*.*f]", 6, 2, 1.5); },
                   "[  1.50]"},
        FormatCase{"lengths",
                   [] {
                       // Each argument must be read at the size its length modifier names, or the
                       // ones after it could be misread. 1LL << 40 is 1099511627776, too large for
                       // 32 bits, so a %lld read as an int would show. The expected 4 holds where
                       // int has four bytes.
                       return S::stringWithFormat("%ld %lld %zu %hhd %lu", -3L, 1LL << 40, sizeof(int),
                                                  static_cast<signed char>(-1), 9UL);
                   },
                   "-3 1099511627776 4 -1 9"},
        FormatCase{"hex_percent", [] { return S::stringWithFormat("%x%%%X", 255u, 171u); }, "ff%AB"},
        FormatCase{"padded_unichar", [] { return S::stringWithFormat("[%3C][%-3@]", 0x266F, NSSTR("b")); },
                   "[  \u266F][b  ]"},
        FormatCase{"trailing_percent", [] { return S::stringWithFormat("100%"); }, "100%"},
        // What the directive parser and the conversions must agree on beyond the tuner's own formats.
        FormatCase{"star_negative_width_is_left", [] { return S::stringWithFormat("[%*d]", -4, 7); },
                   "[7   ]"},
        FormatCase{"star_negative_precision_is_none", [] { return S::stringWithFormat("[%.*f]", -1, 1.5); },
                   "[1.500000]"},
        FormatCase{"short_lengths_truncate", [] { return S::stringWithFormat("%hd %hhu", 65537, 257); },
                   "1 1"},
        FormatCase{"wide_character_and_string",
                   [] { return S::stringWithFormat("%lc%ls", static_cast<wint_t>(0xE9), L"\u266Fx"); },
                   "\u00E9\u266Fx"},
        FormatCase{"unichar_string",
                   [] {
                       // %S receives only a pointer, so the closing 0 marks the end. Width 4
                       // counts the two UTF-16 units and adds two spaces; counting the four UTF-8
                       // bytes would add none.
                       static const unichar text[] = {0x266D, 'b', 0};
                       return S::stringWithFormat("[%4S]", text);
                   },
                   "[  \u266Db]"},
        FormatCase{"n_takes_its_pointer_and_writes_nothing",
                   [] {
                       // A marker value: the standard %n would store 1 here, the count after "a".
                       // The pointer must still be consumed, or %d would not receive the 5.
                       int written = -1;
                       NSString* s = S::stringWithFormat("a%nb%d", &written, 5);
                       // Folds the text and the marker into one string, so that the shared test
                       // body checks both.
                       return S::stringWithFormat("%@ %d", s, written);
                   },
                   "ab5 -1"},
        FormatCase{"unknown_conversion_stays_and_takes_nothing",
                   [] { return S::stringWithFormat("%5k|%d", 3); }, "%5k|3"}),
    [](const auto& p) { return std::string(p.param.label); });

// The expected value is compared exactly, without a tolerance, so the scan has to round to the
// same double as the compiler does for the literal.
struct NumberCase {
    const char* label;
    const char* text;
    double expected;
};

// The plain TESTs of the same suite name do not use this fixture. The rows run under the prefix
// FloatValue/, which keeps the two sets apart.
class FoundationStringNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(FoundationStringNumber, ScansTheLeadingNumber) {
    const NumberCase& c = GetParam();
    NSString s{std::string(c.text)};
    EXPECT_EQ(s.doubleValue(), c.expected);
    // floatValue narrows the double, so both agree to the float's precision.
    EXPECT_EQ(s.floatValue(), static_cast<float>(c.expected));
}

// After leading white space, the scan takes the longest decimal prefix and gives 0 where there is
// none. "1e" gives 1 because the exponent has no digits, "1.2.3" stops at the second point, and
// "0x1A" stops at the x after reading 0. Unlike strtod, it accepts neither hexadecimal nor the
// words inf and nan. Too large a number becomes an infinity with its sign kept.
INSTANTIATE_TEST_SUITE_P(
    FloatValue, FoundationStringNumber,
    testing::Values(NumberCase{"plain", "440.5", 440.5}, NumberCase{"exponent", "1.5e3", 1500},
                    NumberCase{"capital_exponent", "2E-1", 0.2}, NumberCase{"dangling_exponent", "1e", 1},
                    NumberCase{"leading_point", ".5", 0.5}, NumberCase{"trailing_junk", "-2.5abc", -2.5},
                    NumberCase{"plus", "+7", 7}, NumberCase{"letters", "abc", 0},
                    NumberCase{"hex", "0x1A", 0}, NumberCase{"inf", "inf", 0}, NumberCase{"nan", "nan", 0},
                    NumberCase{"comma", "1,5", 1}, NumberCase{"white_space", " \t\n 261.63", 261.63},
                    NumberCase{"unicode_space", "\u00A0\u2003 3.25", 3.25}, NumberCase{"empty", "", 0},
                    NumberCase{"signs_only", "+-", 0}, NumberCase{"double_sign", "--5", 0},
                    NumberCase{"overflow", "1e999", HUGE_VAL},
                    NumberCase{"negative_overflow", "-1e999", -HUGE_VAL},
                    NumberCase{"underflow", "1e-999", 0.0}, NumberCase{"second_point", "1.2.3", 1.2}),
    [](const auto& p) { return std::string(p.param.label); });

TEST(FoundationStringNumber, FloatValueRoundsTheDoubleToTheNearestFloat) {
    // Floats between 256 and 512 lie 1/32768 apart, so 499.9 has no exact float; the literal on
    // the right is the nearest one.
    EXPECT_EQ(NSString(std::string("499.9")).floatValue(), 499.899993896484375f);
    EXPECT_EQ(NSString(std::string("1.067871094")).floatValue(), 1.067871094f);
    // A double still holds 1e39, but the largest float is about 3.4e38, so the infinity arises in
    // the narrowing.
    EXPECT_EQ(NSString(std::string("1e39")).floatValue(), HUGE_VALF); // beyond the float range
}

// Text outside the int range is clamped and does not wrap: 99999999999 exceeds 2147483647 and
// gives INT_MAX. "12.9" gives 12, so the fraction is dropped, not rounded.
TEST(FoundationStringNumber, IntValueSaturates) {
    struct {
        const char* text;
        int expected;
    } cases[] = {{"42", 42},
                 {"  -7x", -7},
                 {"+3", 3},
                 {"abc", 0},
                 {"99999999999", INT_MAX},
                 {"-99999999999", INT_MIN},
                 {"12.9", 12}};
    // The rows share one test, so the streamed text tells which of them failed, and EXPECT lets
    // the rest run.
    for (const auto& c : cases)
        EXPECT_EQ(NSString(std::string(c.text)).intValue(), c.expected) << c.text;
}

// The bytes are a std::string because UTF-16 input holds zero bytes, at which a plain C string
// would end. The s suffix on the table's literals keeps their full length for the same reason.
struct DecodeCase {
    const char* label;
    std::string bytes;
    NSStringEncoding encoding;
    const char* expected; // null: not decodable
};

class FoundationStringDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(FoundationStringDecode, FromBytes) {
    NSAutoreleasePool pool;
    const DecodeCase& c = GetParam();
    NSString* s = NSString::stringWithBytes(c.bytes.data(), c.bytes.size(), c.encoding);
    // Undecodable input is refused as a whole; it is neither cut at the bad byte nor patched with
    // U+FFFD.
    if (!c.expected) {
        EXPECT_EQ(s, nullptr);
    } else {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->stdString(), c.expected);
    }
}

using namespace std::string_literals;
// Without a byte order mark, 00 41 26 6F reads high byte first as 0x0041 and 0x266F. The pair D834
// DD1E combines to 0x10000 + (0x34 << 10) + 0x11E = 0x1D11E. The refused UTF-8 rows are a sequence
// cut short, a two-byte spelling of the one-byte character 0x2F, and an encoded surrogate, U+D800.
INSTANTIATE_TEST_SUITE_P(
    Encodings, FoundationStringDecode,
    testing::Values(
        DecodeCase{"utf16_be_bom", "\xFE\xFF\x00\x41\x26\x6F"s, NSUnicodeStringEncoding, "A\u266F"},
        DecodeCase{"utf16_le_bom", "\xFF\xFE\x41\x00\x6F\x26"s, NSUnicodeStringEncoding, "A\u266F"},
        DecodeCase{"utf16_no_bom_is_big_endian", "\x00\x41\x26\x6F"s, NSUnicodeStringEncoding, "A\u266F"},
        DecodeCase{"utf16_surrogate_pair", "\xD8\x34\xDD\x1E"s, NSUnicodeStringEncoding, "\U0001D11E"},
        DecodeCase{"utf16_odd_length", "\xFE\xFF\x00"s, NSUnicodeStringEncoding, nullptr},
        DecodeCase{"utf16_lone_surrogate", "\xFE\xFF\xD8\x00\x00\x41"s, NSUnicodeStringEncoding, nullptr},
        DecodeCase{"utf16_empty", ""s, NSUnicodeStringEncoding, ""},
        DecodeCase{"utf8", "C\xE2\x99\xAF"s, NSUTF8StringEncoding, "C\u266F"},
        DecodeCase{"utf8_bom_dropped", "\xEF\xBB\xBFok"s, NSUTF8StringEncoding, "ok"},
        DecodeCase{"utf8_invalid", "a\xC3"s, NSUTF8StringEncoding, nullptr},
        DecodeCase{"utf8_overlong", "\xC0\xAF"s, NSUTF8StringEncoding, nullptr},
        DecodeCase{"utf8_surrogate", "\xED\xA0\x80"s, NSUTF8StringEncoding, nullptr},
        DecodeCase{"ascii", "plain"s, NSASCIIStringEncoding, "plain"},
        DecodeCase{"ascii_high_byte", "caf\xE9"s, NSASCIIStringEncoding, nullptr},
        DecodeCase{"unknown_encoding", "x"s, 99, nullptr}),
    [](const auto& p) { return std::string(p.param.label); });

TEST(FoundationStringDecode, MissingFileGivesNull) {
    NSAutoreleasePool pool;
    EXPECT_EQ(
        NSString::stringWithContentsOfFile(NSSTR("/nonexistent/Temperaments.txt"), NSUnicodeStringEncoding),
        nullptr);
    // A null path is answered like a missing file, without an exception.
    EXPECT_EQ(NSString::stringWithContentsOfFile(nullptr, NSUTF8StringEncoding), nullptr);
    // The byte FF occurs nowhere in valid UTF-8, so this gives null although the text before it is
    // fine.
    EXPECT_EQ(NSString::stringWithUTF8String("bad\xFF"), nullptr);
}

TEST(FoundationStringDecode, AFolderIsUnreadableLikeAMissingFile) {
    NSAutoreleasePool pool;
    // A resource such as Temperaments.txt replaced by a folder of that name: null, so that its reader falls
    // back as for any unreadable file, rather than an exception from inside the stream.
    NSString* folder = NSString::stringWithStdString(std::filesystem::temp_directory_path().string());
    // On Linux a folder can be opened for reading and the error comes only with the first read, so
    // checking that the open succeeded is not enough.
    EXPECT_EQ(NSString::stringWithContentsOfFile(folder, NSUnicodeStringEncoding), nullptr);
    EXPECT_EQ(NSString::stringWithContentsOfFile(folder, NSUTF8StringEncoding), nullptr);
    EXPECT_EQ(NSData::dataWithContentsOfFile(folder), nullptr);
}

TEST(FoundationStringText, LengthAndCharactersCountUTF16Units) {
    // One unit each for A and U+266F and two for U+1D11E make four, though the text has three code
    // points and eight UTF-8 bytes.
    NSString s{std::string("A\u266F\U0001D11E")};
    EXPECT_EQ(s.length(), 4u);
    EXPECT_EQ(s.characterAtIndex(1), 0x266F);
    EXPECT_EQ(s.characterAtIndex(2), 0xD834);
    // The valid indices are 0 to 3. The length itself is already out of range and does not give a
    // terminating zero.
    EXPECT_THROW(s.characterAtIndex(4), NSException);
}

// A string that is a prefix of the other sorts first, as "a" before "ab". "Zeta" comes before
// U+00E4, which agrees with code values (z is 0x7A) and not with a dictionary order that would
// place that letter beside a.
TEST(FoundationStringCompare, CaseInsensitiveFoldsASCIIAndUnicodeLetters) {
    struct {
        const char* a;
        const char* b;
        NSComparisonResult expected;
    } cases[] = {{"Alpha", "beta", NSOrderedAscending},       {"beta", "Alpha", NSOrderedDescending},
                 {"GAMMA", "gamma", NSOrderedSame},           {"a", "ab", NSOrderedAscending},
                 {"\u00C4pfel", "\u00E4PFEL", NSOrderedSame}, {"\u0394elta", "\u03B4ELTA", NSOrderedSame},
                 {"Zeta", "\u00E4", NSOrderedAscending}};
    for (const auto& c : cases) {
        NSString a{std::string(c.a)}, b{std::string(c.b)};
        EXPECT_EQ(a.caseInsensitiveCompare(&b), c.expected) << c.a << " vs " << c.b;
    }
    // The two orders disagree on this pair: B is 0x42 and a is 0x61, so the literal order puts B
    // first, while ignoring case would put it last.
    NSString upper{std::string("B")}, lower{std::string("a")};
    EXPECT_EQ(upper.compare(&lower), NSOrderedAscending); // literal order: capitals first
}

TEST(FoundationStringCompare, SortedKeysFollowTheCaseInsensitiveOrder) {
    NSAutoreleasePool pool;
    // Given in exactly the reverse of the expected order, so a sort that did nothing would fail.
    NSArray* names = NSArray::arrayWithObjects({NSSTR("gamma"), NSSTR("beta"), NSSTR("Alpha")});
    // The method is named by text, colon included, so a misspelling would not show until run time.
    NSArray* sorted = names->sortedArrayUsingSelector("caseInsensitiveCompare:");
    ASSERT_EQ(sorted->count(), 3u);
    const char* expected[] = {"Alpha", "beta", "gamma"};
    for (NSUInteger i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<NSString*>(sorted->objectAtIndex(i))->stdString(), expected[i]);
    // A comparator reached through the registry (NSString's compare: answers an NSNumber there).
    NSArray* literal = names->sortedArrayUsingComparator([](id a, id b) {
        // performSelector hands back an object, so the result has to be unwrapped and cast to the
        // enum the sort expects.
        auto* r = static_cast<NSNumber*>(a->performSelector("compare:", b));
        return static_cast<NSComparisonResult>(r->intValue());
    });
    // Capital A also comes before the small letters in literal order, so these names sort alike
    // under both comparisons.
    EXPECT_EQ(static_cast<NSString*>(literal->objectAtIndex(0))->stdString(), "Alpha");
    EXPECT_EQ(static_cast<NSString*>(literal->objectAtIndex(2))->stdString(), "gamma");
}

TEST(FoundationStringPaths, PrefixAndPathComponents) {
    NSAutoreleasePool pool;
    NSString version{std::string("1.0.1")};
    EXPECT_TRUE(version.hasPrefix("1."));
    // The point in the prefix is what keeps 10.3 from passing as a 1.x version.
    EXPECT_FALSE(NSString(std::string("10.3")).hasPrefix("1."));
    EXPECT_FALSE(version.hasPrefix("")); // an empty prefix matches nothing
    // Exactly one slash joins two non-empty parts, whether neither, one or both bring their own.
    // An empty base gains no leading slash, so the path stays relative, and an empty component
    // adds no trailing one.
    struct {
        const char* base;
        const char* component;
        const char* expected;
    } cases[] = {{"/a/b", "c.txt", "/a/b/c.txt"},
                 {"/a/b/", "/c", "/a/b/c"},
                 {"/", "x", "/x"},
                 {"", "x", "x"},
                 {"/a", "", "/a"}};
    for (const auto& c : cases) {
        NSString base{std::string(c.base)};
        EXPECT_EQ(
            base.stringByAppendingPathComponent(NSString::stringWithUTF8String(c.component))->stdString(),
            c.expected);
    }
}

TEST(FoundationStringNumberObject, DescriptionsAndEquality) {
    NSAutoreleasePool pool;
    // As a double, 0.1f is about 0.10000000149, so the description must not print all the digits a
    // double can hold.
    EXPECT_EQ(NSNumber::numberWithFloat(0.1f)->description()->stdString(), "0.1");
    EXPECT_EQ(NSNumber::numberWithDouble(440.0)->description()->stdString(), "440");
    EXPECT_EQ(NSNumber::numberWithInt(-11)->description()->stdString(), "-11");
    // Equality goes by value across number types, but the string "3" below is not equal to the
    // number, although both print alike.
    EXPECT_TRUE(NSNumber::numberWithInt(3)->isEqual(NSNumber::numberWithDouble(3.0)));
    EXPECT_FALSE(NSNumber::numberWithInt(3)->isEqual(NSSTR("3")));
    // Casting 1e300 or NaN straight to int is undefined in C++, so both need handling before the
    // conversion: the first is clamped, the second gives 0.
    EXPECT_EQ(NSNumber::numberWithDouble(1e300)->intValue(), INT_MAX);
    EXPECT_EQ(NSNumber::numberWithDouble(NAN)->intValue(), 0);
}

TEST(FoundationStringCollections, DictionaryReplacesEqualKeysAndArrayChecksBounds) {
    NSAutoreleasePool pool;
    NSMutableDictionary* d = NSMutableDictionary::dictionary();
    d->setObject(NSSTR("one"), NSString::stringWithUTF8String("k"));
    d->setObject(NSSTR("two"), NSString::stringWithUTF8String("k")); // an equal, different key object
    d->setObject(NSSTR("three"), NSSTR("j"));
    EXPECT_EQ(d->count(), 2u);
    // This compares pointers, so it relies on NSSTR giving the same object for the same text and
    // on the dictionary handing back the very object stored.
    EXPECT_EQ(d->objectForKey("k"), NSSTR("two"));
    EXPECT_EQ(d->objectForKey(NSSTR("j")), NSSTR("three"));
    EXPECT_EQ(d->objectForKey("missing"), nullptr);
    EXPECT_EQ(static_cast<NSString*>(d->allKeys()->objectAtIndex(0))->stdString(), "k"); // insertion order
    // With null refused as a value, a null answer from objectForKey means that the key is absent.
    EXPECT_THROW(d->setObject(nullptr, NSSTR("x")), NSException);

    // Keys of every kind that compares by value find each other, whatever object carries the value.
    NSMutableDictionary* byValue = NSMutableDictionary::dictionary();
    byValue->setObject(NSSTR("three"), NSNumber::numberWithInt(3));
    // -0.0 equals 0 but has different bits, so a hash taken over the raw double would miss it in
    // the lookup with int 0 below.
    byValue->setObject(NSSTR("zero"), NSNumber::numberWithDouble(-0.0));
    byValue->setObject(NSSTR("bytes"), NSData::dataWithBytes("ab", 2));
    EXPECT_EQ(byValue->objectForKey(NSNumber::numberWithDouble(3.0)), NSSTR("three"));
    EXPECT_EQ(byValue->objectForKey(NSNumber::numberWithInt(0)), NSSTR("zero"));
    EXPECT_EQ(byValue->objectForKey(NSData::dataWithBytes("ab", 2)), NSSTR("bytes"));
    // The same bytes in another order: even if the hashes met, equality has to tell them apart.
    EXPECT_EQ(byValue->objectForKey(NSData::dataWithBytes("ba", 2)), nullptr);
    // 3.0 equals the int key 3, so this replaces a value and the count stays at three.
    byValue->setObject(NSSTR("drei"), NSNumber::numberWithDouble(3.0));
    EXPECT_EQ(byValue->count(), 3u);
    EXPECT_EQ(byValue->objectForKey(NSNumber::numberWithInt(3)), NSSTR("drei"));

    NSMutableArray* a = NSMutableArray::array();
    a->addObject(NSSTR("x"));
    EXPECT_TRUE(a->containsObject(NSString::stringWithUTF8String("x")));
    // Index 1 equals the count, the first position past the end.
    EXPECT_THROW(a->objectAtIndex(1), NSException);
    EXPECT_THROW(a->addObject(nullptr), NSException);
    a->removeAllObjects();
    EXPECT_EQ(a->count(), 0u);
    // An empty array answers null here, whereas objectAtIndex throws when out of range.
    EXPECT_EQ(a->lastObject(), nullptr);
}

TEST(FoundationStringCollections, ADictionaryOfTwoHundredThousandEntriesLoadsFromText) {
    // A temperaments file of this size once took longer than any test may: every insert scanned and hashed
    // every key before it. With each key hashed once and found through its hash, it is a moment's work.
    NSAutoreleasePool pool;
    constexpr int kEntries = 200000;
    std::string text = "{\n";
    // Entry 123 reads "T123" = (0, 1, ..., 10, 23); and the last of its twelve numbers is i % 50,
    // which ties the list to its key.
    for (int i = 0; i < kEntries; ++i)
        text += "\"T" + std::to_string(i) + "\" = (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, " +
                std::to_string(i % 50) + ");\n";
    text += "}\n";
    std::string error;
    // The cast gives null both when parsing fails and when the top level is not a dictionary.
    auto* table =
        dynamic_cast<NSDictionary*>(NSString::stringWithStdString(text)->propertyListOrError(&error));
    ASSERT_NE(table, nullptr) << error;
    EXPECT_EQ(table->count(), NSUInteger(kEntries));
    // Samples both ends and the middle; for 123456 the last element must be 6.
    for (int i : {0, 1, 4999, 123456, kEntries - 1}) {
        auto* list = dynamic_cast<NSArray*>(table->objectForKey(("T" + std::to_string(i)).c_str()));
        ASSERT_NE(list, nullptr) << i;
        ASSERT_EQ(list->count(), 12u);
        // The unquoted numbers arrive as strings, so the value is scanned from text.
        EXPECT_EQ(static_cast<NSString*>(list->objectAtIndex(11))->intValue(), i % 50) << i;
    }
    // The keys end at T199999, so this is the first one absent.
    EXPECT_EQ(table->objectForKey("T200000"), nullptr);
    EXPECT_EQ(table->allKeys()->count(), NSUInteger(kEntries));
}

} // namespace
