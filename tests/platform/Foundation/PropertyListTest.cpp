// SPDX-License-Identifier: MIT
// The OpenStep property-list parser: valid text in UTF-16 and UTF-8, and malformed text with its line.
#include "Foundation/Foundation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

// A compact, unambiguous rendering of a parsed value: "s" strings, <hex> data, (a,b) arrays, {k=v;} dicts.
std::string dump(id v) {
    // Strings are written between quotes with no escaping, so the parsed text it"s comes out as
    // "it"s" and the expected values must be spelled the same way. A null v fails each of these
    // casts and falls through to the last line.
    if (auto* s = dynamic_cast<NSString*>(v)) return "\"" + s->stdString() + "\"";
    if (auto* d = dynamic_cast<NSData*>(v)) {
        std::string out = "<";
        for (NSUInteger i = 0; i < d->length(); ++i) {
            // Two hex digits and the terminating null.
            char hex[3];
            // The cast to unsigned char matters: a byte such as 0xbd read through a signed char
            // would be promoted to a negative int and print as ffffffbd, which snprintf would cut
            // to "ff".
            std::snprintf(hex, sizeof hex, "%02x", static_cast<const unsigned char*>(d->bytes())[i]);
            out += hex;
        }
        return out + ">";
    }
    if (auto* dict = dynamic_cast<NSDictionary*>(v)) {
        std::string out = "{";
        // Entries are written in the order of allKeys, so the expected texts also pin down that
        // order. In the later_key_wins case {a=1;b=0;a=2;} the key a keeps its first place and
        // takes the value 2.
        NSArray* keys = dict->allKeys();
        for (NSUInteger i = 0; i < keys->count(); ++i)
            out +=
                dump(keys->objectAtIndex(i)) + "=" + dump(dict->objectForKey(keys->objectAtIndex(i))) + ";";
        return out + "}";
    }
    if (auto* a = dynamic_cast<NSArray*>(v)) {
        std::string out = "(";
        for (NSUInteger i = 0; i < a->count(); ++i)
            out += (i ? "," : "") + dump(a->objectAtIndex(i));
        return out + ")";
    }
    // "?" marks an object of some other class, which keeps it apart from a null result when a test
    // fails.
    return v ? "?" : "null";
}

// One accepted text. The label becomes part of the GoogleTest name, so it has to be unique within
// the suite and made of letters, digits and underscores.
struct ValidCase {
    const char* label;
    const char* text;
    // Written in the notation of dump, not as a property list: strings are quoted even where the
    // source text left the quotes out.
    const char* expected;
};

class FoundationPropertyListValid : public testing::TestWithParam<ValidCase> {};

TEST_P(FoundationPropertyListValid, Parses) {
    // Declared first and so destroyed last: autoreleased objects made during the parse stay valid
    // while dump walks over them.
    NSAutoreleasePool pool;
    NSString text{std::string(GetParam().text)};
    std::string error;
    id result = text.propertyListOrError(&error);
    // A successful parse has to leave the error text empty, so a result that comes together with a
    // complaint fails too.
    EXPECT_EQ(error, "");
    EXPECT_EQ(dump(result), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, FoundationPropertyListValid,
    testing::Values(
        ValidCase{"temperament", "{Pythagorean = (1.0, 1.067871094, 1.125);}",
                  R"({"Pythagorean"=("1.0","1.067871094","1.125");})"},
        ValidCase{"empty_dict", "{}", "{}"}, ValidCase{"empty_array", "( )", "()"},
        ValidCase{"trailing_comma", "(a, b,)", R"(("a","b"))"},
        ValidCase{"nested", "{a = {b = (c, (d));}; e = ();}", R"({"a"={"b"=("c",("d"));};"e"=();})"},
        ValidCase{"double_quoted", "\"hello world\"", R"("hello world")"},
        ValidCase{"single_quoted", "'it\"s'", R"("it"s")"},
        ValidCase{"escapes", R"("a\tb\n\"q\" \\ \' \u \U266F \101 \z")", "\"a\tb\n\"q\" \\ ' u \u266F A z\""},
        ValidCase{"control_escapes", R"("\a\b\f\r\v")", "\"\a\b\f\r\v\""},
        ValidCase{"backslash_newline", "\"a\\\nb\"", "\"a\nb\""},
        ValidCase{"octal_nextstep", R"("\321\2411\0601")",
                  "\"\u00B1\u00A11\x30"
                  "1\""},
        ValidCase{"octal_three_digits_only", R"("\1011")", R"("A1")"},
        ValidCase{"unicode_pair", R"("\UD834\UDD1E")", "\"\U0001D11E\""},
        ValidCase{"unicode_short", R"("\U41x")", R"("Ax")"}, ValidCase{"data", "<0fbd 7A\n00>", "<0fbd7a00>"},
        ValidCase{"empty_data", "<>", "<>"},
        ValidCase{"comments", "// head\n{ /* c */ a = b; // tail\n}", R"({"a"="b";})"},
        ValidCase{"open_comment_after_value", "{a=b;} /* runs to the end", R"({"a"="b";})"},
        ValidCase{"comment_markers_in_strings", "(\"//x\", a//b, \"/*y*/\")", R"(("//x","a//b","/*y*/"))"},
        ValidCase{"unquoted_characters", "/usr/lib:x.y-z$_9", R"("/usr/lib:x.y-z$_9")"},
        ValidCase{"strings_file", "\"a\" = \"b\";\n\"c\" = d;", R"({"a"="b";"c"="d";})"},
        ValidCase{"strings_file_unquoted", "a = b; c;", R"({"a"="b";"c"="c";})"},
        ValidCase{"key_shortcut", "{k;}", R"({"k"="k";})"},
        ValidCase{"later_key_wins", "{a=1;b=0;a=2;}", R"({"a"="2";"b"="0";})"},
        ValidCase{"only_white_space", " \t// nothing\n/* here */", "{}"},
        ValidCase{"unicode_line_separators", "(a,\u2028b\u2029)", R"(("a","b"))"},
        ValidCase{"non_ascii_key", "{\"Werckmeister \u266F\" = (0);}", "{\"Werckmeister \u266F\"=(\"0\");}"}),
    [](const auto& p) { return std::string(p.param.label); });

// One rejected text. It is held as a std::string because the deeply nested inputs are built at run
// time.
struct MalformedCase {
    const char* label;
    std::string text;
    const char* error; // what propertyListOrError reports
};

class FoundationPropertyListMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(FoundationPropertyListMalformed, ReportsTheLine) {
    NSAutoreleasePool pool;
    NSString text{GetParam().text};
    std::string error;
    // Failure is a null result together with a message. The next check compares the whole message,
    // so any change of wording in the parser shows up here.
    EXPECT_EQ(text.propertyListOrError(&error), nullptr);
    EXPECT_EQ(error, GetParam().error);
}

// Builds balanced, otherwise empty arrays: depth 3 gives ((())).
std::string nested(int depth) {
    return std::string(depth, '(') + std::string(depth, ')');
}

INSTANTIATE_TEST_SUITE_P(
    Errors, FoundationPropertyListMalformed,
    testing::Values(
        MalformedCase{"empty", "", "line 1: empty text is no property list"},
        MalformedCase{"missing_semicolon", "{a = b}", "line 1: missing ';' after a dictionary entry"},
        MalformedCase{"missing_semicolon_later_line", "{\n  a = b;\n  c = d\n}",
                      "line 4: missing ';' after a dictionary entry"},
        MalformedCase{"double_semicolon", "{a = b;;}",
                      "line 1: unexpected character ';' where a dictionary key was expected"},
        MalformedCase{"key_not_string", "{\n{} = a;}",
                      "line 2: unexpected character '{' where a dictionary key was expected"},
        MalformedCase{"missing_equals", "{a b;}", "line 1: missing '=' after a dictionary key"},
        MalformedCase{"unclosed_dict", "\n{\"a\" = \"b\";", "line 2: dictionary without its closing '}'"},
        MalformedCase{"missing_comma", "(a b)", "line 1: missing ',' between array elements"},
        MalformedCase{"empty_element", "(a,,b)",
                      "line 1: unexpected character ',' where a value was expected"},
        MalformedCase{"leading_comma", "(,)", "line 1: unexpected character ',' where a value was expected"},
        MalformedCase{"unclosed_array", "(a,\nb", "line 1: array without its closing ')'"},
        MalformedCase{"unterminated_string", "\r\n\r\n'abc\n",
                      "line 3: quoted string without its closing quote"},
        MalformedCase{"backslash_at_end", "\"abc\\", "line 1: quoted string without its closing quote"},
        MalformedCase{"mismatched_quotes", "(\"a')", "line 1: quoted string without its closing quote"},
        MalformedCase{"bad_hex", "<0g>", "line 1: unexpected character 'g' in data"},
        MalformedCase{"odd_hex", "<abc>", "line 1: odd number of hex digits in data"},
        MalformedCase{"split_pair", "<a b>", "line 1: odd number of hex digits in data"},
        MalformedCase{"unclosed_data", "{a = <0a", "line 1: data without its closing '>'"},
        MalformedCase{"stray_character", "{\n\n a = @;}",
                      "line 3: unexpected character '@' where a value was expected"},
        MalformedCase{"control_character", "(\x01)",
                      "line 1: unexpected character U+0001 where a value was expected"},
        MalformedCase{"plus_unquoted", "{a = +1;}",
                      "line 1: unexpected character '+' where a value was expected"},
        MalformedCase{"junk_after_array", "(a)\n junk",
                      "line 2: unexpected character 'j' after the top-level object"},
        MalformedCase{"strings_file_without_value",
                      "\"a\" = ", "line 1: unexpected end of text where a value was expected"},
        MalformedCase{"strings_file_junk", "abc def", "line 1: missing '=' after a dictionary key"},
        MalformedCase{"value_missing_before_brace", "{a = }",
                      "line 1: unexpected character '}' where a value was expected"},
        MalformedCase{"too_deep", "\n" + nested(513),
                      "line 2: arrays and dictionaries nested more than 512 deep"},
        MalformedCase{"too_deep_dicts",
                      [] {
                          // Each "{a=" opens a dictionary as the value of the key before it, and
                          // none is closed. The depth error therefore has to come up at the 513th
                          // brace, before the parser reaches the end of the text and could
                          // complain about that instead.
                          std::string s;
                          for (int i = 0; i < 513; ++i)
                              s += "{a=";
                          return s;
                      }(),
                      "line 1: arrays and dictionaries nested more than 512 deep"}),
    [](const auto& p) { return std::string(p.param.label); });

// The accepted side of the limit; the too_deep cases cover 513, the first rejected depth.
TEST(FoundationPropertyListNesting, FiveHundredTwelveLevelsAreAllowed) {
    NSAutoreleasePool pool;
    NSString text{nested(512)};
    std::string error;
    id result = text.propertyListOrError(&error);
    ASSERT_NE(result, nullptr) << error;
    int depth = 0;
    // Walks inwards through the only element of each array. The innermost array is empty, its
    // lastObject is null and the cast ends the loop: "(())" counts 2.
    for (id v = result; auto* a = dynamic_cast<NSArray*>(v); v = a->lastObject())
        ++depth;
    EXPECT_EQ(depth, 512);
}

// propertyList reports by exception what propertyListOrError returns as text, and the reason has
// to be the same message.
TEST(FoundationPropertyListRaise, MalformedTextRaisesParseError) {
    NSAutoreleasePool pool;
    NSString text{std::string("{a = b}")};
    try {
        text.propertyList();
        // Reached only when propertyList returns normally. The handler takes NSException alone, so
        // another exception type fails the test as well.
        FAIL() << "no exception";
    } catch (const NSException& e) {
        EXPECT_TRUE(e.name()->isEqualToString(NSParseErrorException));
        EXPECT_EQ(e.reason()->stdString(), "line 1: missing ';' after a dictionary entry");
    }
}

// The temperaments resource as a host would ship it, in each encoding a file may come in.
struct EncodingCase {
    // Used in the test name and in the name of the temporary file.
    const char* label;
    // Raw bytes put in front of the encoded text; empty for a file without a byte-order mark.
    std::string bom;
    // Read only for UTF-16; the UTF-8 cases carry a value that has no effect.
    bool bigEndian;
    NSStringEncoding encoding;
};

class FoundationPropertyListEncoding : public testing::TestWithParam<EncodingCase> {};

TEST_P(FoundationPropertyListEncoding, ReadsTheFileAndParses) {
    NSAutoreleasePool pool;
    const EncodingCase& c = GetParam();
    const std::string text =
        "// Temperaments\n{ \"Kirnberger \u266F\" = (0, -10.3, 1.5e0, \"2\");\n  Equal = "
        "(1.0);\n}\n";
    std::string bytes = c.bom;
    if (c.encoding == NSUTF8StringEncoding) {
        bytes += text;
    } else {
        // NSString serves as the UTF-16 encoder here: each unit is split into two bytes and
        // written in the order the case asks for. U+266F becomes 26 6F big-endian and 6F 26
        // little-endian.
        NSString* s = NSString::stringWithStdString(text);
        for (NSUInteger i = 0; i < s->length(); ++i) {
            const unichar u = s->characterAtIndex(i);
            const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
            bytes += c.bigEndian ? std::string{hi, lo} : std::string{lo, hi};
        }
    }
    // The label gives each case its own file, so cases running side by side do not overwrite one
    // another.
    const std::string path = testing::TempDir() + "temperaments_" + c.label + ".txt";
    // Binary mode keeps line-feed bytes from being translated, which would corrupt UTF-16. The
    // stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is read back.
    std::ofstream(path, std::ios::binary) << bytes;

    NSString* read = NSString::stringWithContentsOfFile(NSString::stringWithStdString(path), c.encoding);
    ASSERT_NE(read, nullptr);
    // Numbers stay strings exactly as written: -10.3 and 1.5e0 are neither converted nor
    // normalised.
    EXPECT_EQ(dump(read->propertyList()),
              "{\"Kirnberger \u266F\"=(\"0\",\"-10.3\",\"1.5e0\",\"2\");\"Equal\"=(\"1.0\");}");
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Files, FoundationPropertyListEncoding,
    testing::Values(EncodingCase{"utf16_be_bom", "\xFE\xFF", true, NSUnicodeStringEncoding},
                    EncodingCase{"utf16_le_bom", "\xFF\xFE", false, NSUnicodeStringEncoding},
                    EncodingCase{"utf16_be_no_bom", "", true, NSUnicodeStringEncoding},
                    EncodingCase{"utf8", "", true, NSUTF8StringEncoding},
                    EncodingCase{"utf8_bom", "\xEF\xBB\xBF", true, NSUTF8StringEncoding}),
    [](const auto& p) { return std::string(p.param.label); });

TEST(FoundationPropertyListEncoding, LittleEndianTextWithoutMarkIsNotTheSameText) {
    // Without a byte-order mark the text is read big-endian: "{}" written little-endian turns into two
    // other characters, which are no property list.
    NSAutoreleasePool pool;
    // Read big-endian, these four bytes are the units U+7B00 and U+7D00.
    const char bytes[] = {'{', 0, '}', 0};
    NSString* s = NSString::stringWithBytes(bytes, sizeof bytes, NSUnicodeStringEncoding);
    // The bytes do decode, so the failure below comes from the parser and not from the decoder.
    ASSERT_NE(s, nullptr);
    std::string error;
    EXPECT_EQ(s->propertyListOrError(&error), nullptr);
    // rfind with position 0 can only match at the start, which makes this a prefix test. The rest
    // of the message is left open.
    EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error;
}

} // namespace
