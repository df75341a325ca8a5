// SPDX-License-Identifier: MIT
// Windows: a top-level Qt widget around a content view. [main-thread]
#pragma once

#include "AppKit/NSView.h"
#include "Foundation/NSObject.h"

class QWidget;

class NSWindow : public NSObject {
    QL_DECLARE_CLASS(NSWindow)
  public:
    NSWindow() = default;
    ~NSWindow() override;
    NSWindow* initWithContentRect(NSRect rect, NSString* title);
    void setContentView(NSView* view); // retains
    NSView* contentView() const { return content_.get(); }
    void makeKeyAndOrderFront();
    void close();
    QWidget* qtWidget() const { return window_; }

  private:
    QWidget* window_ = nullptr;
    NSRef<NSView> content_;
};
