// SPDX-License-Identifier: MIT
// The view (31) and icon (39) properties against a unit bundle of the test's own making, step by step: no
// bundle known, the bundle without the view bundle, then with it. A program of its own, so that the built
// bundle (same identifier) is never known to it.
#include "unit/TunerUnit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string pathOf(CFURLRef url) {
    char path[4096] = {};
    if (!CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof path)) return {};
    return path;
}

OSStatus viewInfo(TunerUnit& unit, AudioUnitCocoaViewInfo& info) {
    UInt32 size = sizeof info;
    return unit.clientGetProperty(kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info, &size);
}

OSStatus iconLocation(TunerUnit& unit, CFURLRef& url) {
    UInt32 size = sizeof url;
    return unit.clientGetProperty(kAudioUnitProperty_IconLocation, kAudioUnitScope_Global, 0, &url, &size);
}

TEST(TunerUnitBundle, ViewAndIconAreFoundInTheUnitsOwnBundle) {
    char pattern[] = "/tmp/quillane-tuner-bundle-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = fs::path(pattern) / "QuillaneAU.component";
    const fs::path resources = root / "Contents" / "Resources";
    fs::create_directories(resources);
    std::ofstream(root / "Contents" / "Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "<key>CFBundleIdentifier</key><string>" kTunerBundleIdentifier "</string>\n</dict>\n</plist>\n";
    std::ofstream(resources / "QuillaneAU.icns") << "icns";

    TunerUnit unit(nullptr);
    AudioUnitCocoaViewInfo info{};
    CFURLRef icon = nullptr;

    // 1. No bundle with the unit's identifier is known yet.
    EXPECT_EQ(viewInfo(unit, info), kAudio_FileNotFoundError);
    EXPECT_EQ(iconLocation(unit, icon), kAudioUnitErr_InvalidProperty);

    // 2. The bundle is known, but holds no view bundle.
    const std::string rootPath = root.string();
    CFURLRef rootURL = CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(rootPath.c_str()), CFIndex(rootPath.size()), true);
    CFBundleRef bundle = CFBundleCreate(nullptr, rootURL);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(viewInfo(unit, info), kAudio_FileNotFoundError);
    ASSERT_EQ(iconLocation(unit, icon), noErr);
    EXPECT_EQ(fs::path(pathOf(icon)), resources / "QuillaneAU.icns");
    CFRelease(icon);

    // 3. With the view bundle in the unit's resources.
    fs::create_directories(resources / "QuillaneCocoaUI.bundle" / "Contents");
    ASSERT_EQ(viewInfo(unit, info), noErr);
    EXPECT_EQ(fs::path(pathOf(info.mCocoaAUViewBundleLocation)), resources / "QuillaneCocoaUI.bundle");
    EXPECT_TRUE(CFEqual(info.mCocoaAUViewClass[0], CFSTR("QuillaneCocoaUI")));
    CFRelease(info.mCocoaAUViewBundleLocation);
    CFRelease(info.mCocoaAUViewClass[0]); // constant: releasing it is harmless, as hosts do

    CFRelease(bundle);
    CFRelease(rootURL);
    fs::remove_all(pattern);
}

} // namespace
