// SPDX-License-Identifier: MIT
// Strings and file URLs: C-string conversion into short buffers, encodings, UTF-16 lengths, constant
// strings, and the normal form of paths. [test-thread]
#include "CFTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

namespace {

// Checks how CFString and CFURL convert text and paths. Two tables of cases, one of buffer sizes
// and encodings and one of paths, each feed a parameterised test, and a row's label becomes part
// of the test's name. The remaining tests build their objects step by step. Results are mostly
// turned back into UTF-8 with textOf and compared as plain strings.
struct GetCStringCase {
    const char* label;
    const char* text; // UTF-8
    // Must stay below 64, the size of the test's buffer, because the test also reads the byte at
    // this index.
    CFIndex bufferSize;
    CFStringEncoding encoding;
    bool expectedResult;
    const char* expectedBuffer; // what the buffer holds afterwards, NUL included
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failing case would show up as the raw bytes of the struct.
void PrintTo(const GetCStringCase& c, std::ostream* os) {
    *os << c.label;
}

class CFStringGetCStringTest : public testing::TestWithParam<GetCStringCase> {};

TEST_P(CFStringGetCStringTest, FillsTheBufferAndSaysWhetherAllFit) {
    const auto& c = GetParam();
    CFRef<CFStringRef> s = cfString(c.text);
    ASSERT_TRUE(s);
    char buffer[64];
    // The fill makes untouched bytes recognisable: with a size of 6 the call may write indexes 0
    // to 5, and index 6 must still hold 'X'.
    std::memset(buffer, 'X', sizeof buffer);
    EXPECT_EQ(CFStringGetCString(s.get(), buffer, c.bufferSize, c.encoding), c.expectedResult);
    EXPECT_STREQ(buffer, c.expectedBuffer);
    // Nothing is written past the buffer the caller gave.
    EXPECT_EQ(buffer[c.bufferSize], 'X');
}

// "Tuning" has six letters, so 7 bytes hold it with its NUL, 6 leave room for five letters and 1
// for the NUL alone. The failing rows expect a terminated string too: the characters before the
// first one that did not fit or has no form in the encoding, or nothing when the encoding is
// unknown.
const GetCStringCase kGetCString[] = {
    {"Fits", "Tuning", 7, kCFStringEncodingUTF8, true, "Tuning"},
    {"RoomForTheNul", "Tuning", 6, kCFStringEncodingUTF8, false, "Tunin"},
    {"OneByte", "Tuning", 1, kCFStringEncodingUTF8, false, ""},
    {"EmptyString", "", 1, kCFStringEncodingUTF8, true, ""},
    // "A♯" is 'A' then three bytes: a cut never leaves half a character behind.
    {"MultiByteFits", "A\xE2\x99\xAF", 5, kCFStringEncodingUTF8, true, "A\xE2\x99\xAF"},
    {"MultiByteCut", "A\xE2\x99\xAF", 4, kCFStringEncodingUTF8, false, "A"},
    {"AsciiOfAscii", "Tonic", 6, kCFStringEncodingASCII, true, "Tonic"},
    {"AsciiOfNonAscii", "A\xE2\x99\xAF", 16, kCFStringEncodingASCII, false, "A"},
    {"Latin1",
     "\xC2\xB1"
     "5",
     16, kCFStringEncodingISOLatin1, true,
     "\xB1"
     "5"},
    {"UnknownEncoding", "Tonic", 16, 0x0100 /* UTF-16 */, false, ""},
};

// GoogleTest builds test names from the labels, so each must be unique in its table and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Buffers, CFStringGetCStringTest, testing::ValuesIn(kGetCString),
                         [](const auto& p) { return std::string(p.param.label); });

TEST(CFString, RejectsBytesNotValidInTheirEncoding) {
    const std::pair<const char*, CFStringEncoding> invalid[] = {
        {"\xC3", kCFStringEncodingUTF8},             // a sequence cut short
        {"\xC0\xAF", kCFStringEncodingUTF8},         // an overlong form of '/'
        {"\xED\xA0\x80", kCFStringEncodingUTF8},     // a surrogate
        {"\xF4\x90\x80\x80", kCFStringEncodingUTF8}, // beyond U+10FFFF
        {"caf\xE9", kCFStringEncodingASCII},
    };
    for (auto [bytes, encoding] : invalid)
        EXPECT_EQ(CFStringCreateWithCString(nullptr, bytes, encoding), nullptr) << bytes;
    // The bytes that ASCII refused above are valid Latin-1: 0xE9 is one character there and comes
    // back as the two UTF-8 bytes C3 A9.
    CFRef<CFStringRef> latin(CFStringCreateWithCString(nullptr, "caf\xE9", kCFStringEncodingISOLatin1));
    EXPECT_EQ(textOf(latin.get()), "caf\xC3\xA9");
}

TEST(CFString, LengthCountsUtf16Units) {
    // Neither bytes nor characters are counted: the sharp sign takes three UTF-8 bytes but one
    // unit, while the last text is a single character of four bytes and two units.
    const std::pair<const char*, CFIndex> cases[] = {
        {"", 0}, {"A4", 2}, {"A\xE2\x99\xAF", 2}, {"\xF0\x9F\x8E\xB8", 2} /* outside the BMP: a pair */};
    for (auto [text, units] : cases)
        EXPECT_EQ(CFStringGetLength(cfString(text).get()), units) << text;
}

TEST(CFString, ConstantStringsAreSharedAndSurviveRelease) {
    CFStringRef a = CFSTR("QuillaneCocoaUI");
    CFStringRef b = CFSTR("QuillaneCocoaUI");
    EXPECT_EQ(a, b);
    // Nothing was retained here, so an ordinary object with a count of one would be gone after the
    // first release. The lines below still use it.
    CFRelease(a);
    CFRelease(a);
    EXPECT_EQ(textOf(CFSTR("QuillaneCocoaUI")), "QuillaneCocoaUI");
    // Equal to a made string of the same text, and a usable dictionary key for it.
    EXPECT_TRUE(CFEqual(a, cfString("QuillaneCocoaUI").get()));
    // A hash table finds the bucket by hash before it compares keys, so equal strings must hash
    // alike however they were made.
    EXPECT_EQ(CFHash(a), CFHash(cfString("QuillaneCocoaUI").get()));
}

TEST(CFString, MutableStringAppends) {
    // A maximum length of 0 means no limit.
    CFRef<CFMutableStringRef> s(CFStringCreateMutable(nullptr, 0));
    CFStringAppend(s.get(), CFSTR("A"));
    // The literal is in two pieces because a hex escape takes every hex digit that follows:
    // "\xAF4" would be read as one escape.
    CFStringAppendCString(s.get(),
                          "\xE2\x99\xAF"
                          "4",
                          kCFStringEncodingUTF8);
    EXPECT_EQ(textOf(s.get()), "A\xE2\x99\xAF"
                               "4");
    // Five bytes of UTF-8 but three units: 'A', the sharp sign and '4'.
    EXPECT_EQ(CFStringGetLength(s.get()), 3);
    EXPECT_TRUE(CFStringHasPrefix(s.get(), CFSTR("A\xE2\x99\xAF")));
    // Without the numeric option the characters are compared one by one. The strings first differ
    // at index 2, where '0' sorts before '1'.
    EXPECT_EQ(CFStringCompare(CFSTR("1.0"), CFSTR("1.10"), 0), kCFCompareLessThan);
    EXPECT_EQ(CFStringCompare(CFSTR("GarageBand"), CFSTR("garageband"), kCFCompareCaseInsensitive),
              kCFCompareEqualTo);
}

struct PathCase {
    const char* label;
    const char* given;
    // For a given path that does not start with '/', this is only the tail, and the test puts the
    // current directory in front of it.
    const char* expected; // empty: relative to the current directory
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.label;
}

class CFURLPath : public testing::TestWithParam<PathCase> {};

TEST_P(CFURLPath, KeepsOneNormalForm) {
    const auto& c = GetParam();
    CFRef<CFURLRef> url(CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(c.given), static_cast<CFIndex>(std::strlen(c.given)), true));
    ASSERT_TRUE(url);
    CFRef<CFStringRef> path(CFURLCopyFileSystemPath(url.get(), kCFURLPOSIXPathStyle));
    std::string expected = c.expected;
    if (c.given[0] != '/') {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        // With /work as the current directory, "bundles/x.bundle" must come back as
        // "/work/bundles/x.bundle". The slash between the two comes from the expected text.
        expected = std::string(cwd) + expected;
    }
    EXPECT_EQ(textOf(path.get()), expected);
}

// A slash at the end is dropped except for the root, where it is the whole path.
const PathCase kPaths[] = {
    {"Plain", "/a/b.component", "/a/b.component"},
    {"TrailingSlash", "/a/b.component/", "/a/b.component"},
    {"DoubledSlashesAndDots", "//a/./b.component//Contents", "/a/b.component/Contents"},
    {"Root", "/", "/"},
    {"Relative", "bundles/x.bundle", "/bundles/x.bundle"},
};

INSTANTIATE_TEST_SUITE_P(Paths, CFURLPath, testing::ValuesIn(kPaths),
                         [](const auto& p) { return std::string(p.param.label); });

TEST(CFURL, PartsOfAPath) {
    CFRef<CFURLRef> url(
        CFURLCreateWithFileSystemPath(nullptr, CFSTR("/x/QuillaneAU.component"), kCFURLPOSIXPathStyle, true));
    CFRef<CFURLRef> icon(CFURLCreateCopyAppendingPathComponent(
        nullptr, url.get(), CFSTR("Contents/Resources/QuillaneAU.icns"), false));
    CFRef<CFStringRef> last(CFURLCopyLastPathComponent(icon.get()));
    CFRef<CFStringRef> extension(CFURLCopyPathExtension(icon.get()));
    CFRef<CFURLRef> parent(CFURLCreateCopyDeletingLastPathComponent(nullptr, icon.get()));
    CFRef<CFStringRef> parentPath(CFURLCopyFileSystemPath(parent.get(), kCFURLPOSIXPathStyle));
    EXPECT_EQ(textOf(last.get()), "QuillaneAU.icns");
    EXPECT_EQ(textOf(extension.get()), "icns");
    EXPECT_EQ(textOf(parentPath.get()), "/x/QuillaneAU.component/Contents/Resources");
    // The answers follow the flag given when each URL was made: true for the component, false for
    // the icon.
    EXPECT_TRUE(CFURLHasDirectoryPath(url.get()));
    EXPECT_FALSE(CFURLHasDirectoryPath(icon.get()));
    // "Resources" has no dot, and a missing extension is reported as null, not as an empty string.
    EXPECT_EQ(CFURLCopyPathExtension(parent.get()), nullptr);

    // The file-system form needs room for the path and its NUL.
    const std::string full = "/x/QuillaneAU.component";
    // The path has 23 characters, so 24 bytes are enough and 23 are one short.
    UInt8 buffer[64];
    EXPECT_TRUE(
        CFURLGetFileSystemRepresentation(url.get(), true, buffer, static_cast<CFIndex>(full.size() + 1)));
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), full.c_str());
    EXPECT_FALSE(
        CFURLGetFileSystemRepresentation(url.get(), true, buffer, static_cast<CFIndex>(full.size())));
}

} // namespace
