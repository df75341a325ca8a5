// SPDX-License-Identifier: MIT
// The root object of the view side: reference counting with autorelease pools, key-value access and
// performing selectors by name through the class registry. [any-thread] for retain/release.
#pragma once

#include "Foundation/ClassRegistration.h"
#include "Foundation/NSAutoreleasePool.h"
#include "Foundation/NSGeometry.h"
#include "Foundation/NSObjCRuntime.h"
#include "Foundation/NSRef.h"
#include "Foundation/ObjCClass.h"

#include <atomic>
#include <cstdint>

class NSObject {
  public:
    NSObject();
    NSObject(const NSObject&) = delete;
    NSObject& operator=(const NSObject&) = delete;

    // Reference counting. A new object holds one reference. The last release sends dealloc.
    id retain();
    void release();
    id autorelease(); // released when the innermost autorelease pool of this thread drains
    NSUInteger retainCount() const;

    id init() { return this; }
    static Class class_();
    virtual Class getClass() const; // [obj class]
    bool isKindOfClass(Class cls) const;
    bool respondsToSelector(SEL sel) const; // a registered method, or a registered key read as a getter
    // Sends a registered method by name; null result for methods that return nothing. Unknown selector:
    // logs and raises NSInvalidArgumentException.
    id performSelector(SEL sel, id argument = nullptr);
    // Queues the message for the main thread's run loop (see NSRunLoop.h), keeping receiver and argument
    // alive until it has run. With waitUntilDone on the main thread it is performed at once.
    void performSelectorOnMainThread(SEL sel, id argument, BOOL waitUntilDone, NSArray* modes);
    void performSelectorOnMainThread(SEL sel, id argument, BOOL waitUntilDone); // the common modes

    // Key-value coding over the keys a class registers, its outlets included: an autoreleased NSNumber,
    // NSString or object, or null for an unknown key.
    id valueForKey(NSString* key);
    id valueForKey(const char* key);

    virtual NSString* description();
    virtual bool isEqual(id other) const { return other == this; }
    virtual NSUInteger hash() const { return reinterpret_cast<std::uintptr_t>(this); }

  protected:
    virtual ~NSObject();
    // Runs on the last release. Subclasses release what they own, then call their superclass's dealloc; the
    // root's dealloc frees the object.
    virtual void dealloc();
    // Makes retain and release no-ops: for constants that live as long as the process (NSSTR).
    void makeImmortal() { refCount_.store(kImmortalCount_, std::memory_order_relaxed); }

  private:
    static constexpr long kImmortalCount_ = 1L << 60;
    mutable std::atomic<long> refCount_{1};
};
