// SPDX-License-Identifier: MIT
// Immutable numbers of the view side (integers, floats and booleans, as values of keys and list items).
// [any-thread]
#pragma once

#include "Foundation/NSObject.h"

class NSNumber : public NSObject {
    QL_DECLARE_CLASS(NSNumber)
  public:
    NSNumber() = default;
    static NSNumber* numberWithDouble(double v);
    static NSNumber* numberWithFloat(float v);
    static NSNumber* numberWithInt(int v);
    static NSNumber* numberWithBool(bool v);
    static NSNumber* numberWithInteger(NSInteger v);
    double doubleValue() const { return value_; }
    float floatValue() const { return static_cast<float>(value_); }
    int intValue() const; // truncated toward zero, saturated to the int range (not a number gives 0)
    NSInteger integerValue() const;
    bool boolValue() const { return value_ != 0; }
    bool isFloatingPoint() const { return isFloat_; }
    NSString* description() override;
    bool isEqual(id other) const override;
    NSUInteger hash() const override; // equal numbers hash alike, so that they find each other as keys

  private:
    double value_ = 0;
    bool isFloat_ = false;
    bool isSingle_ = false; // made from a float: described with the shortest text that gives that float
};
