// SPDX-License-Identifier: MIT
// NSNumber: a number boxed as a double, remembering whether it was made as a float, a double or an integer.
// [any-thread]: a number never changes after construction.
#include "Foundation/NSNumber.h"

#include "Foundation/FoundationPrivate.h"

#include "text/NumberText.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

// Boxes numeric values in a single double, with two flags that record the factory used. The
// factories funnel into numberWithDouble or numberWithInteger, which return autoreleased objects.
// The flags affect only the text from description; conversions, equality and hashing read the
// double alone.
QL_CLASS(NSNumber, NSObject, ql::method("doubleValue", &NSNumber::doubleValue),
         ql::method("floatValue", &NSNumber::floatValue), ql::method("intValue", &NSNumber::intValue))

NSNumber* NSNumber::numberWithDouble(double v) {
    auto* n = new NSNumber;
    n->value_ = v;
    n->isFloat_ = true;
    // The pool takes over the initial reference, so a caller that keeps the number must retain it.
    return static_cast<NSNumber*>(n->autorelease());
}

NSNumber* NSNumber::numberWithFloat(float v) {
    NSNumber* n = numberWithDouble(v);
    // Without this flag 0.1f would print its widened double, 0.10000000149011612, instead of 0.1.
    n->isSingle_ = true;
    return n;
}

NSNumber* NSNumber::numberWithInteger(NSInteger v) {
    auto* n = new NSNumber;
    n->value_ = static_cast<double>(v);
    return static_cast<NSNumber*>(n->autorelease());
}

NSNumber* NSNumber::numberWithInt(int v) {
    return numberWithInteger(v);
}
NSNumber* NSNumber::numberWithBool(bool v) {
    return numberWithInteger(v ? 1 : 0);
}

NSInteger NSNumber::integerValue() const {
    if (std::isnan(value_)) return 0;
    // The bound is 2^63, one above LONG_MAX, which a double cannot hold exactly; casting an
    // out-of-range double is undefined, so both ends saturate first.
    if (value_ >= 9.2233720368547758e18) return LONG_MAX;
    if (value_ <= -9.2233720368547758e18) return LONG_MIN;
    return static_cast<NSInteger>(value_);
}

int NSNumber::intValue() const {
    // Clamps before narrowing: 3e9 gives 2147483647 instead of wrapping negative.
    return static_cast<int>(
        std::clamp(integerValue(), static_cast<NSInteger>(INT_MIN), static_cast<NSInteger>(INT_MAX)));
}

NSString* NSNumber::description() {
    if (!isFloat_) return NSString::stringWithFormat("%ld", integerValue());
    return NSString::stringWithStdString(isSingle_
                                             ? quillane::text::shortestNumberText(static_cast<float>(value_))
                                             : quillane::text::shortestNumberText(value_));
}

// Integer 1, true and 1.0 are all equal; null or another class is not.
bool NSNumber::isEqual(id other) const {
    auto* n = dynamic_cast<const NSNumber*>(other);
    return n && n->value_ == value_;
}

NSUInteger NSNumber::hash() const {
    return std::hash<double>{}(value_ == 0 ? 0.0 : value_); // 0 and -0 are equal
}
