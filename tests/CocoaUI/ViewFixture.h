// SPDX-License-Identifier: MIT
// A tuner view with every outlet connected to a control of its own, as the layout would connect them, and a
// main bundle of the test's choosing (the view's class lives in the test program, so the view finds its
// resources in the main bundle). Main thread only.
#pragma once

#include "CocoaUI/QuillaneCocoaUIView.h"
#include "CoreFoundation/CoreFoundation.h"
#include "support/QtOffscreen.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillane::test {

// The view bundle as the build makes it.
inline std::string builtViewBundle() {
    return std::string(QUILLANE_BUNDLE_DIR) +
           "/QuillaneAU.component/Contents/Resources/QuillaneCocoaUI.bundle";
}

inline void useMainBundle(const std::string& path) {
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(path.c_str()), static_cast<CFIndex>(path.size()), true);
    CFBundleSetMainBundleURL(url);
    CFRelease(url);
}

// A fresh bundle folder with an empty Resources folder, removed again when the object goes.
class TemporaryBundle {
  public:
    TemporaryBundle() {
        static std::atomic<int> serial{0};
        path_ =
            std::filesystem::path(testing::TempDir()) /
            ("QuillaneViewTest-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".bundle");
        std::filesystem::create_directories(resources());
    }
    ~TemporaryBundle() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryBundle(const TemporaryBundle&) = delete;
    TemporaryBundle& operator=(const TemporaryBundle&) = delete;

    std::string path() const { return path_.string(); }
    std::filesystem::path resources() const { return path_ / "Contents" / "Resources"; }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(resources() / name, std::ios::binary) << bytes;
    }

  private:
    std::filesystem::path path_;
};

// What an LED shows, by the name of the view's image it holds: "gray16x16", ..., "none" for no image.
inline std::string imageName(const QuillaneCocoaUIView* view, NSImageView* led) {
    const std::map<NSImage*, const char*> names = {
        {view->mGray16x16, "gray16x16"}, {view->mGreen16x16, "green16x16"},
        {view->mRed16x16, "red16x16"},   {view->mYellow16x16, "yellow16x16"},
        {view->mGray24x24, "gray24x24"}, {view->mRed24x24, "red24x24"},
        {view->mGray28x28, "gray28x28"}, {view->mGreen28x28, "green28x28"},
        {view->mBlue28x28, "blue28x28"}};
    NSImage* image = led->image();
    if (!image) return "none";
    auto it = names.find(image);
    return it == names.end() ? "foreign" : it->second;
}

inline std::string text(NSTextField* field) {
    return field->stringValue()->stdString();
}

// Names parameterised cases by their label.
template <class Case> std::string labelOf(const testing::TestParamInfo<Case>& info) {
    return info.param.label;
}

class ViewFixture : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        quillane::test::qtOffscreenApplication();
        NSApplication::sharedApplication();
    }

    void SetUp() override {
        pool_ = std::make_unique<NSAutoreleasePool>();
        NSLogSetSink([this](const std::string& line) { log.push_back(line); });
        useMainBundle(mainBundle());
        view = makeView();
        ASSERT_TRUE(view);
    }

    void TearDown() override {
        view = {};
        controls_.clear();
        pool_.reset();
        NSLogSetSink(nullptr);
        useMainBundle(builtViewBundle());
    }

    // The folder the view takes its resources from; the built view bundle unless a test says otherwise.
    virtual std::string mainBundle() const { return builtViewBundle(); }

    NSRef<QuillaneCocoaUIView> makeView() {
        auto made = NSRef<QuillaneCocoaUIView>::adopt(
            static_cast<QuillaneCocoaUIView*>(QuillaneCocoaUIView::class_()->alloc()));
        if (!made->initWithFrame(NSMakeRect(0, 0, 400, 300))) return {};
        QuillaneCocoaUIView* v = made.get();
        for (NSTextField** f : {&v->uiActualPitchText, &v->uiIdealPitchText, &v->uiDiffPitchText,
                                &v->uiCentText, &v->uiNoteText, &v->uiAccidentalText, &v->uiOctaveText,
                                &v->uiTransposeText, &v->uiReferencePitchText})
            *f = make<NSTextField>();
        for (NSImageView** led :
             {&v->mLevel0, &v->mLevel1, &v->mLevel2, &v->mLevel3, &v->mLevel4, &v->mLevel5, &v->mLevel6,
              &v->mLevel7, &v->mFlat4, &v->mFlat3, &v->mFlat2, &v->mFlat1, &v->mFlat0, &v->mNatural,
              &v->mSharp0, &v->mSharp1, &v->mSharp2, &v->mSharp3, &v->mSharp4})
            *led = make<NSImageView>();
        for (NSPopUpButton** p : {&v->uiTuningPopUpButton, &v->mTonicPopUpButton, &v->mTransposePopUpButton})
            *p = make<NSPopUpButton>();
        v->uiReferencePitchStepper = make<NSStepper>();
        // The tuning pop-up's two fixed items: equal temperament, then one that is no temperament.
        v->uiTuningPopUpButton->addItemWithTitle(NSSTR("Equal Temperament"));
        v->uiTuningPopUpButton->addItemWithTitle(NSSTR("-"));
        return made;
    }

    std::vector<std::string> log;
    NSRef<QuillaneCocoaUIView> view;

  private:
    template <class T> T* make() {
        auto control = NSRef<T>::adopt(new T());
        control->initWithFrame(NSMakeRect(0, 0, 40, 20));
        T* raw = control.get();
        controls_.push_back(NSRef<NSView>::retain(raw));
        return raw;
    }

    std::unique_ptr<NSAutoreleasePool> pool_;
    std::vector<NSRef<NSView>> controls_;
};

} // namespace quillane::test
