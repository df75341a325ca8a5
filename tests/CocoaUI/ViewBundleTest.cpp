// SPDX-License-Identifier: MIT
// The built view bundle as a host meets it: its information, its shared library registering the view class
// when it loads, a view made from it finding the images and temperaments of its own bundle, and its factory
// found by name and reached through its protocol. Main thread only.
#include "AppKit/AppKit.h"
#include "AudioUnit/AUCocoaUIView.h"
#include "TunerUnitHost.h"
#include "support/QtOffscreen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kViewBundle =
    std::string(QUILLANE_BUNDLE_DIR) + "/QuillaneAU.component/Contents/Resources/QuillaneCocoaUI.bundle";

TEST(QuillaneViewBundle, LoadsAndMakesAViewFromItsOwnResources) {
    quillane::test::qtOffscreenApplication();
    NSApplication::sharedApplication();
    NSAutoreleasePool pool;

    NSBundle* bundle = NSBundle::bundleWithPath(NSString::stringWithStdString(kViewBundle));
    ASSERT_NE(bundle, nullptr);
    ASSERT_NE(bundle->bundleIdentifier(), nullptr);
    EXPECT_EQ(bundle->bundleIdentifier()->stdString(), "org.quillane.QuillaneCocoaUI");
    auto* executable =
        dynamic_cast<NSString*>(bundle->objectForInfoDictionaryKey(NSSTR("CFBundleExecutable")));
    ASSERT_NE(executable, nullptr);
    EXPECT_EQ(executable->stdString(), "QuillaneCocoaUI.so");

    // This program holds no view code: the class comes from the bundle's library alone.
    EXPECT_EQ(objc_getClass("QuillaneCocoaUIView"), nullptr);
    ASSERT_TRUE(bundle->load());
    Class cls = objc_getClass("QuillaneCocoaUIView");
    ASSERT_NE(cls, nullptr);
    EXPECT_TRUE(cls->isSubclassOfClass(NSView::class_()));
    EXPECT_EQ(NSBundle::bundleForClass(cls), bundle);

    // The main bundle is this program's folder, which has no images and no temperaments: whatever the view
    // finds comes from the view bundle.
    auto* view = dynamic_cast<NSView*>(cls->alloc());
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->initWithFrame(NSMakeRect(0, 0, 400, 300)), view);
    for (const char* image : {"mGray16x16", "mGreen16x16", "mRed16x16", "mYellow16x16", "mGray24x24",
                              "mRed24x24", "mGray28x28", "mGreen28x28", "mBlue28x28"})
        EXPECT_NE(dynamic_cast<NSImage*>(view->valueForKey(image)), nullptr) << image;
    auto number = [&](const char* key) {
        auto* n = dynamic_cast<NSNumber*>(view->valueForKey(key));
        return n ? n->doubleValue() : -1.0;
    };
    EXPECT_EQ(number("mReferencePitch"), 440.0);
    view->performSelector("setupTemperaments");
    EXPECT_GE(number("mTemperamentCount"), 20.0);
    view->release();
}

// What a host does with the view property's answer: the class by name, one factory, a view for its unit.
TEST(QuillaneViewBundle, ItsFactoryMakesABoundViewFromTheBundlesOwnLayout) {
    quillane::test::qtOffscreenApplication();
    NSApplication::sharedApplication();
    NSAutoreleasePool pool;
    NSBundle* bundle = NSBundle::bundleWithPath(NSString::stringWithStdString(kViewBundle));
    ASSERT_TRUE(bundle && bundle->load());
    Class cls = objc_getClass("QuillaneCocoaUI");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(NSBundle::bundleForClass(cls), bundle);
    NSObject* object = cls->alloc();
    auto* factory = dynamic_cast<AUCocoaUIBase*>(object);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->interfaceVersion(), 0u);
    EXPECT_EQ(object->description()->stdString(), "Quillane Cocoa UI");

    quillane::test::TunerInstance unit;
    ASSERT_NE(unit.get(), nullptr);
    NSView* view = factory->uiViewForAudioUnit(unit.get(), NSSize{400, 300});
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getClass(), objc_getClass("QuillaneCocoaUIView"));
    EXPECT_EQ(unit.registration(kTunerProperty_BlockCallbackContext), view);
    EXPECT_NE(dynamic_cast<NSImageView*>(view->valueForKey("mNatural")), nullptr);
    object->release();
}

} // namespace
