// SPDX-License-Identifier: MIT
// Points, sizes and rectangles of the view side, in points (origin at the top left, as Qt has it). Plain
// values.
#pragma once

#include "Foundation/NSObjCRuntime.h"

struct NSPoint {
    CGFloat x = 0, y = 0;
};
struct NSSize {
    CGFloat width = 0, height = 0;
};
struct NSRect {
    NSPoint origin;
    NSSize size;
};
inline NSRect NSMakeRect(CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
    return NSRect{{x, y}, {w, h}};
}
