// SPDX-License-Identifier: MIT
// Run loops with modes. Any thread queues through a lock-free inbox and wakes the loop through its eventfd;
// the loop's own thread sorts messages by mode set and performs them in queue order. The main loop rides on
// Qt's event loop (a socket notifier on the eventfd) whenever a QCoreApplication exists.
#include "Foundation/NSRunLoop.h"

#include "Foundation/FoundationPrivate.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSException.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <deque>
#include <queue>

NSString* const NSDefaultRunLoopMode = NSSTR("kCFRunLoopDefaultMode");
NSString* const kCFRunLoopDefaultMode = NSSTR("kCFRunLoopDefaultMode");
NSString* const NSModalPanelRunLoopMode = NSSTR("NSModalPanelRunLoopMode");
NSString* const NSEventTrackingRunLoopMode = NSSTR("NSEventTrackingRunLoopMode");
NSString* const NSConnectionReplyMode = NSSTR("NSConnectionReplyMode");
NSString* const NSRunLoopCommonModes = NSSTR("kCFRunLoopCommonModes");

QL_CLASS(NSRunLoop, NSObject)

namespace {

constexpr const char* kDefaultMode = "kCFRunLoopDefaultMode";
constexpr const char* kCommonModes = "kCFRunLoopCommonModes";

pid_t currentTid() {
    return static_cast<pid_t>(::gettid());
}

// One queued message. Producers fill it and push it; from then on only the loop's thread touches it.
struct Message {
    Message() = default;
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
    ~Message() {
        if (object) object->release();
    }
    Message* next = nullptr;
    std::function<void()> fn;
    // Or, for messages that must cost nothing but this entry: call(context, tag, object), with one reference
    // to object held by the message.
    NSRunLoop::PlainMessage call = nullptr;
    void* context = nullptr;
    std::uint64_t tag = 0;
    NSObject* object = nullptr;
    NSRunLoop::ModeSet modes; // common modes expanded; sorted, no duplicates; shared, never changed
    bool delayed = false;
    NSTimeInterval due = 0; // on the NSDate clock, for delayed messages
    std::uint64_t seq = 0;  // queue order, given when the loop takes the message in
};

std::vector<std::string> expandModeNames(NSArray* modes) {
    std::vector<std::string> out;
    if (!modes) return out;
    for (NSUInteger i = 0; i < modes->count(); ++i) {
        auto* name = dynamic_cast<NSString*>(modes->objectAtIndex(i));
        if (!name) continue;
        if (name->stdString() == kCommonModes) {
            out.insert(out.end(), {kDefaultMode, "NSModalPanelRunLoopMode", "NSEventTrackingRunLoopMode"});
        } else {
            out.push_back(name->stdString());
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace

struct NSRunLoop::State {
    explicit State(pid_t ownerTid) : owner(ownerTid), wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~State() {
        detachFromQt();
        for (Message* m = inbox.exchange(nullptr); m;) {
            Message* next = m->next;
            delete m;
            m = next;
        }
        for (Bucket& b : buckets)
            for (Message* m : b.queue)
                delete m;
        for (; !timers.empty(); timers.pop())
            delete timers.top();
        if (wakeFd >= 0) ::close(wakeFd);
    }

    // ---- Any thread -----------------------------------------------------------------------------------

    const pid_t owner;
    const int wakeFd;
    std::atomic<Message*> inbox{nullptr}; // newest first (a Treiber stack the owner empties at once)
    std::atomic<bool> signalled{false};   // a wake-up is on its way; saves producers a write each
    std::atomic<bool> stopRequested{false};

    void push(Message* m) {
        Message* head = inbox.load(std::memory_order_relaxed);
        do {
            m->next = head;
        } while (!inbox.compare_exchange_weak(head, m, std::memory_order_release, std::memory_order_relaxed));
        wake();
    }

    void wake() {
        if (signalled.exchange(true, std::memory_order_acq_rel)) return;
        const std::uint64_t one = 1;
        if (wakeFd >= 0) [[maybe_unused]]
            ssize_t n = ::write(wakeFd, &one, sizeof one);
    }

    // ---- The owner thread only ------------------------------------------------------------------------

    struct Bucket {
        NSRunLoop::ModeSet modes;
        std::deque<Message*> queue;
    };
    struct Later {
        bool operator()(const Message* a, const Message* b) const {
            return a->due != b->due ? a->due > b->due : a->seq > b->seq;
        }
    };
    struct Level {
        std::string mode;
        QEventLoop* qtLoop = nullptr;
        bool stop = false;
    };

    std::vector<Bucket> buckets; // one per distinct mode set: few
    std::priority_queue<Message*, std::vector<Message*>, Later> timers;
    std::uint64_t nextSeq = 0;
    std::vector<Level*> levels;             // nested runMode calls, innermost last
    std::string trackingMode;               // the mode while Qt's own loop runs; empty: the default mode
    std::size_t performingDepth = SIZE_MAX; // levels.size() of the pass now performing
    QPointer<QSocketNotifier> notifier;
    QPointer<QTimer> timer;

    bool isOwner() const { return currentTid() == owner; }
    bool isMain() const { return owner == getpid(); }
    bool attached() const { return notifier && timer; }
    std::string baseMode() const { return trackingMode.empty() ? kDefaultMode : trackingMode; }
    std::string activeMode() const { return levels.empty() ? baseMode() : levels.back()->mode; }

    // Takes the wake-up: the next push after this writes the eventfd again.
    void consumeWake() {
        signalled.exchange(false, std::memory_order_acq_rel);
        std::uint64_t count;
        if (wakeFd >= 0) [[maybe_unused]]
            ssize_t n = ::read(wakeFd, &count, sizeof count);
        if (stopRequested.exchange(false, std::memory_order_acq_rel)) stopInnermost();
    }

    void stopInnermost() {
        if (levels.empty()) return;
        levels.back()->stop = true;
        if (levels.back()->qtLoop) levels.back()->qtLoop->quit();
    }

    // Moves everything pushed so far into the buckets and the timer heap, in push order.
    void takeInbox() {
        Message* list = inbox.exchange(nullptr, std::memory_order_acquire);
        Message* ordered = nullptr;
        while (list) {
            Message* next = list->next;
            list->next = ordered;
            ordered = list;
            list = next;
        }
        while (ordered) {
            Message* m = ordered;
            ordered = m->next;
            m->next = nullptr;
            m->seq = nextSeq++;
            if (m->delayed)
                timers.push(m);
            else
                bucketFor(m->modes).queue.push_back(m);
        }
        const NSTimeInterval now = timers.empty() ? 0 : NSDate::timeIntervalSinceReferenceDate();
        while (!timers.empty() && timers.top()->due <= now) {
            Message* m = timers.top();
            timers.pop();
            m->seq = nextSeq++; // due now: it queues behind what is already waiting
            bucketFor(m->modes).queue.push_back(m);
        }
    }

    // Messages of one mode set share its list, so the first comparison nearly always settles it.
    Bucket& bucketFor(const NSRunLoop::ModeSet& modes) {
        for (Bucket& b : buckets)
            if (b.modes == modes || *b.modes == *modes) return b;
        buckets.push_back(Bucket{modes, {}});
        return buckets.back();
    }

    // The oldest message that may run in `mode`; messages of other mode sets wait where they are.
    Message* takeNext(const std::string& mode) {
        Bucket* best = nullptr;
        for (Bucket& b : buckets) {
            if (b.queue.empty() || !std::binary_search(b.modes->begin(), b.modes->end(), mode)) continue;
            if (!best || b.queue.front()->seq < best->queue.front()->seq) best = &b;
        }
        if (!best) return nullptr;
        Message* m = best->queue.front();
        best->queue.pop_front();
        return m;
    }

    // Performs every message that may run in the mode of the current level. A message that runs the loop
    // again (a modal panel) performs the inner level's messages; one that merely lets Qt process events
    // does not start a second pass over the same level.
    void performPending() {
        const std::size_t depth = levels.size();
        if (performingDepth == depth) return;
        const std::size_t outer = performingDepth;
        performingDepth = depth;
        while (levels.empty() || !levels.back()->stop) {
            takeInbox();
            Message* m = takeNext(activeMode());
            if (!m) break;
            perform(m);
        }
        performingDepth = outer;
        armTimer();
    }

    static void perform(Message* m) {
        try {
            NSAutoreleasePool pool;
            if (m->call)
                m->call(m->context, m->tag, m->object);
            else
                m->fn();
        } catch (const std::exception& e) {
            qlf::logLine(std::string("*** Uncaught exception in a run-loop message: ") + e.what());
        } catch (...) {
            qlf::logLine("*** Uncaught exception in a run-loop message");
        }
        delete m;
    }

    // Seconds until the next delayed message is due, or a negative number when none waits.
    NSTimeInterval untilNextTimer() const {
        if (timers.empty()) return -1;
        return std::max(0.0, timers.top()->due - NSDate::timeIntervalSinceReferenceDate());
    }

    void armTimer() {
        if (!attached()) return;
        const NSTimeInterval wait = untilNextTimer();
        if (wait < 0) {
            timer->stop();
            return;
        }
        timer->start(static_cast<int>(std::min(std::ceil(wait * 1000.0), 1e9)));
    }

    // Hooks the main loop to Qt's event loop (on the application's thread, once per QCoreApplication).
    void attachToQt() {
        if (attached() || !isMain() || !isOwner() || !QCoreApplication::instance() || wakeFd < 0) return;
        if (QCoreApplication::instance()->thread() != QThread::currentThread()) return;
        detachFromQt();
        notifier = new QSocketNotifier(wakeFd, QSocketNotifier::Read);
        timer = new QTimer;
        timer->setSingleShot(true);
        QObject::connect(notifier.data(), &QSocketNotifier::activated, notifier.data(), [this] {
            consumeWake();
            performPending();
        });
        QObject::connect(timer.data(), &QTimer::timeout, timer.data(), [this] { performPending(); });
        // Taken down before the application's event dispatcher goes.
        qAddPostRoutine(&NSRunLoop::detachMainFromQt);
        wake(); // what was queued before the application existed
    }

    void detachFromQt() {
        delete notifier.data();
        delete timer.data();
    }

    // Waits (without Qt) until a wake-up, the deadline or the next timer, whichever comes first.
    void waitWithoutQt(std::chrono::steady_clock::time_point deadline) {
        using namespace std::chrono;
        double wait = duration<double>(deadline - steady_clock::now()).count();
        const NSTimeInterval next = untilNextTimer();
        if (next >= 0) wait = std::min(wait, next);
        // Qt events of an application we could not hook are looked at every 10 ms.
        const bool qtEvents = isMain() && QCoreApplication::instance();
        if (qtEvents) wait = std::min(wait, 0.010);
        int ms = static_cast<int>(std::clamp(std::ceil(wait * 1000.0), 0.0, 1e9));
        if (wakeFd < 0) ms = std::min(ms, 1);
        pollfd p{wakeFd, POLLIN, 0};
        ::poll(&p, wakeFd >= 0 ? 1 : 0, ms);
        consumeWake();
        if (qtEvents) QCoreApplication::processEvents();
    }
};

// ---- Loops of threads -----------------------------------------------------------------------------------

NSRunLoop* NSRunLoop::mainRunLoop() {
    // The loop of the process's first thread, the one that runs main() and the QCoreApplication; it may
    // be asked for first by another thread (a render thread queuing a block).
    static NSRunLoop* const main = [] {
        auto* loop = new NSRunLoop;
        loop->state_ = std::make_shared<State>(getpid());
        loop->makeImmortal();
        return loop;
    }();
    return main;
}

NSRunLoop* NSRunLoop::currentRunLoop() {
    if (currentTid() == getpid()) {
        NSRunLoop* main = mainRunLoop();
        main->state_->attachToQt();
        return main;
    }
    // Other threads' loops live as long as their thread.
    thread_local NSRef<NSRunLoop> mine = [] {
        auto* loop = new NSRunLoop;
        loop->state_ = std::make_shared<State>(currentTid());
        return NSRef<NSRunLoop>::adopt(loop);
    }();
    return mine.get();
}

void NSRunLoop::attachMainToQt() {
    mainRunLoop()->state_->attachToQt();
}
void NSRunLoop::detachMainFromQt() {
    mainRunLoop()->state_->detachFromQt();
}

namespace {
// A QCoreApplication made after this library loaded hooks the main loop as it is constructed.
[[maybe_unused]] const bool gHookedIntoQt = [] {
    qAddPreRoutine(&NSRunLoop::attachMainToQt);
    return true;
}();
} // namespace

NSString* NSRunLoop::currentMode() const {
    if (!state_ || !state_->isOwner()) return nullptr;
    State& s = *state_;
    if (!s.levels.empty()) return NSSTR(s.levels.back()->mode.c_str());
    const bool qtRunning = s.attached() && QThread::currentThread()->loopLevel() > 0;
    if (qtRunning || s.performingDepth == 0) return NSSTR(s.baseMode().c_str());
    return nullptr;
}

// ---- Running --------------------------------------------------------------------------------------------

void NSRunLoop::runMode(NSString* mode, NSTimeInterval seconds) {
    if (!state_ || !mode) return;
    State& s = *state_;
    if (!s.isOwner()) {
        qlf::logLine("*** -[NSRunLoop runMode:] called on a thread the run loop does not belong to");
        return;
    }
    s.attachToQt();
    using namespace std::chrono;
    const bool endless = !(seconds < 1e9); // also not a number
    const auto deadline = endless ? steady_clock::time_point::max()
                                  : steady_clock::now() + duration_cast<steady_clock::duration>(
                                                              duration<double>(std::max(seconds, 0.0)));
    State::Level level{mode->stdString()};
    s.levels.push_back(&level);
    s.stopRequested.store(false, std::memory_order_relaxed);
    s.consumeWake();
    s.performPending();
    if (seconds > 0 && !level.stop) {
        if (s.attached()) {
            QEventLoop loop;
            QTimer deadlineTimer;
            deadlineTimer.setSingleShot(true);
            QObject::connect(&deadlineTimer, &QTimer::timeout, &loop, &QEventLoop::quit);
            if (!endless) deadlineTimer.start(static_cast<int>(std::min(std::ceil(seconds * 1000.0), 2e9)));
            level.qtLoop = &loop;
            s.wake(); // the notifier re-checks what arrived meanwhile
            loop.exec();
            level.qtLoop = nullptr;
        } else {
            while (!level.stop && steady_clock::now() < deadline) {
                s.waitWithoutQt(deadline);
                s.performPending();
            }
        }
    }
    s.levels.pop_back();
    // The outer level's messages may have waited while this one ran.
    if (!s.levels.empty() || s.attached()) s.wake();
}

void NSRunLoop::runOnce(NSString* mode) {
    if (!state_ || !mode || !state_->isOwner()) return;
    State& s = *state_;
    s.attachToQt();
    State::Level level{mode->stdString()};
    s.levels.push_back(&level);
    s.consumeWake();
    s.performPending();
    if (s.isMain() && QCoreApplication::instance()) {
        QCoreApplication::processEvents();
        s.performPending();
    }
    s.levels.pop_back();
    if (!s.levels.empty() || s.attached()) s.wake();
}

void NSRunLoop::run() {
    runMode(NSDefaultRunLoopMode, HUGE_VAL);
}

void NSRunLoop::stop() {
    if (!state_) return;
    if (state_->isOwner()) {
        state_->stopInnermost();
    } else {
        state_->stopRequested.store(true, std::memory_order_release);
        state_->wake();
    }
}

// ---- Queuing (any thread) -------------------------------------------------------------------------------

NSRunLoop::ModeSet NSRunLoop::expandedModes(NSArray* modes) {
    return std::make_shared<const std::vector<std::string>>(expandModeNames(modes));
}

void NSRunLoop::performInModes(std::function<void()> fn, NSArray* modes) {
    performInModes(std::move(fn), expandedModes(modes));
}

void NSRunLoop::performInModes(std::function<void()> fn, const ModeSet& modes) {
    if (!state_ || !fn || !modes || modes->empty()) return;
    auto* m = new Message;
    m->modes = modes;
    m->fn = std::move(fn);
    state_->push(m);
}

void NSRunLoop::performInModes(PlainMessage call, void* context, std::uint64_t tag, NSObject* object,
                               const ModeSet& modes) {
    if (!state_ || !call || !modes || modes->empty()) return;
    auto* m = new Message;
    m->call = call;
    m->context = context;
    m->tag = tag;
    m->object = object ? static_cast<NSObject*>(object->retain()) : nullptr;
    m->modes = modes;
    state_->push(m);
}

void NSRunLoop::performAfterDelay(NSTimeInterval delay, std::function<void()> fn, NSArray* modes) {
    if (!state_ || !fn) return;
    ModeSet expanded = expandedModes(modes);
    if (expanded->empty()) return;
    auto* m = new Message;
    m->modes = std::move(expanded);
    m->fn = std::move(fn);
    m->delayed = true;
    m->due = NSDate::timeIntervalSinceReferenceDate() + (delay > 0 ? delay : 0);
    state_->push(m);
}

void NSRunLoop::setCurrentModeForTracking(NSString* mode) {
    if (!state_ || !state_->isOwner()) return;
    State& s = *state_;
    s.trackingMode = mode ? mode->stdString() : std::string();
    // Back under Qt's own loop in a mode with waiting messages: perform them now.
    if (s.levels.empty() && s.attached()) {
        s.consumeWake();
        s.performPending();
    }
}

CFRunLoopRef CFRunLoopGetCurrent() {
    return NSRunLoop::currentRunLoop();
}
CFRunLoopRef CFRunLoopGetMain() {
    return NSRunLoop::mainRunLoop();
}
