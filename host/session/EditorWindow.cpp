// SPDX-License-Identifier: MIT
// [main-thread]
#include "host/session/EditorWindow.h"

#include "host/errors/HostError.h"

#include <memory>

namespace {

// How often the run is looked at between the view's own messages.
constexpr double kTurnSeconds = 0.02;

// Queues a single look, which queues the next one only after it has returned true, so looks never
// pile up however long one takes. The callback holds look by reference, so the caller must keep it
// alive while the loop runs, but shares ownership of alive, which can outlast run().
void scheduleLook(const std::function<bool()>& look, NSApplication* app, NSArray* modes,
                  const std::shared_ptr<bool>& alive) {
    NSRunLoop::mainRunLoop()->performAfterDelay(
        kTurnSeconds,
        [&look, app, modes, alive] {
            // Must come before anything else: once run() has returned, look and modes may no
            // longer exist.
            if (!*alive) return;
            NSAutoreleasePool pool;
            if (look())
                scheduleLook(look, app, modes, alive);
            else
                app->terminate();
        },
        modes);
}

} // namespace

EditorWindow::EditorWindow(TunerHost& host, const std::string& subtitle, double extraHeight)
    : editorView_(host.editor().view()), editorHeight_(editorView_->frame().size.height),
      extraHeight_(extraHeight) {
    const double width = editorView_->frame().size.width;
    NSView* content = editorView_;
    // With a 400 by 300 editor and 60 extra, the container is 400 by 360 and the editor keeps y
    // from 0 to 300, leaving 300 to 360 free.
    if (extraHeight > 0) {
        container_ = NSRef<NSView>::adopt(new NSView());
        container_->initWithFrame(NSMakeRect(0, 0, width, editorHeight_ + extraHeight));
        editorView_->setFrame(NSMakeRect(0, 0, width, editorHeight_));
        container_->addSubview(editorView_);
        content = container_.get();
    }
    window_ = NSRef<NSWindow>::adopt(new NSWindow());
    const std::string title = host.editor().title() + " \u2014 " + subtitle;
    if (!window_->initWithContentRect(NSMakeRect(120, 120, width, editorHeight_ + extraHeight),
                                      NSString::stringWithStdString(title)))
        throw HostError("cannot make a window for the editor view");
    window_->setContentView(content);
    NSApplication::sharedApplication()->setTerminatesAfterLastWindowClosed(true);
}

EditorWindow::~EditorWindow() {
    // The view belongs to the host's Editor, which must therefore outlive this window; it is
    // detached before the container goes.
    if (container_) editorView_->removeFromSuperview();
    window_->setContentView(nullptr);
    window_->close();
}

NSView* EditorWindow::content() const {
    return container_ ? container_.get() : editorView_;
}

void EditorWindow::run(const std::function<bool()>& look, const std::function<void()>& shown,
                       bool showWindow) {
    NSApplication* app = NSApplication::sharedApplication();
    // Listing the modal and event-tracking modes keeps the looks coming while a panel is open or a
    // control is being dragged.
    NSArray* modes = NSArray::arrayWithObjects(
        {NSDefaultRunLoopMode, NSModalPanelRunLoopMode, NSEventTrackingRunLoopMode});
    // The array comes autoreleased, and every rescheduled look uses it again, so it is held until
    // the loop ends.
    modes->retain();
    // A look still queued when the loop is left finds this false and does nothing.
    auto alive = std::make_shared<bool>(true);
    if (showWindow) window_->makeKeyAndOrderFront();
    if (shown) shown();
    scheduleLook(look, app, modes, alive);
    // Either way out clears the flag and releases the array, so an exception leaves no live look
    // behind.
    try {
        app->run();
    } catch (...) {
        *alive = false;
        modes->release();
        throw;
    }
    *alive = false;
    modes->release();
}
