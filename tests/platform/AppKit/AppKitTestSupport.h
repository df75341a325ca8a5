// SPDX-License-Identifier: MIT
// What the AppKit tests share: the offscreen application, an autorelease pool per test, a target that
// records the actions it receives, and views made with initWithFrame. [main-thread]
#pragma once

#include "AppKit/AppKit.h"
#include "support/QtOffscreen.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The target of the controls under test: records each sender of "fired:".
class ActionRecorder : public NSObject {
    QL_DECLARE_CLASS(ActionRecorder)
  public:
    void fired(id sender) { senders.push_back(sender); }
    std::vector<id> senders;
};

class AppKitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        quillane::test::qtOffscreenApplication();
        NSApplication::sharedApplication();
        pool_ = std::make_unique<NSAutoreleasePool>();
    }
    void TearDown() override { pool_.reset(); }

    template <class T> static NSRef<T> make(NSRect frame) {
        auto view = NSRef<T>::adopt(new T());
        EXPECT_EQ(view->initWithFrame(frame), view.get());
        return view;
    }
    static NSRef<ActionRecorder> recorder() { return NSRef<ActionRecorder>::adopt(new ActionRecorder()); }

  private:
    std::unique_ptr<NSAutoreleasePool> pool_;
};
