// SPDX-License-Identifier: MIT
// The old-style property-list reader: what each form of the text reads as (shown compactly: "s" strings,
// <hex> data, (..) arrays, {k=v;} dictionaries), and where each fault is named. [test-thread]
#include "text/PropertyListReader.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using quillane::text::PropertyListReader;
using quillane::text::PropertyListValue;

// Renders parsed property lists as compact text, so that one string comparison covers kinds,
// nesting, order and contents. Each table case goes through read(), then through shown() on
// success or the error's message on failure. Two further tests check the positions kept in the
// values and the nesting limit. shown() calls itself for nested elements and pairs keys[i] with
// elements[i] in a dictionary, so it relies on both lists being equally long.
std::string shown(const PropertyListValue& v) {
    switch (v.kind) {
    case PropertyListValue::Kind::String:
        return "\"" + v.text + "\"";
    case PropertyListValue::Kind::Data: {
        std::string out = "<";
        // The bytes must be unsigned: a signed 0x80 would widen to ffffff80, and the
        // three-character buffer would keep only "ff".
        for (const unsigned char b : v.text) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", b);
            out += hex;
        }
        return out + ">";
    }
    case PropertyListValue::Kind::Array: {
        std::string out = "(";
        // Commas go between elements only, so a trailing comma in the source, as in (b, "c d",),
        // leaves no trace here.
        for (std::size_t i = 0; i < v.elements.size(); ++i)
            out += (i ? "," : "") + shown(v.elements[i]);
        return out + ")";
    }
    case PropertyListValue::Kind::Dictionary:
        break;
    }
    // Each entry ends in ';', the last one too, and keys stand without quotes: { k; } shows as
    // {k="k";}, an empty dictionary as {}.
    std::string out = "{";
    for (std::size_t i = 0; i < v.keys.size(); ++i)
        out += v.keys[i] + "=" + shown(v.elements[i]) + ";";
    return out + "}";
}

struct ReadCase {
    const char* label;
    std::u16string text;
    std::string expected; // shown(value), or the error
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the object's
// raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.label;
}

class PropertyListReading : public testing::TestWithParam<ReadCase> {};

TEST_P(PropertyListReading, ReadsAsExpectedOrNamesTheLine) {
    const ReadCase& c = GetParam();
    quillane::text::PropertyListError error;
    const std::optional<PropertyListValue> value = PropertyListReader::read(c.text, &error);
    // A wrong success or failure also shows as readable text: the value read appears against the
    // expected message, or the other way round.
    EXPECT_EQ(value ? shown(*value) : error.message(), c.expected);
    EXPECT_EQ(PropertyListReader::read(c.text).has_value(), value.has_value()); // no error asked for
}

const ReadCase kCases[] = {
    {"OnlyComments", u"// a note\n/* and a block */ ", "{}"},
    {"UnterminatedBlockCommentRunsToTheEnd", u"/* never closed", "{}"},
    {"Nested", u"{ a = (1, (b, \"c d\",), <0A ff>); 'e' = {}; }", "{a=(\"1\",(\"b\",\"c d\"),<0aff>);e={};}"},
    {"KeyAloneStandsForItself", u"{ k; }", "{k=\"k\";}"},
    {"SameKeyKeptInOrder", u"{ a = 1; b = 2; a = 3; }", "{a=\"1\";b=\"2\";a=\"3\";}"},
    {"StringsFile", u"a = b; \"c\" = 'd';", "{a=\"b\";c=\"d\";}"},
    {"TopLevelString", u" \"x\" ", "\"x\""},
    // Octal is NeXTSTEP (\351 is Ø), \U one UTF-16 unit: a pair of them one letter, one alone U+FFFD.
    {"Escapes", u"\"\\101\\t\\351\\U00e9\\UD834\\UDD1E\\UD800\\\"\\\\\\q\"",
     "\"A\t\u00D8\u00E9\U0001D11E\uFFFD\"\\q\""},
    {"NonAsciiText", u"{ \"G\u00F6\" = \"\U0001D11E\"; }", "{G\u00F6=\"\U0001D11E\";}"},

    {"Empty", u"", "line 1: empty text is no property list"},
    {"MissingComma", u"{\na = (1, 2;\n}", "line 2: missing ',' between array elements"},
    {"MissingSemicolonCrLf", u"{\r\n a = b\r\n}", "line 3: missing ';' after a dictionary entry"},
    {"MissingEquals", u"{ a b; }", "line 1: missing '=' after a dictionary key"},
    {"TextAfterTop", u"(a)\nb", "line 2: unexpected character 'b' after the top-level object"},
    {"OddData", u"<0a1>", "line 1: odd number of hex digits in data"},
    {"BadData", u"<0g>", "line 1: unexpected character 'g' in data"},
    {"OpenQuote", u"{ a = \"b;\n}", "line 1: quoted string without its closing quote"},
    {"OpenDictionary", u"\n{ a = b;", "line 2: dictionary without its closing '}'"},
    {"ControlCharacter", u"{ a = \x01; }", "line 1: unexpected character U+0001 where a value was expected"},
    {"BadKey", u"{ (a) = b; }", "line 1: unexpected character '(' where a dictionary key was expected"},
};

// The label becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PropertyListReading, testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.label); });

TEST(PropertyListReader, EachValueKnowsTheLineItStartsOn) {
    const std::u16string text = u"// top\r\n{\r\n a = (1,\n\u2028  x);\n}";
    const std::optional<PropertyListValue> top = PropertyListReader::read(text);
    ASSERT_TRUE(top);
    // Fatal assertions, because the indexing that follows would run out of range on a shorter
    // list.
    ASSERT_EQ(top->elements.size(), 1u);
    const PropertyListValue& list = top->elements[0];
    ASSERT_EQ(list.elements.size(), 2u);
    EXPECT_EQ(PropertyListReader::lineAt(text, top->at), 2);
    EXPECT_EQ(PropertyListReader::lineAt(text, list.at), 3);
    EXPECT_EQ(PropertyListReader::lineAt(text, list.elements[1].at), 5); // after a line and a paragraph break
    // The position indexes the UTF-16 text as given, with comments and line breaks counted in.
    EXPECT_EQ(text.substr(list.elements[1].at, 1), u"x");
}

TEST(PropertyListReader, NestsAsDeepAsTheLimitAndNoDeeper) {
    // A depth of 3 gives ((())): arrays only, the innermost one empty.
    const auto nested = [](int depth) {
        return std::u16string(static_cast<std::size_t>(depth), u'(') +
               std::u16string(static_cast<std::size_t>(depth), u')');
    };
    EXPECT_TRUE(PropertyListReader::read(nested(PropertyListReader::kMaxNesting)));
    quillane::text::PropertyListError error;
    EXPECT_FALSE(PropertyListReader::read(nested(PropertyListReader::kMaxNesting + 1), &error));
    // The limit is spelled out in this message, so changing kMaxNesting means changing the text
    // here as well.
    EXPECT_EQ(error.message(), "line 1: arrays and dictionaries nested more than 512 deep");
}

} // namespace
