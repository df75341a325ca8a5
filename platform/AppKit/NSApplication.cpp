// SPDX-License-Identifier: MIT
// The application over QApplication: its creation (offscreen without a display), the main run loop in the
// default and modal-panel modes, and the event-tracking mode while the mouse is held in a control.
// [main-thread]
#include "AppKit/AppKitPrivate.h"

#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace ql::appkit {
namespace {

constexpr const char* kViewProperty = "quillaneView";
// How long one modal run of the loop may last before runModalForWindow() looks at its flags again; stop()
// ends a run at once, so this only bounds the wait of a loop nobody stops.
constexpr NSTimeInterval kRunSlice = 1000.0;

// The event loop of run(), which terminate() quits.
QPointer<QEventLoop> gRunning;

// While a mouse button is held down in a control, the main run loop reports NSEventTrackingRunLoopMode, as
// AppKit's tracking loops do; messages queued for the default mode wait until the button is released.
class TrackingFilter : public QObject {
  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (!tracking_ && watched->isWidgetType()) {
                auto* widget = static_cast<QWidget*>(watched);
                if (widget->isEnabled() && dynamic_cast<NSControl*>(viewForWidget(widget))) begin();
            }
            break;
        case QEvent::MouseButtonRelease:
            if (tracking_ && static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) end();
            break;
        default:
            break;
        }
        return false;
    }

  private:
    // The mode set here is the one the main loop reports while Qt's own event loop runs (as in run());
    // nothing else changes it, so the end of tracking goes back to the default mode.
    void begin() {
        tracking_ = true;
        NSRunLoop::mainRunLoop()->setCurrentModeForTracking(NSEventTrackingRunLoopMode);
    }
    // Going back performs the messages that waited, which may destroy the very widget the release is on its
    // way to; so it happens once the release has been delivered, unless a new press tracks again first.
    void end() {
        tracking_ = false;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!tracking_) NSRunLoop::mainRunLoop()->setCurrentModeForTracking(nullptr);
            },
            Qt::QueuedConnection);
    }

    bool tracking_ = false;
};

} // namespace

QApplication* ensureApplication() {
    static QPointer<QApplication> prepared;
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (prepared != app) {
            prepared = app;
            app->installEventFilter(new TrackingFilter(app));
        }
        return app;
    }
    if (QCoreApplication::instance()) {
        std::fprintf(stderr,
                     "AppKit: a Qt core application exists that is not a QApplication; views need one "
                     "(create the NSApplication before anything else starts Qt)\n");
        std::abort();
    }
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QApplication keeps argc and argv for its whole life.
    static int argc = 1;
    static char arg0[] = "quillane";
    static char* argv[] = {arg0, nullptr};
    auto* app = new QApplication(argc, argv);
    app->setQuitOnLastWindowClosed(false); // run() ends by terminate(), see NSWindow
    return ensureApplication();
}

NSView* viewForWidget(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        QVariant v = w->property(kViewProperty);
        if (v.isValid()) return reinterpret_cast<NSView*>(v.value<quintptr>());
    }
    return nullptr;
}

void bindWidget(QWidget* widget, NSView* view) {
    widget->setProperty(kViewProperty, QVariant::fromValue(reinterpret_cast<quintptr>(view)));
}

void deliverUserAction(NSControl* control) {
    // The action may drop the last other reference to its sender (a pop-up rebuilt by its own action).
    NSRef<NSControl> hold = NSRef<NSControl>::retain(control);
    NSAutoreleasePool pool;
    try {
        control->sendAction();
    } catch (const NSException& e) {
        std::fprintf(stderr, "*** %s raised in the action %s of %s: %s\n",
                     e.name() ? e.name()->UTF8String() : "?", control->action(),
                     control->getClass()->name().c_str(), e.reason() ? e.reason()->UTF8String() : "");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "*** exception raised in the action %s of %s: %s\n", control->action(),
                     control->getClass()->name().c_str(), e.what());
    }
}

QString toQString(NSString* s) {
    return s ? QString::fromStdString(s->stdString()) : QString();
}

NSString* fromQString(const QString& s) {
    return NSString::stringWithStdString(s.toStdString());
}

} // namespace ql::appkit

QL_CLASS(NSApplication, NSObject)

NSApplication* NSApplication::sharedApplication() {
    ql::appkit::ensureApplication();
    static NSApplication* shared = new NSApplication(); // lives as long as the process
    return shared;
}

// Qt's own event loop, which the main run loop rides on in its default mode; in this loop the main run loop
// also reports the event-tracking mode while the mouse is held in a control.
void NSApplication::run() {
    if (running_) return;
    ql::appkit::ensureApplication();
    running_ = true;
    terminated_ = false;
    QEventLoop loop;
    ql::appkit::gRunning = &loop;
    NSRunLoop::attachMainToQt();
    loop.exec();
    ql::appkit::gRunning = nullptr;
    running_ = false;
    terminated_ = false;
}

void NSApplication::terminate() {
    if (!running_) return;
    terminated_ = true;
    if (modalWindow_) NSRunLoop::mainRunLoop()->stop(); // the modal run inside ends first
    if (ql::appkit::gRunning) ql::appkit::gRunning->quit();
}

void NSApplication::runModalForWindow(NSWindow* window) {
    if (!window || !window->qtWidget()) return;
    NSWindow* outerWindow = modalWindow_;
    bool outerStopped = modalStopped_;
    modalWindow_ = window;
    modalStopped_ = false;
    NSRef<NSWindow> hold = NSRef<NSWindow>::retain(window);
    if (!window->qtWidget()->isVisible()) window->qtWidget()->setWindowModality(Qt::ApplicationModal);
    window->makeKeyAndOrderFront();
    NSRunLoop* loop = NSRunLoop::mainRunLoop();
    while (!modalStopped_ && !terminated_)
        loop->runMode(NSModalPanelRunLoopMode, ql::appkit::kRunSlice);
    modalWindow_ = outerWindow;
    modalStopped_ = outerStopped;
    if (terminated_ && outerWindow) loop->stop(); // the modal run around this one ends too
}

void NSApplication::stopModal() {
    if (!modalWindow_) return;
    modalStopped_ = true;
    NSRunLoop::mainRunLoop()->stop();
}
