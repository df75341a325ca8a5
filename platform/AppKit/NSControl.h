// SPDX-License-Identifier: MIT
// Controls: views with a value that send an action to a target when the user changes them. [main-thread]
#pragma once

#include "AppKit/NSView.h"

#include <string>

// A control sends its action to its target when the user changes it, never when code sets its value or
// selection.
class NSControl : public NSView {
    QL_DECLARE_CLASS(NSControl)
  public:
    using NSView::NSView;
    void setTarget(id target) { target_ = target; } // not retained, as in AppKit
    id target() const { return target_; }
    void setAction(SEL action) { action_ = action ? action : ""; }
    const char* action() const { return action_.c_str(); }
    // Sends the action to the target now (what a user's change does); false without target or action.
    bool sendAction();

    virtual void setEnabled(bool enabled);
    bool isEnabled() const;
    virtual float floatValue() const { return 0; }
    virtual void setFloatValue(float) {}
    virtual double doubleValue() const { return floatValue(); }
    virtual void setDoubleValue(double v) { setFloatValue(static_cast<float>(v)); }
    virtual int intValue() const { return static_cast<int>(floatValue()); }
    virtual void setIntValue(int v) { setFloatValue(static_cast<float>(v)); }
    virtual NSString* stringValue() const;
    virtual void setStringValue(NSString*) {}

  private:
    id target_ = nullptr;
    std::string action_;
};
