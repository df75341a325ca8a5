// SPDX-License-Identifier: MIT
// Parameter listeners across threads, on the real clock: synchronous callbacks on the changing thread,
// callbacks on the listener's own loop, sets from several threads while the main loop delivers, and a
// dispose that waits for a callback running elsewhere. [test-thread, the main thread, plus workers]
#include "ListenerTestSupport.h"

#include <chrono>
#include <condition_variable>

using namespace quillane::test;
using namespace std::chrono_literals;

namespace {

class AUListenerThreadsTest : public ::testing::Test {
  protected:
    void SetUp() override { unit_ = openFakeUnit(); }
    void TearDown() override { AudioComponentInstanceDispose(unit_); }
    AudioUnitParameter p(AudioUnitParameterID id) const { return parameterOf(unit_, id); }

    CallLog log_;
    Tag a_{"A", &log_};
    AudioUnit unit_ = nullptr;
};

TEST_F(AUListenerThreadsTest, IntervalZeroCallsBackOnTheChangingThreadBeforeTheSetReturns) {
    AUParameterListenerRef a = nullptr;
    ASSERT_EQ(AUListenerCreate(logCallback, &a_, nullptr, nullptr, 0, &a), noErr);
    const AudioUnitParameter p0 = p(0);
    ASSERT_EQ(AUListenerAddParameter(a, nullptr, &p0), noErr);

    std::vector<Call> seenBySetter;
    std::thread::id setter;
    std::thread t([&] {
        setter = std::this_thread::get_id();
        EXPECT_EQ(AUParameterSet(nullptr, nullptr, &p0, 452, 0), noErr);
        seenBySetter = log_.take();
    });
    t.join();
    ASSERT_EQ(seenBySetter.size(), 1u);
    EXPECT_EQ(seenBySetter[0].value, 452.0f);
    EXPECT_EQ(seenBySetter[0].thread, setter);
    EXPECT_EQ(AUListenerDispose(a), noErr);
}

// A listener made on a worker with no run loop named uses the worker's loop: the main thread's sets are
// called back there, with the latest value, once the worker runs its loop.
TEST_F(AUListenerThreadsTest, CallbacksRunOnTheLoopOfTheListener) {
    const AudioUnitParameter p0 = p(0);
    std::mutex m;
    std::condition_variable cv;
    bool ready = false, setsDone = false;
    std::vector<Call> calls;
    std::thread::id worker;

    std::thread t([&] {
        worker = std::this_thread::get_id();
        AUParameterListenerRef l = nullptr;
        EXPECT_EQ(AUListenerCreate(logCallback, &a_, nullptr, nullptr, 0.005f, &l), noErr);
        EXPECT_EQ(AUListenerAddParameter(l, nullptr, &p0), noErr);
        std::unique_lock lock(m);
        ready = true;
        cv.notify_all();
        cv.wait(lock, [&] { return setsDone; });
        lock.unlock();
        NSRunLoop* loop = NSRunLoop::currentRunLoop();
        for (auto deadline = std::chrono::steady_clock::now() + 10s;
             calls.empty() && std::chrono::steady_clock::now() < deadline;) {
            loop->runMode(kCFRunLoopDefaultMode, 0.01);
            calls = log_.take();
        }
        EXPECT_EQ(AUListenerDispose(l), noErr);
    });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return ready; });
    }
    for (AudioUnitParameterValue v : {1.0f, 2.0f, 3.0f})
        ASSERT_EQ(AUParameterSet(nullptr, nullptr, &p0, v, 0), noErr);
    NSRunLoop::mainRunLoop()->runOnce(kCFRunLoopDefaultMode); // nothing is queued for this loop
    EXPECT_TRUE(log_.take().empty());
    {
        std::lock_guard lock(m);
        setsDone = true;
        cv.notify_all();
    }
    t.join();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].value, 3.0f);
    EXPECT_EQ(calls[0].thread, worker);
}

// Four threads each set their own parameter 1 ... kSets while a fifth makes and drops listeners of its own;
// the main loop delivers meanwhile. Per parameter the callbacks come on the main thread with rising values,
// and the last is the last value set.
TEST_F(AUListenerThreadsTest, SetsFromSeveralThreadsWhileTheMainLoopDelivers) {
    constexpr int kSets = 2000;
    AUParameterListenerRef a = nullptr;
    ASSERT_EQ(AUListenerCreate(logCallback, &a_, nullptr, nullptr, 0.002f, &a), noErr);
    for (AudioUnitParameterID id = 0; id < kParameterCount; ++id) {
        const AudioUnitParameter q = p(id);
        ASSERT_EQ(AUListenerAddParameter(a, nullptr, &q), noErr);
    }

    std::atomic<int> running{kParameterCount};
    std::vector<std::thread> setters;
    for (AudioUnitParameterID id = 0; id < kParameterCount; ++id)
        setters.emplace_back([&, id] {
            const AudioUnitParameter q = p(id);
            for (int v = 1; v <= kSets; ++v)
                EXPECT_EQ(AUParameterSet(nullptr, nullptr, &q, AudioUnitParameterValue(v), 0), noErr);
            running.fetch_sub(1);
        });
    // Registration traffic at the same time; what these listeners hear is not looked at.
    CallLog churnLog;
    Tag churnTag{"C", &churnLog};
    AudioUnit churnUnit = openFakeUnit(); // its own unit, so that A hears none of this
    std::thread churn([&] {
        const AudioUnitParameter q = parameterOf(churnUnit, 0);
        while (running.load() > 0) {
            for (Float32 interval : {0.0f, 0.001f}) {
                AUParameterListenerRef l = nullptr;
                EXPECT_EQ(
                    AUListenerCreate(logCallback, &churnTag, NSRunLoop::mainRunLoop(), nullptr, interval, &l),
                    noErr);
                EXPECT_EQ(AUListenerAddParameter(l, nullptr, &q), noErr);
                EXPECT_EQ(AUParameterListenerNotify(nullptr, nullptr, &q), noErr);
                EXPECT_EQ(AUListenerDispose(l), noErr);
            }
        }
    });

    std::vector<Call> calls;
    const auto main = std::this_thread::get_id();
    auto lastValues = [&] {
        std::vector<AudioUnitParameterValue> last(kParameterCount, 0);
        for (const Call& c : calls)
            last[c.parameter.mParameterID] = c.value;
        return last;
    };
    for (auto deadline = std::chrono::steady_clock::now() + 30s;
         std::chrono::steady_clock::now() < deadline;) {
        NSRunLoop::mainRunLoop()->runMode(kCFRunLoopDefaultMode, 0.005);
        for (Call& c : log_.take())
            calls.push_back(c);
        if (running.load() == 0 &&
            lastValues() == std::vector<AudioUnitParameterValue>(kParameterCount, kSets))
            break;
    }
    for (auto& t : setters)
        t.join();
    churn.join();
    AudioComponentInstanceDispose(churnUnit);

    EXPECT_EQ(lastValues(), std::vector<AudioUnitParameterValue>(kParameterCount, kSets));
    std::vector<AudioUnitParameterValue> previous(kParameterCount, 0);
    for (const Call& c : calls) {
        EXPECT_EQ(c.thread, main);
        EXPECT_GT(c.value, previous[c.parameter.mParameterID]) << "parameter " << c.parameter.mParameterID;
        previous[c.parameter.mParameterID] = c.value;
    }
    EXPECT_EQ(AUListenerDispose(a), noErr);
    NSRunLoop::mainRunLoop()->runOnce(kCFRunLoopDefaultMode);
}

// A dispose on one thread returns only after the callback running on another has finished, so the caller
// may free what the callback uses.
TEST_F(AUListenerThreadsTest, DisposeWaitsForACallbackRunningOnAnotherThread) {
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool entered = false, release = false, finished = false;
    } gate;
    auto proc = [](void* userData, void*, const AudioUnitParameter*, AudioUnitParameterValue) {
        auto* g = static_cast<Gate*>(userData);
        std::unique_lock lock(g->m);
        g->entered = true;
        g->cv.notify_all();
        g->cv.wait(lock, [&] { return g->release; });
        g->finished = true;
    };
    AUParameterListenerRef l = nullptr;
    ASSERT_EQ(AUListenerCreate(proc, &gate, nullptr, nullptr, 0, &l), noErr);
    const AudioUnitParameter p0 = p(0);
    ASSERT_EQ(AUListenerAddParameter(l, nullptr, &p0), noErr);

    std::thread setter([&] { EXPECT_EQ(AUParameterSet(nullptr, nullptr, &p0, 453, 0), noErr); });
    {
        std::unique_lock lock(gate.m);
        gate.cv.wait(lock, [&] { return gate.entered; });
    }
    std::atomic<bool> disposed{false};
    bool finishedWhenDisposed = false;
    std::thread disposer([&] {
        EXPECT_EQ(AUListenerDispose(l), noErr);
        std::lock_guard lock(gate.m);
        finishedWhenDisposed = gate.finished;
        disposed.store(true);
    });
    std::this_thread::sleep_for(50ms); // a dispose that did not wait would have returned by now
    EXPECT_FALSE(disposed.load());
    {
        std::lock_guard lock(gate.m);
        gate.release = true;
        gate.cv.notify_all();
    }
    disposer.join();
    setter.join();
    EXPECT_TRUE(finishedWhenDisposed);
}

} // namespace
