// SPDX-License-Identifier: MIT
// Autorelease pools: the objects autoreleased on a thread are released when its innermost pool drains.
// [any-thread], each pool on the thread that made it.
#pragma once

#include "Foundation/NSObjCRuntime.h"

// Holds the objects autoreleased on this thread while it lives (innermost pool first).
class NSAutoreleasePool {
  public:
    NSAutoreleasePool();
    ~NSAutoreleasePool(); // drain
    NSAutoreleasePool(const NSAutoreleasePool&) = delete;
    NSAutoreleasePool& operator=(const NSAutoreleasePool&) = delete;
    static void addObject(id object); // without a pool the object leaks and a warning is logged once
};
