// SPDX-License-Identifier: MIT
// Run loops: messages from several threads in queue order, messages that wait for their mode, nested
// runs, Qt's event loop as the main loop, delayed messages and performSelectorOnMainThread.
#include "Foundation/Foundation.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

// Queues messages on run loops, runs a loop in a chosen mode and checks what was performed, in
// which order and on whose references. Messages come from the test itself or from worker threads
// and are performed on the thread that runs the loop. The main loop outlives each test, so the
// fixture drains it afterwards. Time limits in these tests are far above the expected run time and
// serve to turn a lost message or stop into a failure.
int gProbeDeallocs = 0;

// The receiver for performSelectorOnMainThread: it records what arrived, and its dealloc shows
// when the last reference went.
class Probe : public NSObject {
    QL_DECLARE_CLASS(Probe)
  public:
    std::vector<std::size_t> received; // lengths of the data handed to take:
    // Atomic because the main thread counts up while the number can be read from a worker thread.
    std::atomic<int> pings{0};
    void take(NSData* data) { received.push_back(data ? data->length() : 0); }
    void ping() { ++pings; }

  protected:
    // The count is taken before the base call, since the object must not be touched after it.
    void dealloc() override {
        ++gProbeDeallocs;
        NSObject::dealloc();
    }
};

} // namespace

// These strings are the selector names the tests pass to performSelectorOnMainThread, so the
// spellings must match, colon included.
QL_CLASS(Probe, NSObject, ql::method("take:", &Probe::take), ql::method("ping", &Probe::ping))

namespace {

// Qt wants argc and argv to outlive its application object.
int gArgc = 1;
char gArg0[] = "FoundationRunLoopTest";
char* gArgv[] = {gArg0, nullptr};

// The array comes from a convenience constructor and is not the caller's to release. A worker
// thread that calls this opens its own autorelease pool first.
NSArray* modes(std::initializer_list<NSString*> names) {
    NSMutableArray* a = NSMutableArray::array();
    for (NSString* n : names)
        a->addObject(n);
    return a;
}

NSRunLoop* mainLoop() {
    return NSRunLoop::mainRunLoop();
}

// Everything in these tests runs on the main thread (the test thread) unless a std::thread says otherwise.
class FoundationRunLoop : public testing::Test {
  protected:
    // The tests run the main loop directly, so they must be on its thread. A fatal failure here
    // makes GoogleTest skip the test body.
    void SetUp() override { ASSERT_EQ(NSRunLoop::currentRunLoop(), NSRunLoop::mainRunLoop()); }
    void TearDown() override {
        // Leave nothing queued for the next test.
        mainLoop()->runOnce(NSDefaultRunLoopMode);
        // A message is performed only when the loop runs in one of its modes, hence one pass for
        // each. A leftover would run in a later test, with references to locals that are gone.
        mainLoop()->runOnce(NSModalPanelRunLoopMode);
        mainLoop()->runOnce(NSEventTrackingRunLoopMode);
        mainLoop()->runOnce(NSConnectionReplyMode);
        mainLoop()->setCurrentModeForTracking(nullptr);
    }
    // As a member it outlives TearDown, so messages performed while draining still have a pool.
    NSAutoreleasePool pool_;
};

// ---- Several producers ---------------------------------------------------------------------------------

enum class Driver { runMode, qtExec };

// Runs one test body with either driver, so that both ways of running the main loop must give the
// same order.
class FoundationRunLoopProducers : public FoundationRunLoop, public testing::WithParamInterface<Driver> {};

TEST_P(FoundationRunLoopProducers, DeliverEveryMessageInOrderPerThread) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 3000;
    std::vector<std::vector<int>> seen(kThreads); // touched by the main thread only
    std::atomic<int> total{0};

    // Stays null for the runMode driver, which shows that the loop works without a Qt application.
    std::unique_ptr<QCoreApplication> app;
    if (GetParam() == Driver::qtExec) app = std::make_unique<QCoreApplication>(gArgc, gArgv);

    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is copied because the loop variable moves on. The two references hold
        // because the threads are joined and the loop is run before the test ends.
        producers.emplace_back([t, &seen, &total] {
            NSAutoreleasePool pool;
            // Each thread its own mode set; every set includes the default mode the loop runs in.
            NSArray* set = t == 0   ? modes({NSDefaultRunLoopMode})
                           : t == 1 ? modes({NSRunLoopCommonModes})
                           : t == 2 ? modes({NSModalPanelRunLoopMode, NSDefaultRunLoopMode})
                                    : modes({NSDefaultRunLoopMode, NSModalPanelRunLoopMode,
                                             NSEventTrackingRunLoopMode, NSConnectionReplyMode});
            for (int i = 0; i < kPerThread; ++i) {
                mainLoop()->performInModes(
                    [t, i, &seen, &total] {
                        seen[t].push_back(i);
                        ++total;
                    },
                    set);
            }
        });
    }

    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    if (GetParam() == Driver::qtExec) {
        QTimer check;
        // exec() does not return by itself, so the timer looks every 5 ms whether all 12000
        // messages have arrived or the deadline has passed.
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (total == kThreads * kPerThread || std::chrono::steady_clock::now() > giveUp) app->quit();
        });
        check.start(5);
        app->exec();
    } else {
        // Short runs of 0.01 seconds let the count and the deadline be looked at again and again.
        while (total < kThreads * kPerThread && std::chrono::steady_clock::now() < giveUp)
            mainLoop()->runMode(NSDefaultRunLoopMode, 0.01);
    }
    for (auto& p : producers)
        p.join();
    // No producer is left, so this pass performs whatever is still queued, such as after the
    // deadline has passed.
    mainLoop()->runOnce(NSDefaultRunLoopMode);

    EXPECT_EQ(total, kThreads * kPerThread);
    for (int t = 0; t < kThreads; ++t) {
        // The size is asserted first because the loop below indexes up to it. Only the order
        // within one thread is checked; how the threads interleave is left open.
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kPerThread)) << "thread " << t;
        for (int i = 0; i < kPerThread; ++i)
            ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, FoundationRunLoopProducers,
                         testing::Values(Driver::runMode, Driver::qtExec),
                         [](const auto& p) { return p.param == Driver::runMode ? "runMode" : "qtExec"; });

// ---- Modes ---------------------------------------------------------------------------------------------

TEST_F(FoundationRunLoop, DefaultModeMessageWaitsWhileTheLoopRunsInModalPanelMode) {
    std::vector<std::string> log;
    // The mode is read when the message runs, not when it is queued, so the log shows which run
    // performed it.
    auto record = [&log](const char* name) {
        return
            [&log, name] { log.push_back(std::string(name) + "@" + mainLoop()->currentMode()->stdString()); };
    };
    mainLoop()->performInModes(record("A"), modes({NSDefaultRunLoopMode}));
    mainLoop()->performInModes(record("B"), modes({NSRunLoopCommonModes}));
    mainLoop()->performInModes(record("C"), modes({NSModalPanelRunLoopMode}));
    mainLoop()->performInModes(record("D"), modes({NSDefaultRunLoopMode}));
    mainLoop()->performInModes(record("E"), modes({NSConnectionReplyMode}));

    // B is queued for the common modes, which include the modal panel mode, so it runs here along
    // with C. A, D and E do not name this mode.
    mainLoop()->runMode(NSModalPanelRunLoopMode, 0.02);
    EXPECT_EQ(log, (std::vector<std::string>{"B@NSModalPanelRunLoopMode", "C@NSModalPanelRunLoopMode"}));
    mainLoop()->runOnce(NSModalPanelRunLoopMode); // nothing new: A and D still wait
    EXPECT_EQ(log.size(), 2u);

    // A and D keep their queue order although B and C, queued between them, have already run. The
    // logged name is the string value of NSDefaultRunLoopMode.
    mainLoop()->runOnce(NSDefaultRunLoopMode);
    EXPECT_EQ(log, (std::vector<std::string>{"B@NSModalPanelRunLoopMode", "C@NSModalPanelRunLoopMode",
                                             "A@kCFRunLoopDefaultMode", "D@kCFRunLoopDefaultMode"}));
    // The reply mode is not one of the common modes, so E needs a run of its own.
    mainLoop()->runOnce(NSConnectionReplyMode);
    EXPECT_EQ(log.back(), "E@NSConnectionReplyMode");
    EXPECT_EQ(mainLoop()->currentMode(), nullptr); // not running
}

TEST_F(FoundationRunLoop, NestedRunPerformsItsModeAndTheOuterRunResumesAfterStop) {
    std::vector<std::string> log;
    auto note = [&log](const char* s) { return [&log, s] { log.push_back(s); }; };
    mainLoop()->performInModes(
        [&] {
            log.push_back("outer begins");
            mainLoop()->performInModes(note("X default"), modes({NSDefaultRunLoopMode}));
            mainLoop()->performInModes(note("Y modal"), modes({NSModalPanelRunLoopMode}));
            mainLoop()->performInModes(
                [&] {
                    log.push_back("Z stops");
                    // Ends only the innermost run: the outer message goes on after its runMode
                    // call, and the outer pass still performs X.
                    mainLoop()->stop();
                },
                modes({NSModalPanelRunLoopMode}));
            mainLoop()->performInModes(note("W modal"), modes({NSModalPanelRunLoopMode}));
            // Runs the loop from inside a message. Y and Z are performed here, X waits because it
            // names only the default mode, and W is left over because Z stops the run before its
            // turn.
            mainLoop()->runMode(NSModalPanelRunLoopMode, 30.0); // a modal panel
            log.push_back("outer ends");
        },
        modes({NSDefaultRunLoopMode}));
    const auto start = std::chrono::steady_clock::now();
    // X is queued while this pass is already performing the outer message, and the same pass still
    // picks it up afterwards.
    mainLoop()->runOnce(NSDefaultRunLoopMode);
    // The limit lies below the panel's 30 seconds, so a run that ended by timeout would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)); // stop() ended the panel
    EXPECT_EQ(log,
              (std::vector<std::string>{"outer begins", "Y modal", "Z stops", "outer ends", "X default"}));
    mainLoop()->runOnce(NSModalPanelRunLoopMode); // W waited for the next modal run, nothing was lost
    EXPECT_EQ(log.back(), "W modal");
}

TEST_F(FoundationRunLoop, StopFromAnotherThreadEndsTheRun) {
    std::atomic<bool> running{false};
    // Queued as a message, the flag can only be set from inside the run, so the other thread
    // cannot call stop() too early.
    mainLoop()->performInModes([&] { running = true; }, modes({NSDefaultRunLoopMode}));
    std::thread other([&] {
        while (!running)
            std::this_thread::yield(); // the run has begun: stop() must reach it
        mainLoop()->stop();
    });
    const auto start = std::chrono::steady_clock::now();
    mainLoop()->runMode(NSDefaultRunLoopMode, 60.0);
    other.join();
    EXPECT_TRUE(running);
    // Half of the 60 seconds allowed to the run, so only stop() can have ended it in time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST_F(FoundationRunLoop, QtEventLoopRunsTheMainLoopInTheTrackingMode) {
    QCoreApplication app(gArgc, gArgv);
    std::vector<std::string> log;
    // Sets the mode in which messages are performed while Qt's event loop is in charge, as during
    // a mouse drag.
    mainLoop()->setCurrentModeForTracking(NSEventTrackingRunLoopMode);
    mainLoop()->performInModes([&] { log.push_back("default"); }, modes({NSDefaultRunLoopMode}));
    mainLoop()->performInModes([&] { log.push_back(mainLoop()->currentMode()->stdString()); },
                               modes({NSEventTrackingRunLoopMode}));
    // Ends at the first logged message, so the check below also shows that the default message did
    // not run before it.
    for (int i = 0; i < 20 && log.empty(); ++i) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_EQ(log, std::vector<std::string>{"NSEventTrackingRunLoopMode"}); // the default message waits
    mainLoop()->setCurrentModeForTracking(NSDefaultRunLoopMode);            // the mouse is let go
    // No events are processed between the change of mode and this check, so the change itself must
    // perform the waiting message.
    EXPECT_EQ(log, (std::vector<std::string>{"NSEventTrackingRunLoopMode", "default"}));

    // A modal run inside Qt's loop: a message from another thread arrives, stop() ends it.
    std::thread other([] {
        NSAutoreleasePool pool;
        // stop() travels as a modal message, so it is performed inside the modal run even if it
        // was queued before that run began.
        mainLoop()->performInModes([] { mainLoop()->stop(); }, modes({NSModalPanelRunLoopMode}));
    });
    const auto start = std::chrono::steady_clock::now();
    mainLoop()->runMode(NSModalPanelRunLoopMode, 60.0);
    other.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST_F(FoundationRunLoop, DelayedMessageWaitsForTheClock) {
    double now = 1000.0;
    // The test moves the clock by hand, so due times do not depend on how fast the machine is.
    NSDate::setClockSource([&] { return now; });
    std::vector<int> log;
    // Queued before the shorter delay on purpose: the order must follow the due times, 1000.2 and
    // then 1000.5, not the order of the calls.
    mainLoop()->performAfterDelay(
        0.5, [&] { log.push_back(2); }, modes({NSDefaultRunLoopMode}));
    mainLoop()->performAfterDelay(
        0.2, [&] { log.push_back(1); }, modes({NSDefaultRunLoopMode}));
    // Due at the same time as the message above but only in modal mode, so it stays queued through
    // the default runs until the modal run at the end.
    mainLoop()->performAfterDelay(
        0.2, [&] { log.push_back(9); }, modes({NSModalPanelRunLoopMode}));
    mainLoop()->runOnce(NSDefaultRunLoopMode);
    EXPECT_TRUE(log.empty());
    // Exactly the due time of the 0.2 second message, which already counts as due.
    now = 1000.2;
    mainLoop()->runOnce(NSDefaultRunLoopMode);
    EXPECT_EQ(log, std::vector<int>{1});
    now = 1001.0;
    mainLoop()->runOnce(NSDefaultRunLoopMode);
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    mainLoop()->runOnce(NSModalPanelRunLoopMode);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 9}));
    // The clock source refers to a local variable, so it has to be removed before the test
    // returns.
    NSDate::setClockSource(nullptr);
}

TEST_F(FoundationRunLoop, ExceptionInAMessageIsLoggedAndLaterMessagesRun) {
    std::vector<std::string> lines;
    NSLogSetSink([&](const std::string& l) { lines.push_back(l); });
    bool later = false;
    // The exception must stay inside the loop: runOnce returns normally and the second message
    // still runs.
    mainLoop()->performInModes([] { NSException::raise(NSRangeException, "index %d", 3); },
                               modes({NSDefaultRunLoopMode}));
    mainLoop()->performInModes([&] { later = true; }, modes({NSDefaultRunLoopMode}));
    mainLoop()->runOnce(NSDefaultRunLoopMode);
    // The sink is removed before the assertions, because a failing ASSERT leaves the test at once
    // and the sink refers to a local.
    NSLogSetSink(nullptr);
    EXPECT_TRUE(later);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("NSRangeException: index 3"), std::string::npos) << lines[0];
}

TEST_F(FoundationRunLoop, EachThreadHasItsOwnLoop) {
    std::atomic<bool> ran{false};
    std::thread worker([&] {
        NSAutoreleasePool pool;
        NSRunLoop* mine = NSRunLoop::currentRunLoop();
        EXPECT_NE(mine, mainLoop());
        // The CoreFoundation calls return the very same objects as NSRunLoop, so the pointers can
        // be compared.
        EXPECT_EQ(CFRunLoopGetCurrent(), mine);
        EXPECT_EQ(CFRunLoopGetMain(), mainLoop());
        mine->performInModes([&] { ran = true; }, modes({NSDefaultRunLoopMode}));
        // A run in another mode leaves the message queued, and the default run below then performs
        // it.
        mine->runMode(NSModalPanelRunLoopMode, 0.01);
        EXPECT_FALSE(ran);
        mine->runMode(NSDefaultRunLoopMode, 0.01);
        EXPECT_TRUE(ran);
    });
    worker.join();
    EXPECT_TRUE(ran);
}

// ---- performSelectorOnMainThread -----------------------------------------------------------------------

TEST_F(FoundationRunLoop, PerformSelectorOnMainThreadKeepsReceiverAndArgumentAlive) {
    // The counter is shared by all probes, so it starts again from zero here.
    gProbeDeallocs = 0;
    // The only reference is given up by the render thread, not by this one.
    Probe* probe = new Probe;
    std::thread render([probe] {
        // As the block dispatcher does it: copy, queue without waiting, drop its own references.
        const float samples[3] = {0.1f, 0.2f, 0.3f};
        NSData* block = NSData::newDataWithBytes(samples, sizeof samples);
        NSAutoreleasePool pool;
        probe->performSelectorOnMainThread("take:", block, NO,
                                           modes({NSDefaultRunLoopMode, NSModalPanelRunLoopMode,
                                                  NSEventTrackingRunLoopMode, NSConnectionReplyMode}));
        // After these two releases the queued message is the only owner of the data and the probe.
        block->release();
        probe->release();
    });
    render.join();
    EXPECT_EQ(gProbeDeallocs, 0); // the queued message holds the probe
    // Allowed only because the queued message still keeps the probe alive.
    probe->retain();              // to look at it after the message has run
    mainLoop()->runOnce(NSEventTrackingRunLoopMode);
    // Three floats of 4 bytes make 12.
    EXPECT_EQ(probe->received, std::vector<std::size_t>{12});
    EXPECT_EQ(probe->retainCount(), 1u); // the message let go of it
    probe->release();
    EXPECT_EQ(gProbeDeallocs, 1);
}

// A plain message from another thread: it runs in any mode of a set expanded once, with its context and tag,
// holds its object until it has run, and a set without modes queues nothing.
TEST_F(FoundationRunLoop, PlainMessageRunsInItsModeSetAndHoldsItsObject) {
    struct Seen {
        void* context = nullptr;
        std::uint64_t tag = 0;
        std::size_t length = 0;
        int calls = 0;
    };
    static Seen seen;
    // The lambda below captures nothing and reports through this static, so values from an earlier
    // run of the test must be cleared.
    seen = {};
    const NSRunLoop::ModeSet panel = NSRunLoop::expandedModes(modes({NSModalPanelRunLoopMode}));
    // The common set expands to three modes, listed in sorted order, and the reply mode is not
    // among them.
    const NSRunLoop::ModeSet common = NSRunLoop::expandedModes(modes({NSRunLoopCommonModes}));
    const NSRunLoop::ModeSet none = NSRunLoop::expandedModes(modes({}));
    EXPECT_EQ(*common, (std::vector<std::string>{"NSEventTrackingRunLoopMode", "NSModalPanelRunLoopMode",
                                                 "kCFRunLoopDefaultMode"}));
    EXPECT_TRUE(none->empty());
    const NSRunLoop::PlainMessage note = [](void* context, std::uint64_t tag, NSObject* object) {
        seen.context = context;
        seen.tag = tag;
        seen.length = dynamic_cast<NSData*>(object)->length();
        ++seen.calls;
    };
    const float samples[3] = {0.1f, 0.2f, 0.3f};
    NSData* block = NSData::newDataWithBytes(samples, sizeof samples);
    int marker = 0;
    std::thread render([&] {
        mainLoop()->performInModes(note, &marker, 42, block, panel);
        // The empty set means this message is dropped without retaining the data. Otherwise the
        // count below would be 3 and tag 43 could show up.
        mainLoop()->performInModes(note, &marker, 43, block, none);
    });
    render.join();
    // One reference from newDataWithBytes and one from the message with tag 42.
    EXPECT_EQ(block->retainCount(), 2u); // the queued message holds it
    mainLoop()->runOnce(NSDefaultRunLoopMode);
    EXPECT_EQ(seen.calls, 0);
    mainLoop()->runOnce(NSModalPanelRunLoopMode);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.context, &marker);
    EXPECT_EQ(seen.tag, 42u);
    EXPECT_EQ(seen.length, 12u);
    EXPECT_EQ(block->retainCount(), 1u);
    block->release();
}

// Null and an empty array both mean no modes. That differs from leaving the argument out, as the
// next test does, where the message does run.
TEST_F(FoundationRunLoop, PerformSelectorOnMainThreadWithoutModesDoesNothing) {
    NSRef<Probe> probe = NSRef<Probe>::adopt(new Probe);
    probe->performSelectorOnMainThread("ping", nullptr, NO, nullptr);
    probe->performSelectorOnMainThread("ping", nullptr, NO, NSArray::array());
    // adopt takes over the reference from new, so a count of 1 shows that neither call kept the
    // probe.
    EXPECT_EQ(probe->retainCount(), 1u);
    mainLoop()->runOnce(NSDefaultRunLoopMode);
    EXPECT_EQ(probe->pings, 0);
}

TEST_F(FoundationRunLoop, PerformSelectorOnMainThreadWaitsWhenAsked) {
    NSRef<Probe> probe = NSRef<Probe>::adopt(new Probe);
    // The main thread would wait for itself if this were queued, so it is performed directly,
    // before any run of the loop.
    probe->performSelectorOnMainThread("ping", nullptr, YES); // on the main thread: at once
    EXPECT_EQ(probe->pings, 1);

    std::atomic<bool> returned{false};
    int seenByWorker = -1;
    std::thread worker([&] {
        NSAutoreleasePool pool;
        probe->performSelectorOnMainThread("ping", nullptr, YES);
        seenByWorker = probe->pings;
        // Set last, so the main thread keeps running the loop until the worker has stored what it
        // saw.
        returned = true;
    });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The worker is blocked until the main thread performs its message, so the loop must keep
    // running here before the join.
    while (!returned && std::chrono::steady_clock::now() < giveUp)
        mainLoop()->runMode(NSDefaultRunLoopMode, 0.01);
    worker.join();
    EXPECT_EQ(seenByWorker, 2); // the worker came back only after the main thread had performed it
}

} // namespace
