// SPDX-License-Identifier: MIT
// Bundles: one object per folder, lookups by identifier and by resource, the information dictionary,
// loading the library and finding functions, and the main bundle's two overrides. [test-thread]
#include "CFTestSupport.h"
#include "platform/CoreFoundation/BundleMaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <unistd.h>

namespace {

// Identifiers are process-wide: every bundle of these tests gets its own.
std::string freshIdentifier() {
    // Static and atomic, so the number goes on rising for the whole process: the first call gives
    // bundle0, the next bundle1.
    static std::atomic<int> next{0};
    return "com.quillane.test.bundle" + std::to_string(next++);
}

// Pass false for directory when the path names a plain file. The bytes go in with their length, so
// no terminator is needed, and the returned CFRef owns the new URL.
CFRef<CFURLRef> urlOf(const std::filesystem::path& path, bool directory = true) {
    const std::string s = path.string();
    return CFRef<CFURLRef>(CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(s.data()), static_cast<CFIndex>(s.size()), directory));
}

std::string pathOf(CFURLRef url) {
    CFRef<CFStringRef> path(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle));
    // A URL without a path yields a marker text, so a comparison fails with something readable
    // instead of reading through a null string.
    return path ? textOf(path.get()) : "<null>";
}

// A unit-like bundle whose library is this stand-in itself, so that its functions can be found by name.
class CFBundleFixture : public testing::Test {
  protected:
    // Runs once per suite, not once per test, so the tests of a suite share one bundle and must
    // undo whatever they change on it. A suite derived from this class runs it again and gets a
    // new folder and a new identifier.
    static void SetUpTestSuite() {
        identifier_ = freshIdentifier();
        maker_.emplace("Tuner.component");
        maker_
            ->info(plistKey("CFBundleIdentifier", identifier_) + plistKey("CFBundleExecutable", "Tuner.so") +
                   plistKey("CFBundleVersion", "2.2.0"))
            .library("Tuner.so", QUILLANE_CF_LIBRARY)
            .file("Contents/Resources/QuillaneAU.icns", "icon")
            .folder("Contents/Resources/QuillaneCocoaUI.bundle/Contents")
            .file("Contents/Resources/Temperaments.txt", "()")
            .file("Contents/Resources/Views/Panel.nib")
            .file("Contents/Resources/en.lproj/Local.txt");
        // Made last, because CFBundleCreate reads Info.plist while it runs; a plist written
        // afterwards would come too late.
        bundle_ = CFBundleCreate(nullptr, urlOf(maker_->path()).get());
    }
    // Gives back the reference taken in set-up, then deletes the folder by destroying its maker.
    static void TearDownTestSuite() {
        CFRelease(bundle_);
        maker_.reset();
    }

    // Looks a resource up and returns its path in a form the tests can compare. A null argument is
    // handed on as a null string reference, meaning not given, which differs from an empty string.
    static std::string resource(const char* name, const char* type, const char* subDir) {
        CFRef<CFStringRef> n(name ? CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8)
                                  : nullptr);
        CFRef<CFStringRef> t(type ? CFStringCreateWithCString(nullptr, type, kCFStringEncodingUTF8)
                                  : nullptr);
        CFRef<CFStringRef> s(subDir ? CFStringCreateWithCString(nullptr, subDir, kCFStringEncodingUTF8)
                                    : nullptr);
        CFRef<CFURLRef> url(CFBundleCopyResourceURL(bundle_, n.get(), t.get(), s.get()));
        // No such resource becomes the empty string, matching the empty expectations in the case
        // table.
        if (!url) return "";
        std::string full = pathOf(url.get());
        std::string base = maker_->path().string() + "/";
        // A path inside the bundle loses the folder prefix, so
        // <folder>/Contents/Resources/Local.txt becomes Contents/Resources/Local.txt. A path
        // elsewhere, as an override gives, comes back whole, so the two can be told apart.
        return full.rfind(base, 0) == 0 ? full.substr(base.size()) : full;
    }

    static inline std::string identifier_;
    // Optional because a BundleMaker needs a name to be built and cannot be copied; emplace and
    // reset tie its folder to the life of the suite.
    static inline std::optional<BundleMaker> maker_;
    // Holds one owned reference, released in TearDownTestSuite.
    static inline CFBundleRef bundle_ = nullptr;
};

TEST_F(CFBundleFixture, IsFoundByIdentifierAndIsOneObjectPerFolder) {
    ASSERT_NE(bundle_, nullptr);
    CFRef<CFStringRef> id = cfString(identifier_);
    // The lookup follows the Get rule and hands out no reference, so its result must not be
    // released or put in a CFRef.
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(id.get()), bundle_);
    EXPECT_EQ(textOf(CFBundleGetIdentifier(bundle_)), identifier_);

    // Another spelling of the same folder gives the same object, counted once more.
    CFIndex before = CFGetRetainCount(bundle_);
    CFBundleRef again = CFBundleCreate(nullptr, urlOf(maker_->path().string() + "/./").get());
    EXPECT_EQ(again, bundle_);
    EXPECT_EQ(CFGetRetainCount(bundle_), before + 1);
    // Balances the extra reference, leaving the count as the other tests of the suite expect it.
    CFRelease(again);

    // Neither an unknown identifier nor a missing folder makes a bundle; both answer null.
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("com.quillane.test.never-made")), nullptr);
    EXPECT_EQ(CFBundleCreate(nullptr, urlOf(maker_->path() / "missing.component").get()), nullptr);
    EXPECT_EQ(
        textOf(static_cast<CFStringRef>(CFBundleGetValueForInfoDictionaryKey(bundle_, kCFBundleVersionKey))),
        "2.2.0");
    CFRef<CFURLRef> where(CFBundleCopyBundleURL(bundle_));
    EXPECT_EQ(pathOf(where.get()), maker_->path().string());
}

// One lookup and its answer. A null name, type or subDir means that argument is not passed.
struct ResourceCase {
    const char* label;
    const char* name;
    const char* type;
    const char* subDir;
    const char* expected; // relative to the bundle; empty when there is no such resource
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ResourceCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const ResourceCase& c, std::ostream* os) {
    *os << c.label;
}

// Takes the shared bundle from the fixture and adds only the parameter, since the fixture already
// derives from testing::Test.
class CFBundleResource : public CFBundleFixture, public testing::WithParamInterface<ResourceCase> {};

TEST_P(CFBundleResource, IsLookedUpInResources) {
    const auto& c = GetParam();
    EXPECT_EQ(resource(c.name, c.type, c.subDir), c.expected);
}

// The type may be part of the name or carry its own dot, and a file in a language folder is found
// without naming that folder. The last row points at Contents/Info.plist, which does exist, so its
// empty answer shows that a name cannot climb out of Resources.
const ResourceCase kResources[] = {
    {"Icon", "QuillaneAU", "icns", nullptr, "Contents/Resources/QuillaneAU.icns"},
    {"NestedBundle", "QuillaneCocoaUI", "bundle", nullptr, "Contents/Resources/QuillaneCocoaUI.bundle"},
    {"NameHoldsType", "Temperaments.txt", nullptr, nullptr, "Contents/Resources/Temperaments.txt"},
    {"TypeWithDot", "Temperaments", ".txt", nullptr, "Contents/Resources/Temperaments.txt"},
    {"SubFolder", "Panel", "nib", "Views", "Contents/Resources/Views/Panel.nib"},
    {"Localized", "Local", "txt", nullptr, "Contents/Resources/en.lproj/Local.txt"},
    {"WrongType", "QuillaneAU", "png", nullptr, ""},
    {"Missing", "QuillaneCocoaUI", "icns", nullptr, ""},
    {"WrongSubFolder", "Panel", "nib", "Other", ""},
    {"NoName", nullptr, "icns", nullptr, ""},
    {"PathInName", "../Info", "plist", nullptr, ""},
};

// The labels become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Lookups, CFBundleResource, testing::ValuesIn(kResources),
                         [](const auto& p) { return std::string(p.param.label); });

TEST_F(CFBundleFixture, AnOverrideFolderReplacesTheOneResourceItIsSetFor) {
    BundleMaker user("Overrides");
    user.file("Temperaments.txt", "{}").file("QuillaneAU.icns").file("Views/Panel.nib").file("Local.txt");
    // A directory with a file's name, for the check that an override must lead to a file.
    std::filesystem::create_directory(user.path() / "Folder.txt");
    CFRef<CFStringRef> id = cfString(identifier_);
    const CFRef<CFURLRef> folder = urlOf(user.path());
    // An override is keyed by bundle identifier and full file name, and its value is the folder
    // that holds the file, not the file itself.
    CFBundleSetResourceOverrideURL(id.get(), CFSTR("Temperaments.txt"), folder.get());
    CFBundleSetResourceOverrideURL(id.get(), CFSTR("Folder.txt"), folder.get());
    const std::string userFolder = user.path().string();
    // The override applies whether the type is given apart or inside the name. The expected path
    // is absolute because the file lies outside the bundle.
    EXPECT_EQ(resource("Temperaments", "txt", nullptr), userFolder + "/Temperaments.txt");
    EXPECT_EQ(resource("Temperaments.txt", nullptr, nullptr), userFolder + "/Temperaments.txt");
    // Whatever else the folder holds, the bundle's own resources are the bundle's; a folder of the name is
    // no file to read.
    EXPECT_EQ(resource("QuillaneAU", "icns", nullptr), "Contents/Resources/QuillaneAU.icns");
    EXPECT_EQ(resource("Panel", "nib", "Views"), "Contents/Resources/Views/Panel.nib");
    EXPECT_EQ(resource("Local", "txt", nullptr), "Contents/Resources/en.lproj/Local.txt");
    // The bundle has no Folder.txt of its own to fall back on, so the answer is empty.
    EXPECT_EQ(resource("Folder", "txt", nullptr), "");
    // Another bundle's override does not apply; removing the folder brings back the bundle's own file.
    CFBundleSetResourceOverrideURL(CFSTR("com.quillane.test.other"), CFSTR("Temperaments.txt"), nullptr);
    EXPECT_EQ(resource("Temperaments", "txt", nullptr), userFolder + "/Temperaments.txt");
    // Both overrides must go before the test ends: the bundle is shared with the rest of the
    // suite, and the override folder is deleted when user goes out of scope.
    CFBundleSetResourceOverrideURL(id.get(), CFSTR("Temperaments.txt"), nullptr);
    CFBundleSetResourceOverrideURL(id.get(), CFSTR("Folder.txt"), nullptr);
    EXPECT_EQ(resource("Temperaments", "txt", nullptr), "Contents/Resources/Temperaments.txt");
}

TEST_F(CFBundleFixture, LoadsItsLibraryAndFindsFunctionsByName) {
    // Holds only while no earlier test of this suite has loaded the library, so a new test that
    // loads it needs its own bundle.
    EXPECT_FALSE(CFBundleIsExecutableLoaded(bundle_));
    // Asking for a function loads the library on demand. The addresses match because the bundle's
    // link leads to the library this program already uses, so no second copy is mapped.
    EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle_, CFSTR("CFRetain")),
              reinterpret_cast<void*>(&CFRetain));
    EXPECT_TRUE(CFBundleIsExecutableLoaded(bundle_));
    // A name the library does not export gives null, although the library itself is loaded.
    EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle_, CFSTR("TunerUnitFactory")), nullptr);
    CFRef<CFURLRef> exe(CFBundleCopyExecutableURL(bundle_));
    // The URL names the link inside the bundle, not the library it points to.
    EXPECT_EQ(pathOf(exe.get()), maker_->path().string() + "/Contents/x86_64-linux/Tuner.so");
}

TEST(CFBundle, ALibraryThatCannotBeLoadedIsSaidOnce) {
    BundleMaker maker("Broken.component");
    // The plist names an executable that is never created, so the bundle itself is valid and only
    // loading fails.
    maker.info(plistKey("CFBundleIdentifier", freshIdentifier()) + plistKey("CFBundleExecutable", "Gone.so"));
    CFRef<CFBundleRef> bundle(CFBundleCreate(nullptr, urlOf(maker.path()).get()));
    ASSERT_TRUE(bundle);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CFBundleLoadExecutable(bundle.get()));
    // After the failed load a lookup answers null, even for a name that this process could find
    // elsewhere.
    EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle.get(), CFSTR("CFRetain")), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    // The expected path is built from the bundle folder, the platform folder and the
    // CFBundleExecutable value.
    EXPECT_NE(err.find("cannot load " + maker.path().string() + "/Contents/x86_64-linux/Gone.so"),
              std::string::npos)
        << err;
}

// A copy of a real library, cut or spoilt: loading it must answer false with one line, never map a file
// shorter than its headers promise (the process would die of SIGBUS on the first page past the end).
struct DamagedLibraryCase {
    const char* label;
    std::string (*spoil)(std::string library); // the bytes of the copy
    const char* said;                          // what the one line on stderr holds
};
void PrintTo(const DamagedLibraryCase& c, std::ostream* os) {
    *os << c.label;
}

// 64 bytes is exactly the size of a 64-bit ELF header. The header is whole, but the program
// headers it points to are gone.
std::string elfHeaderOnly(std::string b) {
    return b.substr(0, 64);
}
// Ends inside the 16-byte identification block. The four magic bytes survive, so the file still
// starts like an ELF file.
std::string identificationCut(std::string b) {
    return b.substr(0, 10);
}
// Keeps the headers but loses later contents. The test first asserts a size above 80000 bytes, so
// this cut removes more than half.
std::string interruptedCopy(std::string b) {
    return b.substr(0, 40000);
}
// Everything up to the last byte of the loadable segment that ends last (debug sections after it stay out).
std::string lastSegmentCut(std::string b) {
    Elf64_Ehdr header{};
    // Copied out instead of cast, because the bytes of a string need not be aligned for the header
    // type.
    std::memcpy(&header, b.data(), sizeof header);
    std::uint64_t end = 0;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        // Steps by the entry size the header states, not by the size of the struct.
        std::memcpy(&segment, b.data() + header.e_phoff + i * header.e_phentsize, sizeof segment);
        // Takes the size in the file, not in memory, since zero-filled data has no bytes in the
        // file. A segment at 0x2000 with 0x500 bytes ends at 0x2500, so the copy keeps 0x24FF
        // bytes, one too few.
        if (segment.p_type == PT_LOAD)
            end = std::max<std::uint64_t>(end, segment.p_offset + segment.p_filesz);
    }
    return b.substr(0, end - 1);
}
// Ignores the library and returns a page of text without the ELF magic.
std::string notAnElfFile(std::string) {
    return std::string(4096, 'x');
}

class CFBundleDamagedLibrary : public testing::TestWithParam<DamagedLibraryCase> {};

TEST_P(CFBundleDamagedLibrary, IsRefusedWithOneLine) {
    const DamagedLibraryCase& c = GetParam();
    std::ifstream in(QUILLANE_CF_LIBRARY, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Shows that the library was really read and is long enough for the cut at 40000 to damage it.
    ASSERT_GT(whole.size(), 80000u);
    BundleMaker maker("Damaged.component");
    // Each case writes its own bundle with a new identifier, so no result carries over from the
    // case before.
    maker.info(plistKey("CFBundleIdentifier", freshIdentifier()) + plistKey("CFBundleExecutable", "Cut.so"))
        .file("Contents/x86_64-linux/Cut.so", c.spoil(whole));
    CFRef<CFBundleRef> bundle(CFBundleCreate(nullptr, urlOf(maker.path()).get()));
    ASSERT_TRUE(bundle);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CFBundleLoadExecutable(bundle.get()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(maker.path().string() + "/Contents/x86_64-linux/Cut.so"), std::string::npos) << err;
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
    // One newline means one line in total: a second message from any layer would fail here.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, CFBundleDamagedLibrary,
    testing::Values(
        DamagedLibraryCase{"ElfHeaderOnly", elfHeaderOnly, "the plug-in library is damaged (truncated)"},
        DamagedLibraryCase{"IdentificationCut", identificationCut,
                           "the plug-in library is damaged (truncated)"},
        DamagedLibraryCase{"InterruptedCopy", interruptedCopy, "the plug-in library is damaged (truncated)"},
        DamagedLibraryCase{"LastSegmentCut", lastSegmentCut, "the plug-in library is damaged (truncated)"},
        // No ELF file at all: the loader's own reason, not a claim of truncation.
        DamagedLibraryCase{"NotAnElfFile", notAnElfFile, "cannot load"}),
    [](const auto& p) { return std::string(p.param.label); });

TEST(CFBundle, AMissingOrBrokenInfoPlistGivesAnEmptyDictionary) {
    BundleMaker bare("Bare.bundle");
    CFRef<CFBundleRef> b1(CFBundleCreate(nullptr, urlOf(bare.path()).get()));
    ASSERT_TRUE(b1);
    // The dictionary is there but empty, so callers can query it without a null check.
    EXPECT_EQ(CFDictionaryGetCount(CFBundleGetInfoDictionary(b1.get())), 0);
    EXPECT_FALSE(CFBundleLoadExecutable(b1.get())); // no CFBundleExecutable to load

    BundleMaker broken("Broken.bundle");
    broken.file("Contents/Info.plist", "<plist>\n<dict>\n<key>a</key>\n</plist>\n");
    // The capture encloses only the creation, which shows that the error is reported there and not
    // at the first query.
    testing::internal::CaptureStderr();
    CFRef<CFBundleRef> b2(CFBundleCreate(nullptr, urlOf(broken.path()).get()));
    std::string err = testing::internal::GetCapturedStderr();
    // A broken plist does not stop the bundle from being made; it only leaves its dictionary
    // empty.
    ASSERT_TRUE(b2);
    EXPECT_EQ(CFDictionaryGetCount(CFBundleGetInfoDictionary(b2.get())), 0);
    EXPECT_NE(err.find("Broken.bundle/Contents/Info.plist: XML property list, line 4"), std::string::npos)
        << err;

    // A folder in its place is an unreadable file like any other, said in one line.
    BundleMaker folder("Folder.bundle");
    folder.folder("Contents/Info.plist");
    testing::internal::CaptureStderr();
    CFRef<CFBundleRef> b3(CFBundleCreate(nullptr, urlOf(folder.path()).get()));
    err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(b3);
    EXPECT_EQ(CFDictionaryGetCount(CFBundleGetInfoDictionary(b3.get())), 0);
    EXPECT_NE(err.find("Folder.bundle/Contents/Info.plist: is a folder, not a file\n"), std::string::npos)
        << err;
}

TEST(CFBundle, TheMainBundleCanBeRenamedAndRedescribed) {
    char exe[4096];
    // readlink writes no terminator, so the text is built below from the returned length. An error
    // gives -1, which the assertion stops.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    std::string programFolder =
        std::filesystem::path(std::string(exe, static_cast<std::size_t>(n))).parent_path();
    // Borrowed, like other Get results, so it is not released.
    CFBundleRef main = CFBundleGetMainBundle();
    CFRef<CFURLRef> url(CFBundleCopyBundleURL(main));
    EXPECT_EQ(pathOf(url.get()), programFolder);

    // A host that says it is GarageBand 1.x, as the view's host check sees it.
    CFRef<CFMutableDictionaryRef> info(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                 &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(info.get(), kCFBundleIdentifierKey, CFSTR("com.apple.garageband"));
    CFDictionarySetValue(info.get(), kCFBundleVersionKey, CFSTR("1.0.1"));
    CFBundleSetMainInfoDictionary(info.get());
    CFDictionarySetValue(info.get(), kCFBundleVersionKey, CFSTR("9")); // the bundle kept a copy
    // The identifier lookup follows the replaced dictionary, so the main bundle is found under its
    // new name.
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("com.apple.garageband")), main);
    EXPECT_EQ(
        textOf(static_cast<CFStringRef>(CFBundleGetValueForInfoDictionaryKey(main, kCFBundleVersionKey))),
        "1.0.1");
    // Null takes the replacement away, and with it the borrowed identifier.
    CFBundleSetMainInfoDictionary(nullptr);
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("com.apple.garageband")), nullptr);

    // A host that names its own folder: resources and the dictionary come from there.
    BundleMaker app("Host.app");
    const std::string id = freshIdentifier();
    app.info(plistKey("CFBundleIdentifier", id)).file("Contents/Resources/Logo.png");
    CFBundleSetMainBundleURL(urlOf(app.path()).get());
    // Still the same object: a new folder changes what the main bundle describes, so pointers
    // taken earlier stay valid.
    EXPECT_EQ(CFBundleGetMainBundle(), main);
    EXPECT_EQ(textOf(CFBundleGetIdentifier(main)), id);
    CFRef<CFURLRef> logo(CFBundleCopyResourceURL(main, CFSTR("Logo"), CFSTR("png"), nullptr));
    EXPECT_EQ(pathOf(logo.get()), app.path().string() + "/Contents/Resources/Logo.png");
    // Undone before app deletes its folder. The main bundle belongs to the whole process, and
    // later tests would otherwise see a folder that is gone.
    CFBundleSetMainBundleURL(nullptr);
    CFRef<CFURLRef> back(CFBundleCopyBundleURL(main));
    EXPECT_EQ(pathOf(back.get()), programFolder);
    // The identifier read from the host's plist is forgotten together with its folder.
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(cfString(id).get()), nullptr);
}

} // namespace
