// SPDX-License-Identifier: MIT
// The application's run loop: run() in the default mode, modal panels in their own mode, and the
// event-tracking mode while the mouse is held in a control. [main-thread]
#include "AppKitTestSupport.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <string>

namespace {

// Answers for the moment of the call, so tests call it from code the loop itself is running. A
// null mode becomes "(none)", which lets every caller compare plain strings.
std::string mode() {
    NSString* m = NSRunLoop::mainRunLoop()->currentMode();
    return m ? m->stdString() : "(none)";
}

// Queues `fn` for one mode only: it waits until the loop runs in `inMode`. Callers capture their
// locals by reference, so the message has to be delivered while those locals still exist.
void perform(NSString* inMode, std::function<void()> fn) {
    NSRunLoop::mainRunLoop()->performInModes(std::move(fn), NSArray::arrayWithObjects({inMode}));
}

// Runs the application with `body` as its first event; a watchdog ends a run that would never end.
bool runApplication(std::function<void()> body) {
    NSApplication* app = NSApplication::sharedApplication();
    bool watchdog = false;
    // This only queues `body`; it runs once app->run() below handles events, so mode() inside it
    // reports the live run.
    QTimer::singleShot(0, qApp, std::move(body));
    // Being a local, the timer goes away with its connection on return. It can't fire into a later
    // run or touch `watchdog` and `app` after they are gone.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        watchdog = true;
        app->terminate();
    });
    timer.start(10000);
    app->run();
    // False only if the 10000 ms ran out; a run ended by terminate() or by a closing window gives
    // true.
    return !watchdog;
}

class AppKitRunLoop : public AppKitTest {};

// The body logs each stage in `seen`, and the whole sequence is compared at the end, so a wrong
// order fails as well as a wrong mode.
TEST_F(AppKitRunLoop, MouseHeldInAControlTracksAndHoldsDefaultModeMessages) {
    auto stepper = make<NSStepper>(NSMakeRect(0, 0, 19, 28));
    auto plain = make<NSView>(NSMakeRect(0, 0, 50, 50));
    stepper->qtWidget()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stepper->qtWidget()));
    auto* up = stepper->qtWidget()->findChild<QToolButton*>("up");

    std::vector<std::string> seen;
    ASSERT_TRUE(runApplication([&] {
        seen.push_back(mode());
        QTest::mousePress(up, Qt::LeftButton);
        seen.push_back(mode());
        bool delivered = false;
        perform(NSDefaultRunLoopMode, [&] { delivered = true; });
        // Gives the queued message a chance to run while the button is still down. "held"
        // therefore means the mode kept it back, not that no events were handled.
        QCoreApplication::processEvents();
        seen.push_back(delivered ? "delivered while tracking" : "held");
        QTest::mouseRelease(up, Qt::LeftButton);
        QCoreApplication::processEvents(); // the release has reached the stepper: tracking ends
        seen.push_back(mode());
        seen.push_back(delivered ? "delivered" : "still held");
        // A press outside any control does not track.
        QTest::mousePress(plain->qtWidget(), Qt::LeftButton);
        seen.push_back(mode());
        QTest::mouseRelease(plain->qtWidget(), Qt::LeftButton);
        NSApplication::sharedApplication()->terminate();
    }));
    const std::vector<std::string> expected = {
        "kCFRunLoopDefaultMode", "NSEventTrackingRunLoopMode", "held", "kCFRunLoopDefaultMode", "delivered",
        "kCFRunLoopDefaultMode"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(stepper->doubleValue(), 1); // and the click itself stepped the value
}

TEST_F(AppKitRunLoop, RunEndsByTerminateOrWithTheLastWindow) {
    for (bool byWindow : {false, true}) {
        auto window = NSRef<NSWindow>::adopt(new NSWindow());
        ASSERT_EQ(
            window->initWithContentRect(NSMakeRect(0, 0, 120, 80), NSString::stringWithUTF8String("Tuner")),
            window.get());
        window->makeKeyAndOrderFront();
        std::string inRun;
        EXPECT_TRUE(runApplication([&] {
            // Posting from inside the run makes delivery part of the test: if run() did not serve
            // the default mode, `inRun` would stay empty and the watchdog would end the run.
            perform(NSDefaultRunLoopMode, [&] {
                inRun = mode();
                if (byWindow)
                    window->close();
                else
                    NSApplication::sharedApplication()->terminate();
            });
        })) << (byWindow ? "closing the last window" : "terminate");
        EXPECT_EQ(inRun, "kCFRunLoopDefaultMode");
        EXPECT_FALSE(NSApplication::sharedApplication()->isRunning());
        // After the terminate() pass the window is still open; closing it keeps it from counting
        // as an open window in the next pass.
        window->close();
    }
}

TEST_F(AppKitRunLoop, EscapeControlWAndControlQCloseTheWindowOtherKeysDoNot) {
    struct KeyCase {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool closes;
    };
    // Each near miss changes one part of a closing key: W without Control, Control with E, Escape
    // with Shift.
    const KeyCase cases[] = {
        {Qt::Key_Escape, Qt::NoModifier, true},  {Qt::Key_W, Qt::ControlModifier, true},
        {Qt::Key_Q, Qt::ControlModifier, true},  {Qt::Key_W, Qt::NoModifier, false},
        {Qt::Key_E, Qt::ControlModifier, false}, {Qt::Key_Escape, Qt::ShiftModifier, false}};
    for (const KeyCase& c : cases) {
        auto window = NSRef<NSWindow>::adopt(new NSWindow());
        window->initWithContentRect(NSMakeRect(0, 0, 120, 80), NSString::stringWithUTF8String("Tuner"));
        auto content = make<NSView>(NSMakeRect(0, 0, 120, 80));
        window->setContentView(content.get());
        window->makeKeyAndOrderFront();
        // The closing cases have no terminate() of their own, so the run ends only because the
        // last window closed. If the key fails to close it, the watchdog fires and `ended` is
        // false.
        NSApplication::sharedApplication()->setTerminatesAfterLastWindowClosed(true);
        // The key goes to the content view, which leaves it to the window, as a control would.
        const bool ended = runApplication([&] {
            QTest::keyClick(content->qtWidget(), c.key, c.modifiers);
            // Nothing else would end the run for these keys. The 200 ms leave time for a wrong
            // close to happen, far below the watchdog's 10000 ms.
            if (!c.closes)
                QTimer::singleShot(200, qApp, [] { NSApplication::sharedApplication()->terminate(); });
        });
        EXPECT_TRUE(ended) << "key " << c.key;
        EXPECT_EQ(!window->qtWidget()->isVisible(), c.closes)
            << "key " << c.key << " modifiers " << c.modifiers;
        window->setContentView(nullptr);
        window->close();
    }
}

TEST_F(AppKitRunLoop, ModalPanelRunsInItsOwnMode) {
    for (bool byClosing : {false, true}) {
        auto window = NSRef<NSWindow>::adopt(new NSWindow());
        window->initWithContentRect(NSMakeRect(0, 0, 120, 80), NSString::stringWithUTF8String("Panel"));
        std::vector<std::string> seen;
        // Both messages are queued before the modal run starts, because runModalForWindow() does
        // not return until the second one ends it, by close() or stopModal().
        perform(NSDefaultRunLoopMode, [&] { seen.push_back("default message"); });
        perform(NSModalPanelRunLoopMode, [&] {
            seen.push_back(mode());
            EXPECT_EQ(NSApplication::sharedApplication()->modalWindow(), window.get());
            if (byClosing)
                window->close();
            else
                NSApplication::sharedApplication()->stopModal();
        });
        NSApplication::sharedApplication()->runModalForWindow(window.get());
        // The default-mode message waited through the whole modal run.
        EXPECT_EQ(seen, std::vector<std::string>{"NSModalPanelRunLoopMode"});
        EXPECT_EQ(NSApplication::sharedApplication()->modalWindow(), nullptr);
        // One pass in the default mode delivers the waiting message, taking `seen` from 1 entry to
        // 2. It also has to run before `seen`, which the message refers to, leaves scope.
        NSRunLoop::mainRunLoop()->runOnce(NSDefaultRunLoopMode);
        EXPECT_EQ(seen.size(), 2u);
        window->close();
    }
}

TEST_F(AppKitRunLoop, WindowHoldsItsContentView) {
    auto window = NSRef<NSWindow>::adopt(new NSWindow());
    window->initWithContentRect(NSMakeRect(0, 0, 200, 120), nullptr);
    auto view = make<NSView>(NSMakeRect(5, 5, 10, 10));
    window->setContentView(view.get());
    // One reference is held by `view` here and one by the window.
    EXPECT_EQ(view->retainCount(), 2u);
    EXPECT_EQ(view->qtWidget()->parentWidget(), window->qtWidget());
    EXPECT_EQ(view->frame().size.width, 200); // the content view fills the window
    window->makeKeyAndOrderFront();
    EXPECT_TRUE(window->qtWidget()->isVisible());
    EXPECT_TRUE(view->qtWidget()->isVisible());
    // A view added to a tree that is on screen shows at once.
    auto late = make<NSView>(NSMakeRect(1, 1, 5, 5));
    view->addSubview(late.get());
    EXPECT_TRUE(late->qtWidget()->isVisible());
    window->qtWidget()->resize(300, 150);
    // The resize may reach the view only through later events, so this handles events for up to
    // 2000 ms until the height is 150.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->frame().size.height == 150; }, 2000));
    // Detaching drops the window's reference and the Qt parent together; the view lives on through
    // the test's own reference, hence the count of 1.
    window->setContentView(nullptr);
    EXPECT_EQ(view->retainCount(), 1u);
    EXPECT_EQ(view->qtWidget()->parentWidget(), nullptr);
    window->close();
    EXPECT_FALSE(window->qtWidget()->isVisible());
}

} // namespace
