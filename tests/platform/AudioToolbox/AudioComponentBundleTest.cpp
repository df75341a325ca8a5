// SPDX-License-Identifier: MIT
// Registering components from a bundle's Info.plist: both routes reach the bundle's own functions, and each
// way a bundle can be broken answers its status with exactly one line on stderr. [test-thread]
#include "AudioToolbox/AUNames.h"
#include "AudioToolbox/AudioToolbox.h"
#include "platform/CoreFoundation/BundleMaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace {

// The keys must already be whole lines with their newlines, as key() makes them, because the
// closing tag follows directly. FakeBundle puts the result into the AudioComponents array as its
// sole element, which is why the messages speak of AudioComponents[0].
std::string componentEntry(const std::string& keys) {
    return "\t\t<dict>\n" + keys + "\t\t</dict>\n";
}

// One key and its value share one line that ends in a newline; without() depends on this to remove
// both together. The value is pasted in unescaped, so it has to be valid XML text already.
std::string key(const std::string& k, const std::string& v) {
    return "\t\t\t<key>" + k + "</key><string>" + v + "</string>\n";
}

// Names both a factoryFunction and an entryFunction, so the same keys serve both routes and the
// register flag alone picks one. The broken cases are derived from this string, so it must stay
// defined above kBroken.
const std::string kGoodKeys =
    key("type", "aufx") + key("subtype", "Fake") + key("manufacturer", "QTbn") +
    key("name", "Quillane: Fake Bundle") + "\t\t\t<key>version</key><integer>131584</integer>\n" +
    key("factoryFunction", "FakeUnitFactory") + key("entryFunction", "FakeUnitEntry");

// A bundle with one AudioComponents entry holding the given keys and a link to the fake unit library.
struct FakeBundle {
    // With withLibrary false the plist still names Fake.so as its executable but no such file is
    // put in the bundle, which is the LibraryMissing case.
    explicit FakeBundle(const std::string& entryKeys, bool withLibrary = true) : maker("Fake.component") {
        // Shared by all FakeBundles of the process, so no two carry the same CFBundleIdentifier:
        // the first ends in fakeunit0, the next in fakeunit1.
        static std::atomic<int> next{0};
        maker.info("\t<key>CFBundleIdentifier</key><string>com.quillane.test.fakeunit" +
                   std::to_string(next++) +
                   "</string>\n\t<key>CFBundleExecutable</key><string>Fake.so</string>\n"
                   "\t<key>AudioComponents</key>\n\t<array>\n" +
                   componentEntry(entryKeys) + "\t</array>\n");
        if (withLibrary) maker.library("Fake.so", QUILLANE_FAKE_UNIT_LIBRARY);
    }
    // Creates the URL on the first call and answers the same one afterwards. The FakeBundle keeps
    // ownership, so callers must not release it or use it after the bundle is gone.
    CFURLRef url() {
        if (url_ == nullptr) {
            const std::string path = maker.path().string();
            url_ =
                CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                        static_cast<CFIndex>(path.size()), true);
        }
        return url_;
    }
    ~FakeBundle() {
        if (url_ != nullptr) CFRelease(url_);
    }
    BundleMaker maker;
    CFURLRef url_ = nullptr;
};

// The value tells which route opened the unit: 42 comes from the factory, 43 from the entry
// function. The checks are EXPECT and not ASSERT because ASSERT can't be used in a function that
// returns a value; value starts at 0 so a failed read still returns something defined.
AudioUnitParameterValue parameterThroughNewInstance(AudioComponent component) {
    AudioUnit unit = nullptr;
    EXPECT_EQ(AudioComponentInstanceNew(component, &unit), noErr);
    AudioUnitParameterValue value = 0;
    EXPECT_EQ(AudioUnitGetParameter(unit, 0, kAudioUnitScope_Global, 0, &value), noErr);
    EXPECT_EQ(AudioComponentInstanceDispose(unit), noErr);
    return value;
}

TEST(AudioToolboxBundle, RegistersTheEntryAndReachesTheFactory) {
    FakeBundle bundle(kGoodKeys);
    AudioComponent component = nullptr;
    ASSERT_EQ(AudioComponentRegisterBundle(bundle.url(), 0, &component), noErr);
    ASSERT_NE(component, nullptr);

    AudioComponentDescription desc{};
    ASSERT_EQ(AudioComponentGetDescription(component, &desc), noErr);
    EXPECT_EQ(desc.componentType, kAudioUnitType_Effect);
    EXPECT_EQ(desc.componentSubType, 0x46616B65u);      // 'Fake'
    EXPECT_EQ(desc.componentManufacturer, 0x5154626Eu); // 'QTbn'
    UInt32 version = 0;
    EXPECT_EQ(AudioComponentGetVersion(component, &version), noErr);
    // The plist holds 131584, which is 2 * 65536 + 2 * 256, so 0x00020200.
    EXPECT_EQ(version, 0x00020200u);
    CFStringRef name = nullptr;
    ASSERT_EQ(AudioComponentCopyName(component, &name), noErr);
    EXPECT_STREQ(CFStringGetCStringPtr(name, kCFStringEncodingUTF8), "Quillane: Fake Bundle");
    // A name obtained from a Copy call belongs to the caller and has to be released here.
    CFRelease(name);

    EXPECT_EQ(parameterThroughNewInstance(component), 42); // the factory's answer
    EXPECT_EQ(AudioComponentFindNext(nullptr, &desc), component);

    // The same bundle again answers the component it already registered.
    AudioComponent again = nullptr;
    EXPECT_EQ(AudioComponentRegisterBundle(bundle.url(), 0, &again), noErr);
    EXPECT_EQ(again, component);
}

TEST(AudioToolboxBundle, TheLegacyFlagOpensThroughTheEntryFunction) {
    FakeBundle bundle(kGoodKeys);
    AudioComponent component = nullptr;
    ASSERT_EQ(
        AudioComponentRegisterBundle(bundle.url(), kAudioComponentRegisterBundle_UseLegacyEntry, &component),
        noErr);
    EXPECT_EQ(parameterThroughNewInstance(component), 43); // the entry's answer
    // The helper has disposed of its own instance, so the version call needs a new one. The answer
    // 0x00010203 differs from the plist's 0x00020200, which shows that it comes from the entry
    // function and not from the registration.
    AudioUnit unit = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(component, &unit), noErr);
    EXPECT_EQ(CallComponentVersion(unit), 0x00010203);
    EXPECT_EQ(AudioComponentInstanceDispose(unit), noErr);
}

struct BrokenCase {
    const char* label;
    std::string keys;
    bool withLibrary;
    UInt32 flags;
    OSStatus expected;
    const char* message; // part of the one line on stderr
};

// GoogleTest finds this overload by the argument's type and prints the label when a case fails,
// instead of a dump of the struct's bytes.
void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << c.label;
}

// Copies the text line by line and leaves out the lines holding the given key. The text must end
// in a newline: otherwise find answers npos, npos + 1 wraps to 0, and the loop starts over without
// end.
std::string without(const std::string& keys, const std::string& k) {
    std::string out;
    std::size_t at = 0;
    while (at < keys.size()) {
        std::size_t end = keys.find('\n', at) + 1;
        std::string line = keys.substr(at, end - at);
        // Searching for the whole tag keeps similar keys apart: removing "type" leaves the
        // "subtype" line alone, since "<key>type</key>" doesn't occur in it.
        if (line.find("<key>" + k + "</key>") == std::string::npos) out += line;
        at = end;
    }
    return out;
}

class AudioToolboxBrokenBundle : public testing::TestWithParam<BrokenCase> {};

TEST_P(AudioToolboxBrokenBundle, AnswersItsStatusWithOneLine) {
    const auto& c = GetParam();
    FakeBundle bundle(c.keys, c.withLibrary);
    // A non-null start value, so that the null expected below proves the failed call wrote to the
    // pointer.
    AudioComponent component = reinterpret_cast<AudioComponent>(1);
    testing::internal::CaptureStderr();
    OSStatus status = AudioComponentRegisterBundle(bundle.url(), c.flags, &component);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.expected) << AUNames::status(status);
    EXPECT_EQ(component, nullptr);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// A wrong value is made by removing the good line and appending a new one, so the key doesn't
// occur twice. Several cases share kAudioUnitErr_InvalidFile, and there the message is what tells
// the causes apart.
const BrokenCase kBroken[] = {
    {"FactoryNotExported", without(kGoodKeys, "factoryFunction") + key("factoryFunction", "NoSuchFactory"),
     true, 0, unresolvedComponentDLLErr, "exports no function NoSuchFactory (its factoryFunction)"},
    {"NoFactoryKey", without(kGoodKeys, "factoryFunction"), true, 0, kAudioUnitErr_InvalidFile,
     "AudioComponents[0] names no \"factoryFunction\""},
    {"NoEntryKeyForTheLegacyRoute", without(kGoodKeys, "entryFunction"), true,
     kAudioComponentRegisterBundle_UseLegacyEntry, kAudioUnitErr_InvalidFile, "names no \"entryFunction\""},
    {"LibraryMissing", kGoodKeys, false, 0, unresolvedComponentDLLErr, "cannot load"},
    {"TypeNotFourCharacters", without(kGoodKeys, "type") + key("type", "effect"), true, 0,
     kAudioUnitErr_InvalidFile, "\"type\" is missing or not a 4-character code"},
    {"NoManufacturer", without(kGoodKeys, "manufacturer"), true, 0, kAudioUnitErr_InvalidFile,
     "\"manufacturer\""},
};

// The label becomes part of the test's name, so it must be unique in the table and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Bundles, AudioToolboxBrokenBundle, testing::ValuesIn(kBroken),
                         [](const auto& p) { return std::string(p.param.label); });

TEST(AudioToolboxBundle, MissingFoldersAndPlistsAnswerFileNotFound) {
    // This bundle gets no info() call and so has no plist, while noList gets a plist without the
    // AudioComponents key. The two have to answer different statuses.
    BundleMaker empty("Empty.component");
    BundleMaker noList("NoList.component");
    noList.info("\t<key>CFBundleIdentifier</key><string>com.quillane.test.nolist</string>\n");
    const std::pair<std::string, std::pair<OSStatus, const char*>> cases[] = {
        {empty.path().string() + "/Missing.component", {kAudio_FileNotFoundError, "no bundle folder at"}},
        {empty.path().string(), {kAudio_FileNotFoundError, "has no Contents/Info.plist"}},
        {noList.path().string(), {kAudioUnitErr_InvalidFile, "has no AudioComponents entries"}},
    };
    for (const auto& [path, expected] : cases) {
        CFURLRef url = CFURLCreateFromFileSystemRepresentation(
            nullptr, reinterpret_cast<const UInt8*>(path.data()), static_cast<CFIndex>(path.size()), true);
        testing::internal::CaptureStderr();
        // The null third argument shows that a caller who doesn't want the component still gets
        // the status.
        EXPECT_EQ(AudioComponentRegisterBundle(url, 0, nullptr), expected.first) << path;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(expected.second), std::string::npos) << err;
        CFRelease(url);
    }
    // Captured just to keep possible output out of the test log; for a null URL the status alone
    // is checked.
    testing::internal::CaptureStderr();
    EXPECT_EQ(AudioComponentRegisterBundle(nullptr, 0, nullptr), kAudio_ParamError);
    testing::internal::GetCapturedStderr();
}

} // namespace
