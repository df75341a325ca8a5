// SPDX-License-Identifier: MIT
// Steppers: up and down arrows that step a value within limits, over two Qt tool buttons. [main-thread]
#pragma once

#include "AppKit/NSControl.h"

class NSStepper : public NSControl {
    QL_DECLARE_CLASS(NSStepper)
  public:
    NSStepper();
    NSStepper* initWithFrame(NSRect frame) override;
    double minValue() const { return min_; }
    void setMinValue(double v);
    double maxValue() const { return max_; }
    void setMaxValue(double v);
    double increment() const { return increment_; }
    void setIncrement(double v);
    float floatValue() const override { return static_cast<float>(value_); }
    void setFloatValue(float v) override;
    double doubleValue() const override { return value_; }
    void setDoubleValue(double v) override; // kept within the limits
    // Whether stepping past one limit continues from the other; off by default (the value stops there).
    void setValueWraps(bool wraps) { wraps_ = wraps; }
    bool valueWraps() const { return wraps_; }

    // What a click on an arrow does: steps by the increment within the limits and sends the action when the
    // value changed. A disabled stepper takes no clicks.
    void userClickedUp();
    void userClickedDown();

  private:
    void step(double delta);
    double min_ = 0, max_ = 100, increment_ = 1, value_ = 0;
    bool wraps_ = false;
};
