// SPDX-License-Identifier: MIT
// The render-thread hand-off of the tuner's blocks to their view: TunerBlockDispatcher [render-thread] copies
// a block and queues it as one plain message on the main run loop; on the main thread the message reaches the
// view only while it is live and bound to the unit that queued it (see the teardown note of
// QuillaneCocoaUIView.cpp).
#include "CocoaUI/QuillaneCocoaUIView.h"

#include <atomic>
#include <cstdint>

namespace {

// Blocks are numbered as they are queued, across all views, so that a view can tell the blocks queued before
// it was bound to its present unit from those after. [any-thread]
std::atomic<std::uint64_t> gNextBlockNumber{0};

// [main-thread] A queued block reaches its view only while that view is live and bound to the unit that
// queued it. It is sent by selector, as the platform's main-thread messages are, so that a subclass or a host
// that adds its own "QLNACallback:" sees it.
void deliverBlock(void* context, std::uint64_t number, NSObject* block) {
    if (!QuillaneCocoaUIView::deliversBlock(context, number)) return;
    auto view = NSRef<QuillaneCocoaUIView>::retain(static_cast<QuillaneCocoaUIView*>(context));
    view->performSelector("QLNACallback:", block);
}

} // namespace

std::uint64_t TunerBlockNextNumber() {
    return gNextBlockNumber.load(std::memory_order_seq_cst);
}

NSArray* TunerBlockRunLoopModes() {
    // A function-local static is initialised exactly once, even when several units deliver their first
    // blocks at the same moment on different threads; it is never released.
    static NSArray* const modes = [] {
        auto* list = new NSMutableArray;
        for (NSString* mode : {NSDefaultRunLoopMode, NSModalPanelRunLoopMode, NSEventTrackingRunLoopMode,
                               NSConnectionReplyMode})
            list->addObject(mode);
        return list;
    }();
    return modes;
}

void TunerBlockDispatcher(void* context, const Float32* samples, UInt32 frames) {
    // Nothing may escape into the unit's render call: without memory for the copy or the message, this block
    // is dropped and the next one tries again.
    try {
        // The mode list, and the run loop's expansion of it, exist from the first block on.
        static const NSRunLoop::ModeSet modes = NSRunLoop::expandedModes(TunerBlockRunLoopModes());
        // The block's own copy; the product in 64 bits.
        const std::uint64_t bytes = samples ? static_cast<std::uint64_t>(frames) * 4u : 0u;
        auto block = NSRef<NSData>::adopt(NSData::newDataWithBytes(samples, static_cast<NSUInteger>(bytes)));
        // Queued without waiting, as one plain message that holds the block. The context travels as a plain
        // pointer: it is not read here, and the main thread decides whether it still names a view.
        NSRunLoop::mainRunLoop()->performInModes(&deliverBlock, context,
                                                 gNextBlockNumber.fetch_add(1, std::memory_order_seq_cst),
                                                 block.get(), modes);
    } catch (...) {
    }
}
