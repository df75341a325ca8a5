// SPDX-License-Identifier: MIT
// Bundles: a class registered by a bundle's shared library, the bundle found from the class, its resources
// and information dictionary.
#include "Foundation/Foundation.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// Before the first test the suite loads a shared library from inside a fixture bundle, which
// registers the class PluginGadget. The tests then look that class up by name and go from it to
// its bundle, and from there to resources and the information dictionary. The library is not
// closed again, so the class stays usable in every test. Each test has its own autorelease pool in
// pool_, and Local stands for a class of the program itself.
class FoundationBundleFixture : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        const std::string so =
            std::string(FOUNDATION_FIXTURE_BUNDLE) + "/Contents/x86_64-linux/FoundationFixture.so";
        // RTLD_NOW resolves all symbols here, so a missing one fails at once with a dlerror text.
        // RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
        handle_ = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
    }
    NSAutoreleasePool pool_;
    static void* handle_;
};
void* FoundationBundleFixture::handle_ = nullptr;

class Local : public NSObject {
    QL_DECLARE_CLASS(Local)
};

} // namespace

QL_CLASS(Local, NSObject)

namespace {

TEST_F(FoundationBundleFixture, ClassOfAnotherLibraryRegistersWithItsMembers) {
    Class cls = objc_getClass("PluginGadget");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->superclass(), NSObject::class_());
    // This program has no declaration of PluginGadget, so the object is made through its class
    // object and its members are reached by name.
    NSRef<NSObject> g = NSRef<NSObject>::adopt(cls->alloc());
    ASSERT_TRUE(g);
    EXPECT_EQ(g->getClass(), cls);
    // 7 is the member's initial value in the plug-in, so this also shows that alloc ran the
    // constructor.
    EXPECT_EQ(static_cast<NSNumber*>(g->valueForKey("mTurns"))->intValue(), 7);
    EXPECT_EQ(static_cast<NSString*>(g->performSelector("greet"))->stdString(), "hi from the plug-in");
}

TEST_F(FoundationBundleFixture, BundleForClassIsTheFolderAroundItsLibrary) {
    NSBundle* b = NSBundle::bundleForClass(objc_getClass("PluginGadget"));
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, NSBundle::mainBundle());
    // The library lies in Contents/x86_64-linux, so the bundle's folder is found three path parts
    // above the library file.
    EXPECT_EQ(b->bundlePath()->stdString(), FOUNDATION_FIXTURE_BUNDLE);
    EXPECT_EQ(b->resourcePath()->stdString(), std::string(FOUNDATION_FIXTURE_BUNDLE) + "/Contents/Resources");
    EXPECT_EQ(b->bundleIdentifier()->stdString(), "org.quillane.test.FoundationFixture");
    EXPECT_EQ(NSBundle::bundleWithIdentifier(NSSTR("org.quillane.test.FoundationFixture")), b);
    EXPECT_EQ(NSBundle::bundleWithPath(NSSTR(FOUNDATION_FIXTURE_BUNDLE)), b); // one object per bundle
    EXPECT_TRUE(b->load());
}

TEST_F(FoundationBundleFixture, ResourcesAreFoundByNameAndType) {
    NSBundle* b = NSBundle::bundleForClass(objc_getClass("PluginGadget"));
    NSString* path = b->pathForResource(NSSTR("Greeting"), NSSTR("txt"));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->stdString(), std::string(FOUNDATION_FIXTURE_BUNDLE) + "/Contents/Resources/Greeting.txt");
    EXPECT_EQ(NSString::stringWithContentsOfFile(path, NSUTF8StringEncoding)->stdString(), "hello\n");
    // Name and type must both match: the right name with another type gives null, as do an unknown
    // name and a null name.
    EXPECT_EQ(b->pathForResource(NSSTR("Greeting"), NSSTR("tif")), nullptr);
    EXPECT_EQ(b->pathForResource(NSSTR("Temperaments"), NSSTR("txt")), nullptr);
    EXPECT_EQ(b->pathForResource(nullptr, NSSTR("txt")), nullptr);
}

TEST_F(FoundationBundleFixture, InfoDictionaryBecomesFoundationObjects) {
    NSBundle* b = NSBundle::bundleForClass(objc_getClass("PluginGadget"));
    NSDictionary* info = b->infoDictionary();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(static_cast<NSString*>(info->objectForKey("CFBundleExecutable"))->stdString(),
              "FoundationFixture.so");
    // A dynamic_cast gives null for a value of the wrong class, so the assertion stops the test
    // before the value is used.
    auto* count = dynamic_cast<NSNumber*>(b->objectForInfoDictionaryKey(NSSTR("FixtureCount")));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->intValue(), 3);
    auto* list = dynamic_cast<NSArray*>(info->objectForKey("FixtureList"));
    ASSERT_NE(list, nullptr);
    // The count is asserted first because the lines below index three elements: a string, a real
    // number and a boolean.
    ASSERT_EQ(list->count(), 3u);
    EXPECT_EQ(static_cast<NSString*>(list->objectAtIndex(0))->stdString(), "a");
    EXPECT_EQ(static_cast<NSNumber*>(list->objectAtIndex(1))->doubleValue(), 1.5);
    EXPECT_TRUE(static_cast<NSNumber*>(list->objectAtIndex(2))->boolValue());
    EXPECT_EQ(b->objectForInfoDictionaryKey(NSSTR("NoSuchKey")), nullptr);
}

TEST_F(FoundationBundleFixture, ClassesOfTheProgramBelongToTheMainBundle) {
    // A class that lies in no bundle, and a null class, both lead to the main bundle, whereas the
    // lookups by path and by identifier below give null when nothing matches.
    EXPECT_EQ(NSBundle::bundleForClass(Local::class_()), NSBundle::mainBundle());
    EXPECT_EQ(NSBundle::bundleForClass(nullptr), NSBundle::mainBundle());
    // The Foundation library itself lies in no bundle either.
    EXPECT_EQ(NSBundle::bundleForClass(NSString::class_()), NSBundle::mainBundle());
    EXPECT_EQ(NSBundle::bundleWithPath(NSSTR("/nonexistent/Nothing.bundle")), nullptr);
    EXPECT_EQ(NSBundle::bundleWithIdentifier(NSSTR("org.quillane.nothing")), nullptr);
}

} // namespace
