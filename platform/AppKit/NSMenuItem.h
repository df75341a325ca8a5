// SPDX-License-Identifier: MIT
// Menu items: the entries of a pop-up button, each with a title and a tool tip. [main-thread]
#pragma once

#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"

class NSPopUpButton;

class NSMenuItem : public NSObject {
    QL_DECLARE_CLASS(NSMenuItem)
  public:
    NSMenuItem() = default;
    NSString* title() const { return title_.get(); }
    void setTitle(NSString* title);
    NSString* toolTip() const { return toolTip_.get(); }
    void setToolTip(NSString* toolTip); // registered as "setToolTip:" so that respondsToSelector finds it

  private:
    friend class NSPopUpButton;
    NSRef<NSString> title_, toolTip_;
    class NSPopUpButton* owner_ = nullptr;
};
