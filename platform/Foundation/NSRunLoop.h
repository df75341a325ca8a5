// SPDX-License-Identifier: MIT
// Run loops with modes, on Qt's event loop. A message queued for a run loop is performed only while that loop
// runs in one of the message's modes; messages are performed in queue order, none dropped or merged.
// Queuing is [any-thread] and never blocks or locks (it may allocate); running is for the loop's own thread.
#pragma once

#include "Foundation/NSArray.h"
#include "Foundation/NSString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern NSString* const NSDefaultRunLoopMode;       // "kCFRunLoopDefaultMode"
extern NSString* const kCFRunLoopDefaultMode;      // the same string
extern NSString* const NSModalPanelRunLoopMode;    // "NSModalPanelRunLoopMode"
extern NSString* const NSEventTrackingRunLoopMode; // "NSEventTrackingRunLoopMode"
extern NSString* const NSConnectionReplyMode;      // "NSConnectionReplyMode"
extern NSString* const NSRunLoopCommonModes; // "kCFRunLoopCommonModes": default, modal panel, event tracking

class NSRunLoop : public NSObject {
    QL_DECLARE_CLASS(NSRunLoop)
  public:
    NSRunLoop() = default;
    // The main thread's loop: the process's first thread, which runs main() and the QCoreApplication. Any
    // thread may ask for it (a render thread queuing a block), and it lives as long as the process.
    static NSRunLoop* mainRunLoop();
    // The calling thread's loop, created on first use.
    static NSRunLoop* currentRunLoop();

    // The mode the loop is running in, or null while it is not running. [loop's thread]
    NSString* currentMode() const;

    // Runs the loop in `mode` for up to `seconds` (Qt events are processed meanwhile on the main thread),
    // returning early after stop(), which any thread may call. Nests: a modal panel runs the loop in
    // NSModalPanelRunLoopMode inside a default-mode run. An exception that escapes a message is logged.
    void runMode(NSString* mode, NSTimeInterval seconds);
    // Performs what is already queued for `mode` and returns (one pass of the loop, no waiting).
    void runOnce(NSString* mode);
    // Runs in the default mode until stop().
    void run();
    void stop();

    // A list of modes expanded once (common modes to their members, sorted, no duplicates), to queue any
    // number of messages in without expanding it again. Immutable; [any-thread].
    using ModeSet = std::shared_ptr<const std::vector<std::string>>;
    static ModeSet expandedModes(NSArray* modes);
    // Queues fn for this loop, to run in any of `modes` (common modes expand to their members).
    void performInModes(std::function<void()> fn, NSArray* modes);
    void performInModes(std::function<void()> fn, const ModeSet& modes);
    // Queues call(context, tag, object) in any of `modes` with no allocation but the queue entry itself: the
    // message holds one reference to `object` (which may be null) until it has run or is dropped.
    using PlainMessage = void (*)(void* context, std::uint64_t tag, NSObject* object);
    void performInModes(PlainMessage call, void* context, std::uint64_t tag, NSObject* object,
                        const ModeSet& modes);
    // Queues fn to run no earlier than `delay` seconds from now (on the NSDate clock), in any of `modes`.
    void performAfterDelay(NSTimeInterval delay, std::function<void()> fn, NSArray* modes);

    // Sets the mode reported while Qt's own event loop runs (for example event tracking while the mouse is
    // held in a control); setting it back to the default mode performs what waited for it.
    void setCurrentModeForTracking(NSString* mode);

    // Called as a QCoreApplication is made and destroyed: hook the main loop to Qt's event loop and off it.
    static void attachMainToQt();
    static void detachMainFromQt();

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// CoreFoundation's names for the same loops, as the listener calls take them.
using CFRunLoopRef = NSRunLoop*;
CFRunLoopRef CFRunLoopGetCurrent();
CFRunLoopRef CFRunLoopGetMain();
