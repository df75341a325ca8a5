// SPDX-License-Identifier: MIT
// The view's temperament text: the shipped source and its UTF-16 build read alike and in order, a written
// list reads back unchanged (names with quotes and non-ASCII letters among it) and replaces the old file
// whole, and damaged text is named by line. [test-thread]
#include "host/scala/TemperamentList.h"
#include "host/scala/ScalaError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

const std::string kSource = std::string(QUILLANE_SOURCE_DIR) + "/CocoaUI/Resources/Temperaments.txt.in";
const std::string kBuilt =
    std::string(QUILLANE_BUNDLE_DIR) +
    "/QuillaneAU.component/Contents/Resources/QuillaneCocoaUI.bundle/Contents/Resources/"
    "Temperaments.txt";

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(TemperamentList, ReadsTheShippedSourceAndItsUtf16BuildAlikeInFileOrder) {
    const TemperamentList source = TemperamentList::read(kSource);
    const TemperamentList built = TemperamentList::read(kBuilt);
    ASSERT_FALSE(source.entries().empty());
    EXPECT_EQ(source.entries(), built.entries());
    EXPECT_EQ(source.entries().front().name, "Pythagorean");
    EXPECT_EQ(source.entries().front().values[1], "1.0678710938"); // as written, not re-rounded
    EXPECT_EQ(source.entries().back().name, "Sorge");
    EXPECT_LE(source.entries().size(), TemperamentList::kMaxEntries);
    ASSERT_NE(source.find("werckmeister iii"), nullptr); // the menu's comparison ignores case
    EXPECT_EQ(source.find("werckmeister iii")->name, "Werckmeister III");
}

TEST(TemperamentList, WritesUtf16ThatReadsBackAndReplacesTheOldFileWhole) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quillane-list-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "Temperaments.txt").string();
    {
        std::ofstream(path)
            << "an older, longer file that must not show through at the end of the new one ....";
    }

    TemperamentList list;
    list.add(
        {"Werckmeister \"Septenarius\" \\ 1691",
         {"1.0", "1.0537634409", "1.1136363636", "1.1878787879", "1.2564102564", "1.3333333333",
          "1.4100719424", "1.4961832061", "1.5806451613", "1.6752136752", "1.7818181818", "1.8846153846"}});
    list.add({"Gr\u00F6\u00DFe Stadt \U0001D11E",
              {"0", "-3.910", "-3.910", "-1.955", "-5.865", "-1.955", "-3.910", "-1.955", "-3.910", "-5.865",
               "-1.955", "-3.910"}});
    list.write(path, "test file");

    const std::string bytes = bytesOf(path);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xFF\xFE/\0", 4)); // the mark, then "//" little-endian
    EXPECT_EQ(TemperamentList::read(path).entries(), list.entries());
    // Nothing but the file is left in the folder: the temporary file was renamed, not copied.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);

    // A folder that is gone: the write fails with the file's name, and nothing is left behind.
    std::filesystem::remove_all(folder);
    try {
        list.write(path, "test file");
        ADD_FAILURE() << "no error";
    } catch (const ScalaError& e) {
        EXPECT_NE(std::string(e.what()).find(path + ": cannot be written"), std::string::npos) << e.what();
    }
}

// Both byte orders; a surrogate pair is one letter, a lone surrogate U+FFFD (as the unit reads the file),
// never bytes that are no UTF-8.
TEST(TemperamentList, ReadsUtf16OfEitherByteOrderAndMendsALoneSurrogate) {
    const std::u16string text = u"{ \"G\U0001D11E\xD800x\" = (0,0,0,0,0,0,0,0,0,0,0,0); }";
    const std::string path =
        (std::filesystem::temp_directory_path() / ("quillane-utf16-" + std::to_string(getpid()) + ".txt"))
            .string();
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (const char16_t unit : text) {
            const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
            bytes += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
        }
        std::ofstream(path, std::ios::binary) << bytes;
        const TemperamentList list = TemperamentList::read(path);
        ASSERT_EQ(list.entries().size(), 1u);
        EXPECT_EQ(list.entries()[0].name, "G\U0001D11E\uFFFDx");
    }
    std::filesystem::remove(path);
}

TEST(TemperamentList, ReplacesAndRemovesByNameIgnoringCase) {
    TemperamentList list =
        TemperamentList::parse("{ A = (0,0,0,0,0,0,0,0,0,0,0,0); B = (0,1,1,1,1,1,1,1,1,1,1,1); }", "t.txt");
    list.replaceOrAdd({"a", {"0", "2", "2", "2", "2", "2", "2", "2", "2", "2", "2", "2"}});
    list.replaceOrAdd({"C", {"0", "3", "3", "3", "3", "3", "3", "3", "3", "3", "3", "3"}});
    ASSERT_EQ(list.entries().size(), 3u);
    EXPECT_EQ(list.entries()[0].name, "a");
    EXPECT_EQ(list.entries()[0].values[1], "2");
    EXPECT_TRUE(list.remove("b"));
    EXPECT_FALSE(list.remove("b"));
    EXPECT_EQ(list.entries().size(), 2u);
}

struct BadText {
    const char* label;
    const char* text;
    const char* expected;
};

void PrintTo(const BadText& c, std::ostream* os) {
    *os << c.label;
}

class TemperamentListFault : public testing::TestWithParam<BadText> {};

TEST_P(TemperamentListFault, IsNamedByLine) {
    const BadText& c = GetParam();
    std::string message = "(no error)";
    try {
        TemperamentList::parse(c.text, "T.txt");
    } catch (const ScalaError& e) {
        message = e.what();
    }
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
}

#define TWELVE "0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11"
const BadText kBadTexts[] = {
    {"NotADictionary", "(1, 2)", "T.txt line 1: the text does not start with '{'"},
    {"MissingSemicolon", "{\n  A = (" TWELVE ")\n  B = (" TWELVE ");\n}",
     "T.txt line 3: missing ';' after a dictionary entry"},
    {"ElevenNumbers", "{\n// eleven\nA = (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);\n}",
     "T.txt line 3: \"A\" has 11 numbers"},
    {"NotANumber", "{ A = (0, 1, 2, 3, 4, five, 6, 7, 8, 9, 10, 11); }",
     "T.txt line 1: \"five\" in \"A\" is not a number"},
    {"SameNameTwice", "{ \"Kellner\" = (" TWELVE ");\n kellner = (" TWELVE "); }",
     "T.txt line 2: a second temperament named \"kellner\""},
    {"Unclosed", "{\n A = (" TWELVE ");\n", "T.txt line 1: dictionary without its closing '}'"},
    // The view reads a comment left open as running to the end of the text: the dictionary is never closed.
    {"OpenComment", "{ /* never closed\n A = (" TWELVE "); }",
     "T.txt line 1: dictionary without its closing '}'"},
    {"TextAfter", "{ A = (" TWELVE "); }\nB",
     "T.txt line 2: unexpected character 'B' after the top-level object"},
    // What the view would refuse, the program refuses too: an unquoted name holds ASCII letters alone.
    {"NameTheViewCannotRead",
     "{ Gr\xC3\xB6\xC3\x9F"
     "e = (" TWELVE "); }",
     "T.txt line 1: missing '=' after a dictionary key"},
    {"Braceless", "A = (" TWELVE ");", "T.txt line 1: the text does not start with '{'"},
    {"NestedList", "{ A = (0, 1, 2, 3, 4, (5), 6, 7, 8, 9, 10, 11); }",
     "T.txt line 1: \"(...)\" in \"A\" is not a number"},
    {"NotUtf8", "{ \"Caf\xE9\" = (" TWELVE "); }", "T.txt: is not UTF-8 text"},
};
#undef TWELVE

INSTANTIATE_TEST_SUITE_P(Faults, TemperamentListFault, testing::ValuesIn(kBadTexts),
                         [](const auto& p) { return std::string(p.param.label); });

} // namespace
