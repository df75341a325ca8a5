// SPDX-License-Identifier: MIT
// XML property lists: every kind written and read back, Apple's own layout read, the written layout, and
// malformed input answered with an error that names the line. [test-thread]
#include "CFTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// Builds property lists out of CoreFoundation objects, sends them through the XML writer and
// reader, and checks the resulting objects, the written text or the error message. Everything
// passes through two helpers, write and parse, which turn an object into text and back and hand
// errors over as plain strings. One table of values goes through both in turn; a second table of
// broken documents goes through parse alone. The small factories return owning references, so
// their results can be put straight into a collection, which takes its own reference before the
// temporary is released.
CFRef<CFNumberRef> number(SInt64 v) {
    return CFRef<CFNumberRef>(CFNumberCreate(nullptr, kCFNumberSInt64Type, &v));
}
// The choice between this and number decides the element that is written: number(0) becomes an
// integer element, real(0.25) a real element.
CFRef<CFNumberRef> real(Float64 v) {
    return CFRef<CFNumberRef>(CFNumberCreate(nullptr, kCFNumberFloat64Type, &v));
}

// The type callbacks make the dictionary retain keys and values and compare keys by value, which
// the tests rely on when they pass temporaries and look entries up with fresh CFSTR keys.
CFRef<CFMutableDictionaryRef> dictionary() {
    return CFRef<CFMutableDictionaryRef>(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                   &kCFTypeDictionaryValueCallBacks));
}

// Returns an owning reference, or an empty one on failure. The error string, when asked for, is
// overwritten by each call and becomes empty when no error was reported, so one variable can serve
// several calls.
CFRef<CFPropertyListRef> parse(const std::string& text, std::string* error = nullptr) {
    CFRef<CFDataRef> data = cfData(text);
    CFErrorRef err = nullptr;
    CFPropertyListFormat format{};
    CFPropertyListRef plist = CFPropertyListCreateWithData(nullptr, data.get(), 0, &format, &err);
    // The description is copied out before the error object is released; the caller of the create
    // function owns that object and has to let it go on both paths.
    if (error != nullptr) *error = err != nullptr ? errorText(err) : "";
    if (err != nullptr) CFRelease(err);
    // The detected format is checked just for a successful parse, since a rejected document need
    // not have one.
    if (plist != nullptr) {
        EXPECT_EQ(format, kCFPropertyListXMLFormat_v1_0);
    }
    return CFRef<CFPropertyListRef>(plist);
}

// Mirror image of parse. A written document has at least its XML header, so an empty result can
// stand for failure; callers test for it and take the reason from error.
std::string write(CFPropertyListRef plist, std::string* error = nullptr) {
    CFErrorRef err = nullptr;
    CFRef<CFDataRef> data(CFPropertyListCreateData(nullptr, plist, kCFPropertyListXMLFormat_v1_0, 0, &err));
    if (error != nullptr) *error = err != nullptr ? errorText(err) : "";
    if (err != nullptr) CFRelease(err);
    return data ? bytesOf(data.get()) : std::string();
}

// The object comes from a function and not from a stored reference, so it is created when its test
// runs and not while the table is initialised. The function hands over one reference, which the
// test's CFRef releases.
struct RoundTripCase {
    const char* label;
    std::function<CFPropertyListRef()> make; // +1
};

void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.label;
}

class CFPropertyListRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Compares objects and not text, because the same value may be written in more than one way. The
// intermediate text is printed on failure, since it shows whether the writer or the reader lost
// something.
TEST_P(CFPropertyListRoundTrip, ReadsBackWhatItWrote) {
    CFRef<CFPropertyListRef> original(GetParam().make());
    ASSERT_TRUE(original);
    std::string error;
    std::string text = write(original.get(), &error);
    ASSERT_FALSE(text.empty()) << error;
    CFRef<CFPropertyListRef> back = parse(text, &error);
    ASSERT_TRUE(back) << error << "\n" << text;
    EXPECT_TRUE(CFEqual(original.get(), back.get())) << text;
}

const RoundTripCase kRoundTrips[] = {
    {"String", [] { return CFStringCreateWithCString(nullptr, "Reference Pitch", kCFStringEncodingUTF8); }},
    {"EmptyString", [] { return CFStringCreateWithCString(nullptr, "", kCFStringEncodingUTF8); }},
    {"OnlyWhiteSpace",
     [] {
         CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
         // White space between elements is layout, but inside a string it is content and must
         // survive. The last text also holds a carriage return: an XML reader turns a literal CR
         // LF into a single LF, so the writer cannot emit it as it stands.
         for (const char* text : {" ", "\n\t\t", " \r\n "}) {
             CFRef<CFStringRef> s = cfString(text);
             CFArrayAppendValue(a, s.get());
         }
         return a;
     }},
    {"MarkupAndLineEnds",
     [] {
         // Gathers what XML treats specially: markup characters, both kinds of quotes, the CDATA
         // end mark, which may not appear bare in text, a CR LF pair, a tab and trailing spaces.
         return CFStringCreateWithCString(nullptr, "a<b>&c \"q\" 'x' ]]>\r\n\ttab  ", kCFStringEncodingUTF8);
     }},
    {"Unicode",
     [] { return CFStringCreateWithCString(nullptr, "A♯4 ±5 \xF0\x9F\x8E\xB8", kCFStringEncodingUTF8); }},
    {"IntegerZero",
     [] {
         SInt64 zero = 0;
         return CFNumberCreate(nullptr, kCFNumberSInt64Type, &zero);
     }},
    {"IntegerExtremes",
     [] {
         CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
         // The smallest SInt64 has a magnitude one above the largest, so a reader that parses the
         // digits first and negates afterwards would overflow on it.
         for (SInt64 v : {std::numeric_limits<SInt64>::min(), SInt64{-1}, SInt64{0x61756678},
                          std::numeric_limits<SInt64>::max()})
             CFArrayAppendValue(a, number(v).get());
         return a;
     }},
    {"Reals",
     [] {
         CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
         // Finite values need enough digits in the text to restore the same double, down to the
         // smallest denormal. Infinities and NaN have no ordinary digits and need words of their
         // own; the NaN passes because CFEqual takes two NaNs as equal.
         for (Float64 v :
              {0.1, -2.5e-300, 1e300, 440.0, -0.0, std::numeric_limits<Float64>::infinity(),
               -std::numeric_limits<Float64>::infinity(), std::numeric_limits<Float64>::quiet_NaN(),
               std::numeric_limits<Float64>::denorm_min()})
             CFArrayAppendValue(a, real(v).get());
         Float32 f = 499.9f; // a Float32 comes back as the same value, stored as Float64
         CFRef<CFNumberRef> single(CFNumberCreate(nullptr, kCFNumberFloat32Type, &f));
         CFArrayAppendValue(a, single.get());
         return a;
     }},
    {"Booleans",
     [] {
         const void* values[] = {kCFBooleanTrue, kCFBooleanFalse};
         return CFArrayCreate(nullptr, values, 2, &kCFTypeArrayCallBacks);
     }},
    {"Data",
     [] {
         CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
         std::string bytes;
         // 37 is odd, so its multiples do not repeat modulo 256 before i reaches 256: the 200
         // bytes are all different, and a lost or swapped byte shows.
         for (int i = 0; i < 200; ++i)
             bytes += static_cast<char>(i * 37);
         // The lengths cover each base64 ending: 1 byte needs two padding signs, 2 bytes need one
         // and 3 bytes none. 200 is 66 groups of three and 2 bytes over, so the long block ends
         // with padding as well.
         for (std::size_t n : {0, 1, 2, 3, 200})
             CFArrayAppendValue(a, cfData(bytes.substr(0, n)).get());
         return a;
     }},
    {"EmptyContainers",
     [] {
         // The inner containers sit in owning references because the outer array retains them; the
         // outer one stays raw because it is returned with its reference.
         CFRef<CFMutableArrayRef> inner(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
         auto d = dictionary();
         CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
         CFArrayAppendValue(a, inner.get());
         CFArrayAppendValue(a, d.get());
         return a;
     }},
    {"NestedDictionaries",
     [] {
         auto root = dictionary();
         auto component = dictionary();
         CFDictionarySetValue(component.get(), CFSTR("type"), CFSTR("aufx"));
         CFDictionarySetValue(component.get(), CFSTR("version"), number(0x00020200).get());
         CFRef<CFMutableArrayRef> list(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
         CFArrayAppendValue(list.get(), component.get());
         CFDictionarySetValue(root.get(), CFSTR("AudioComponents"), list.get());
         // Keys are text too, so their markup characters need the same escaping as those of string
         // values.
         CFDictionarySetValue(root.get(), CFSTR("a & <b>"), kCFBooleanTrue);
         CFDictionarySetValue(root.get(), CFSTR(""), CFSTR("empty key"));
         // root gives up its reference when the lambda returns, so the extra retain is what the
         // caller receives. Without it the returned pointer would dangle.
         return static_cast<CFPropertyListRef>(CFRetain(root.get()));
     }},
};

INSTANTIATE_TEST_SUITE_P(Kinds, CFPropertyListRoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const auto& p) { return std::string(p.param.label); });

TEST(CFPropertyList, ReadsApplesLayout) {
    // Comments, the document type, entities, character references, CDATA, hex integers, exponents and
    // base64 spread over indented lines, as Apple's tools and hand-edited Info.plists have them.
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<!-- written by hand -->
<plist version="1.0">
<dict>
	<key>CFBundleIdentifier</key>
	<string>com.example.unit</string>
	<key>escaped</key>
	<string>&lt;&amp;&gt;&#65;&#x42;<![CDATA[<raw>]]></string>
	<key>hex</key>
	<integer> 0x7F </integer>
	<key>negative</key>
	<integer>-12</integer>
	<key>exponent</key>
	<real>4.4E2</real>
	<key>infinite</key>
	<real>-infinity</real>
	<key>blob</key>
	<data>
	AAEC
	AwQ=
	</data>
	<key>yes</key>
	<true/>
	<key>nothing</key>
	<array></array>
</dict>
</plist>
)";
    std::string error;
    CFRef<CFPropertyListRef> plist = parse(text, &error);
    ASSERT_TRUE(plist) << error;
    // A borrowed view: plist keeps ownership and must outlive it. The cast checks nothing, which
    // is why the type ID is asserted before the dictionary is used.
    auto dict = static_cast<CFDictionaryRef>(plist.get());
    ASSERT_EQ(CFGetTypeID(dict), CFDictionaryGetTypeID());
    EXPECT_EQ(CFDictionaryGetCount(dict), 9);
    EXPECT_EQ(textOf(static_cast<CFStringRef>(CFDictionaryGetValue(dict, CFSTR("CFBundleIdentifier")))),
              "com.example.unit");
    // The named references give the first three characters, decimal 65 is A and hexadecimal 42 is
    // B. The CDATA section is joined on as literal text, so its angle brackets do not start an
    // element.
    EXPECT_EQ(textOf(static_cast<CFStringRef>(CFDictionaryGetValue(dict, CFSTR("escaped")))), "<&>AB<raw>");
    SInt64 i = 0;
    ASSERT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(dict, CFSTR("hex"))),
                                 kCFNumberSInt64Type, &i));
    // 0x7F is 7 * 16 + 15 = 127; the spaces around the digits in the document must be skipped.
    EXPECT_EQ(i, 127);
    ASSERT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(dict, CFSTR("negative"))),
                                 kCFNumberSInt64Type, &i));
    EXPECT_EQ(i, -12);
    Float64 d = 0;
    ASSERT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(dict, CFSTR("exponent"))),
                                 kCFNumberFloat64Type, &d));
    EXPECT_EQ(d, 440.0);
    ASSERT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(dict, CFSTR("infinite"))),
                                 kCFNumberFloat64Type, &d));
    EXPECT_EQ(d, -std::numeric_limits<Float64>::infinity());
    // The first line of base64 decodes to the bytes 0, 1, 2 and the second to 3, 4, with tabs and
    // line breaks ignored. The expected string needs its explicit length of 5, because it begins
    // with a zero byte that would otherwise end it.
    EXPECT_EQ(bytesOf(static_cast<CFDataRef>(CFDictionaryGetValue(dict, CFSTR("blob")))),
              std::string("\0\1\2\3\4", 5));
    EXPECT_EQ(CFDictionaryGetValue(dict, CFSTR("yes")), kCFBooleanTrue);
    EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(CFDictionaryGetValue(dict, CFSTR("nothing")))), 0);
}

// The keys go in as version, data, name, cpu-load and must come out in alphabetical order. The
// whole document is compared, so a change to the indentation, the header or the final line break
// fails here.
TEST(CFPropertyList, WritesApplesLayoutWithSortedKeys) {
    auto root = dictionary();
    CFDictionarySetValue(root.get(), CFSTR("version"), number(0).get());
    // Four bytes are one group of three and one byte over, which gives six letters and two padding
    // signs. The length is passed because the literal consists of zero bytes.
    CFDictionarySetValue(root.get(), CFSTR("data"), cfData(std::string("\0\0\0\0", 4)).get());
    CFDictionarySetValue(root.get(), CFSTR("name"), CFSTR("Untitled"));
    CFDictionarySetValue(root.get(), CFSTR("cpu-load"), real(0.25).get());
    EXPECT_EQ(write(root.get()), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                 "<plist version=\"1.0\">\n"
                                 "<dict>\n"
                                 "\t<key>cpu-load</key>\n"
                                 "\t<real>0.25</real>\n"
                                 "\t<key>data</key>\n"
                                 "\t<data>\n"
                                 "\tAAAAAA==\n"
                                 "\t</data>\n"
                                 "\t<key>name</key>\n"
                                 "\t<string>Untitled</string>\n"
                                 "\t<key>version</key>\n"
                                 "\t<integer>0</integer>\n"
                                 "</dict>\n"
                                 "</plist>\n");
}

// The text is a std::string so that a document may contain zero bytes, as the binary case does
// with its explicit length of 10.
struct MalformedCase {
    const char* label;
    std::string text;
    const char* expected; // a part of the error description, which always names the line
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.label;
}

class CFPropertyListMalformed : public testing::TestWithParam<MalformedCase> {};

// A refusal has two halves: no object is returned, and the description contains the expected part.
// Matching a part leaves the rest of the wording free to change.
TEST_P(CFPropertyListMalformed, AnswersNullAndNamesTheLine) {
    std::string error;
    CFRef<CFPropertyListRef> plist = parse(GetParam().text, &error);
    EXPECT_FALSE(plist);
    EXPECT_NE(error.find(GetParam().expected), std::string::npos) << error;
}

const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";

// Each opened element is closed again, so the tags match and the depth is what the reader has to
// object to. The table asks for 300 levels against a limit of 256.
std::string deeplyNested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<array>";
    for (int i = 0; i < depth; ++i)
        s += "</array>";
    return s;
}

// Each entity ten of the one before: a short document that would expand to ten gigabytes of text.
std::string entityBomb(bool inAttribute) {
    std::string s = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n<!ENTITY e0 \"lollollollol\">\n";
    for (int i = 1; i <= 9; ++i) {
        s += "<!ENTITY e" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            s += "&e" + std::to_string(i - 1) + ";";
        s += "\">\n";
    }
    s += "]>\n"; // line 13
    // Text and attribute values are two places where a reference is expanded, and the size limit
    // must hold in both.
    return s + (inAttribute ? "<plist version=\"&e9;\"><true/></plist>\n"
                            : "<plist><string>&e9;</string></plist>\n");
}

// Elements beyond what any real property list holds.
std::string manyElements(std::size_t count) {
    std::string s = "<array>";
    for (std::size_t i = 0; i < count; ++i)
        s += "<true/>";
    return s + "</array>";
}

const std::string kAppleDoctype = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                  "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

const MalformedCase kMalformed[] = {
    {"Empty", "", "line 1: there is no property list in the data"},
    {"OnlyWhiteSpace", "  \n\n", "no property list"},
    {"UnclosedDictionary", kHead + "<dict>\n<key>a</key>\n<string>b</string>\n", "line 6"},
    {"KeyWithoutValue", kHead + "<dict>\n<key>a</key>\n</dict>\n</plist>\n",
     "line 4: <key>a</key> has no value"},
    {"ValueWithoutKey", kHead + "<dict>\n<string>b</string>\n</dict>\n</plist>\n",
     "line 4: <dict> holds <string>"},
    {"KeyOutsideDictionary", kHead + "<array>\n<key>a</key>\n</array>\n</plist>\n", "line 4: <key> outside"},
    {"UnknownElement", kHead + "<dict>\n<key>a</key>\n<float>1</float>\n</dict>\n</plist>\n",
     "line 5: unknown element <float>"},
    {"BadInteger", kHead + "<integer>12x</integer>\n</plist>\n", "line 3: <integer> holds \"12x\""},
    {"EmptyInteger", kHead + "<integer></integer>\n</plist>\n", "<integer> holds \"\""},
    {"IntegerTooLarge", kHead + "<integer>9223372036854775808</integer>\n</plist>\n",
     "out of the 64-bit range"},
    {"BadReal", kHead + "<real>4,5</real>\n</plist>\n", "line 3: <real> holds \"4,5\""},
    {"BadBase64", kHead + "<data>AA*A</data>\n</plist>\n", "line 3: <data> is not base64"},
    {"TextInBoolean", kHead + "<true>yes</true>\n</plist>\n", "<true/> must be empty"},
    {"ElementInString", kHead + "<string>a<b/></string>\n</plist>\n", "line 3"},
    {"MismatchedTags", kHead + "<array>\n</dict>\n</plist>\n", "line 4"},
    {"TextAtTopLevel", kHead + "hello\n</plist>\n", "line 3: unexpected text \"hello\""},
    {"TextAmongValues",
     kHead + "<array>\n  <true/>\n\n  stray words that run on for a while\n</array>\n</plist>\n",
     "line 6: unexpected text \"stray words that run\""},
    {"TwoObjects", kHead + "<true/>\n<false/>\n</plist>\n", "line 4: the <plist> holds more than one object"},
    {"EmptyPlist", kHead + "</plist>\n", "the <plist> is empty"},
    {"Date", kHead + "<date>2024-01-01T00:00:00Z</date>\n</plist>\n", "<date> values are not supported"},
    {"NotXml", "{ a = b; }", "line 1"},
    {"Binary", std::string("bplist00\0\1", 10), "binary property lists are not supported"},
    {"NestedTooDeep", deeplyNested(300), "nested more than 256 levels deep"},
    {"UndefinedEntity", kHead + "<string>&nbsp;</string>\n</plist>\n", "line 3"},
    // With an external document type, which is never read, an unknown entity would otherwise vanish.
    {"EntityOfTheExternalDoctype", kAppleDoctype + "<plist>\n<string>&nbsp;</string>\n</plist>\n",
     "line 4: the entity &nbsp; is not declared"},
    // Nothing outside the data is read: no file, no address, no parameter entity.
    {"ExternalEntity",
     "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n<!ENTITY secret SYSTEM \"file:///etc/passwd\">\n]>\n"
     "<plist><string>&secret;</string></plist>\n",
     "line 3: the document type declares the external entity \"secret\""},
    {"ParameterEntity",
     "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n<!ENTITY % remote SYSTEM \"http://127.0.0.1:9/x.dtd\">\n"
     "%remote;\n]>\n<plist><true/></plist>\n",
     "line 3: the document type declares the parameter entity \"remote\""},
    {"EntityBombInText", entityBomb(false), "line 14: the entities expand to too much text"},
    {"EntityBombInAttribute", entityBomb(true), "line 14: the entities expand to too much text"},
    {"TooManyElements", manyElements(std::size_t{1} << 20), "line 1: more than 1048576 elements"},
};

INSTANTIATE_TEST_SUITE_P(Inputs, CFPropertyListMalformed, testing::ValuesIn(kMalformed),
                         [](const auto& p) { return std::string(p.param.label); });

// The counterpart to the expansion limits: small entities declared inside the document must still
// work, so refusing all declarations would be no way to meet those limits. The entity full itself
// refers to name, so expansion has to continue within a replacement; the second string puts a
// declared entity next to a predefined one.
TEST(CFPropertyList, ExpandsTheEntitiesItDeclares) {
    const std::string text =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n<!ENTITY name \"Quillane\">\n"
        "<!ENTITY full \"&name; Tuner\">\n]>\n"
        "<plist><array><string>&full;</string><string>&name;&amp;</string></array></plist>\n";
    std::string error;
    CFRef<CFPropertyListRef> plist = parse(text, &error);
    ASSERT_TRUE(plist) << error;
    auto array = static_cast<CFArrayRef>(plist.get());
    // Asserted before the elements are fetched, as the lines below cast what they get without
    // checking it.
    ASSERT_EQ(CFArrayGetCount(array), 2);
    EXPECT_EQ(textOf(static_cast<CFStringRef>(CFArrayGetValueAtIndex(array, 0))), "Quillane Tuner");
    EXPECT_EQ(textOf(static_cast<CFStringRef>(CFArrayGetValueAtIndex(array, 1))), "Quillane&");
}

TEST(CFPropertyList, RefusesToWriteWhatXmlCannotCarry) {
    // The dictionary itself accepts any CoreFoundation object as a key, so the refusal has to come
    // from the writer.
    auto nonStringKey = dictionary();
    CFDictionarySetValue(nonStringKey.get(), number(1).get(), CFSTR("one"));
    CFRef<CFURLRef> url(CFURLCreateWithFileSystemPath(nullptr, CFSTR("/tmp"), kCFURLPOSIXPathStyle, true));
    // \a is character 7, which XML 1.0 does not allow even as a character reference, so no
    // escaping could save it.
    CFRef<CFStringRef> control = cfString("bell \a");
    // The table borrows its pointers; the references above must stay alive until the loop ends.
    const std::pair<CFPropertyListRef, const char*> cases[] = {
        {nonStringKey.get(), "a dictionary key is not a string"},
        {url.get(), "\"/tmp\" is not a property-list object"},
        {control.get(), "control character 7"},
        {nullptr, "a value is null"},
    };
    for (auto [plist, expected] : cases) {
        std::string error;
        // No partial document may come back together with the error, so the text has to be empty.
        EXPECT_EQ(write(plist, &error), "");
        EXPECT_NE(error.find(expected), std::string::npos) << error;
    }
}

} // namespace
