// SPDX-License-Identifier: MIT
// Parameter listeners on the main run loop with a clock the test moves: which connections a set or notify
// skips, what value they carry, the wildcard, coalescing per interval, modes, disposal and the error
// statuses. [test-thread, the main thread]
#include "ListenerTestSupport.h"

#include <cmath>
#include <functional>

using namespace quillane::test;

namespace {

class AUListenerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testNow().store(1000.0);
        unit_ = openFakeUnit(&fake_);
    }
    void TearDown() override {
        for (AUParameterListenerRef l : listeners_)
            AUListenerDispose(l);
        // Whatever is still queued finds its listener gone; run it off so that no test inherits it.
        for (NSString* mode : {kCFRunLoopDefaultMode, NSModalPanelRunLoopMode, NSEventTrackingRunLoopMode})
            run(mode);
        AudioComponentInstanceDispose(unit_);
    }

    // A listener on this thread's loop (the main one), logging under the tag's name.
    AUParameterListenerRef listen(Tag* tag, Float32 interval, NSString* mode = nullptr) {
        AUParameterListenerRef l = nullptr;
        EXPECT_EQ(AUListenerCreate(logCallback, tag, nullptr, mode, interval, &l), noErr);
        listeners_.push_back(l);
        return l;
    }
    void dispose(AUParameterListenerRef l) {
        EXPECT_EQ(AUListenerDispose(l), noErr);
        std::erase(listeners_, l);
    }
    static void run(NSString* mode = kCFRunLoopDefaultMode) { NSRunLoop::mainRunLoop()->runOnce(mode); }
    AudioUnitParameter p(AudioUnitParameterID id) const { return parameterOf(unit_, id); }

    static constexpr Float32 kInterval = 0.033f; // the editor's interval
    CallLog log_;
    Tag a_{"A", &log_};
    Tag b_{"B", &log_};
    AudioUnit unit_ = nullptr;
    FakeUnit* fake_ = nullptr;
    std::vector<AUParameterListenerRef> listeners_;
};

// ---- Which connections are told ---------------------------------------------------------------------

struct ExclusionCase {
    const char* label;
    int sendingListener;       // -1 none, 0 listener A, 1 listener B
    const char* sendingObject; // null: none
    const char* told;          // the connections called back, in registration order
};

void PrintTo(const ExclusionCase& c, std::ostream* os) {
    *os << c.label;
}

class AUListenerExclusionTest : public AUListenerTest, public ::testing::WithParamInterface<ExclusionCase> {};

// A registers the parameter with no object and with object X, B with no object. Excluded is the sender's
// connection registered with the sending object; a sending listener with no object silences all of its own.
TEST_P(AUListenerExclusionTest, SetAndNotifySkipOnlyTheSendersPair) {
    const ExclusionCase& c = GetParam();
    AUParameterListenerRef a = listen(&a_, 0);
    AUParameterListenerRef b = listen(&b_, 0);
    const AudioUnitParameter p0 = p(0);
    ASSERT_EQ(AUListenerAddParameter(a, nullptr, &p0), noErr);
    ASSERT_EQ(AUListenerAddParameter(a, object("X"), &p0), noErr);
    ASSERT_EQ(AUListenerAddParameter(b, nullptr, &p0), noErr);
    AUParameterListenerRef sender = c.sendingListener < 0 ? nullptr : c.sendingListener == 0 ? a : b;
    void* sendingObject = c.sendingObject ? object(c.sendingObject) : nullptr;

    ASSERT_EQ(AUParameterSet(sender, sendingObject, &p0, 441, 0), noErr);
    EXPECT_EQ(log_.takeText(), c.told) << "AUParameterSet";
    ASSERT_EQ(AUParameterListenerNotify(sender, sendingObject, &p0), noErr);
    EXPECT_EQ(log_.takeText(), c.told) << "AUParameterListenerNotify";
}

INSTANTIATE_TEST_SUITE_P(
    Senders, AUListenerExclusionTest,
    ::testing::Values(ExclusionCase{"NoSender", -1, nullptr, "A/-=441,A/X=441,B/-=441"},
                      ExclusionCase{"NoListenerButAnObject", -1, "X", "A/-=441,A/X=441,B/-=441"},
                      ExclusionCase{"ListenerWithoutObject", 0, nullptr, "B/-=441"},
                      ExclusionCase{"ListenerWithItsRegisteredObject", 0, "X", "A/-=441,B/-=441"},
                      // The editor's case: registered with no object, sending with itself as the object.
                      ExclusionCase{"ListenerWithAnotherObject", 0, "Y", "A/-=441,A/X=441,B/-=441"},
                      ExclusionCase{"OtherListenerWithoutObject", 1, nullptr, "A/-=441,A/X=441"},
                      ExclusionCase{"OtherListenerWithAnObject", 1, "X", "A/-=441,A/X=441,B/-=441"}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

// ---- What a set and a notify carry ------------------------------------------------------------------

TEST_F(AUListenerTest, SetTellsTheNewValueNotifyTheCurrentOneAndABareSetNobody) {
    AUParameterListenerRef a = listen(&a_, 0);
    const AudioUnitParameter p0 = p(0);
    const AudioUnitParameter p1 = p(1);
    ASSERT_EQ(AUListenerAddParameter(a, object("X"), &p1), noErr);
    ASSERT_EQ(AUListenerAddParameter(a, nullptr, &p0), noErr);

    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &p0, 442, 0), noErr);
    EXPECT_EQ(fake_->values[0].load(), 442.0f);
    const std::vector<Call> calls = log_.take();
    ASSERT_EQ(calls.size(), 1u); // only parameter 0's connection
    EXPECT_EQ(calls[0].who, "A/-");
    EXPECT_EQ(calls[0].value, 442.0f);
    EXPECT_EQ(calls[0].parameter.mAudioUnit, unit_);
    EXPECT_EQ(calls[0].parameter.mParameterID, 0u);

    ASSERT_EQ(AudioUnitSetParameter(unit_, 1, kAudioUnitScope_Global, 0, 7, 0), noErr);
    EXPECT_EQ(log_.takeText(), "");
    ASSERT_EQ(AUParameterListenerNotify(nullptr, nullptr, &p1), noErr);
    EXPECT_EQ(log_.takeText(), "A/X=7");
}

TEST_F(AUListenerTest, AFailingUnitCallTellsNobodyAndAnswersTheUnitsStatus) {
    AUParameterListenerRef a = listen(&a_, 0);
    const AudioUnitParameter p0 = p(0);
    const AudioUnitParameter absent = p(9);
    ASSERT_EQ(AUListenerAddParameter(a, nullptr, &p0), noErr);
    ASSERT_EQ(AUListenerAddParameter(a, nullptr, &absent), noErr);

    fake_->setAnswer.store(kAudioUnitErr_CannotDoInCurrentContext);
    EXPECT_EQ(AUParameterSet(nullptr, nullptr, &p0, 443, 0), kAudioUnitErr_CannotDoInCurrentContext);
    EXPECT_EQ(fake_->values[0].load(), 0.0f);
    EXPECT_EQ(AUParameterSet(nullptr, nullptr, &absent, 1, 0), kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(AUParameterListenerNotify(nullptr, nullptr, &absent), kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(log_.takeText(), "");
}

// Every connection to the unit is told its own parameter's value; one the unit cannot read is left out
// and its status answered; the other unit's listener hears nothing; the exclusion still applies.
TEST_F(AUListenerTest, AnyParameterTellsEveryConnectionOfTheUnit) {
    AudioUnit other = openFakeUnit();
    AUParameterListenerRef a = listen(&a_, 0);
    AUParameterListenerRef b = listen(&b_, 0);
    for (AudioUnitParameterID id : {2u, 0u, 9u, 1u}) {
        const AudioUnitParameter q = p(id);
        ASSERT_EQ(AUListenerAddParameter(a, nullptr, &q), noErr);
        ASSERT_EQ(AudioUnitSetParameter(unit_, id, kAudioUnitScope_Global, 0, 10.0f + id, 0),
                  id < kParameterCount ? noErr : kAudioUnitErr_InvalidParameter);
    }
    const AudioUnitParameter others = parameterOf(other, 0);
    ASSERT_EQ(AUListenerAddParameter(b, nullptr, &others), noErr);

    const AudioUnitParameter any = {unit_, kAUParameterListener_AnyParameter, kAudioUnitScope_Global, 0};
    EXPECT_EQ(AUParameterListenerNotify(nullptr, nullptr, &any), kAudioUnitErr_InvalidParameter);
    std::string told;
    for (const Call& c : log_.take())
        told += std::to_string(c.parameter.mParameterID) + ":" + std::to_string(int(c.value)) + " ";
    EXPECT_EQ(told, "2:12 0:10 1:11 ");

    // With every connection excluded nothing is read, so the absent parameter costs nothing.
    EXPECT_EQ(AUParameterListenerNotify(a, nullptr, &any), noErr);
    EXPECT_EQ(log_.takeText(), "");
    EXPECT_EQ(AUListenerAddParameter(a, nullptr, &any), kAudio_ParamError); // only for notifying
    AudioComponentInstanceDispose(other);
}

// ---- Delivery on the run loop -----------------------------------------------------------------------

// At most one callback per interval for a connection, with the latest value; each connection keeps its
// own interval.
TEST_F(AUListenerTest, CoalescesToTheLatestValueWithinTheInterval) {
    AUParameterListenerRef a = listen(&a_, kInterval);
    const AudioUnitParameter p0 = p(0);
    const AudioUnitParameter p1 = p(1);
    ASSERT_EQ(AUListenerAddParameter(a, object("p0"), &p0), noErr);
    ASSERT_EQ(AUListenerAddParameter(a, object("p1"), &p1), noErr);
    const NSTimeInterval t0 = testNow().load();
    const NSTimeInterval interval = kInterval; // as the listener widens it

    for (AudioUnitParameterValue v : {1.0f, 2.0f, 3.0f})
        ASSERT_EQ(AUParameterSet(nullptr, nullptr, &p0, v, 0), noErr);
    EXPECT_EQ(log_.takeText(), ""); // queued even on the listener's own thread
    run();
    EXPECT_EQ(log_.takeText(), "A/p0=3");

    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &p0, 4, 0), noErr);
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &p1, 40, 0), noErr);
    run();
    EXPECT_EQ(log_.takeText(), "A/p1=40");
    testNow().store(t0 + 0.02);
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &p0, 5, 0), noErr);
    run();
    testNow().store(t0 + interval - 1e-6);
    run();
    EXPECT_EQ(log_.takeText(), "");
    testNow().store(t0 + interval + 1e-9);
    run();
    EXPECT_EQ(log_.takeText(), "A/p0=5");
    run();
    EXPECT_EQ(log_.takeText(), "");

    // Long after the last callback a change comes through at once.
    testNow().store(t0 + 10);
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &p0, 6, 0), noErr);
    run();
    EXPECT_EQ(log_.takeText(), "A/p0=6");
}

// A host that switches the clock to media time sends it back: the listener does not wait for the old time
// to come again, and after the next callback it keeps the interval on the new clock.
TEST_F(AUListenerTest, AClockThatGoesBackIsNotWaitedFor) {
    AUParameterListenerRef a = listen(&a_, kInterval);
    const AudioUnitParameter p0 = p(0);
    ASSERT_EQ(AUListenerAddParameter(a, nullptr, &p0), noErr);
    const NSTimeInterval interval = kInterval;
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &p0, 1, 0), noErr);
    run();
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &p0, 2, 0), noErr); // waits for the old clock
    run();
    EXPECT_EQ(log_.takeText(), "A/-=1");

    testNow().store(5.0);
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &p0, 3, 0), noErr);
    run();
    EXPECT_EQ(log_.takeText(), "A/-=3");
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &p0, 4, 0), noErr);
    run();
    EXPECT_EQ(log_.takeText(), "");
    testNow().store(5.0 + interval + 1e-9);
    run();
    EXPECT_EQ(log_.takeText(), "A/-=4");
}

struct ModeCase {
    const char* label;
    NSString* listenerMode; // null: the default mode
    NSString* runningMode;
    bool toldWhileRunning;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.label;
}

class AUListenerModeTest : public AUListenerTest, public ::testing::WithParamInterface<ModeCase> {};

// A callback waits while the loop runs in another mode than the listener's, and comes once it runs in it.
TEST_P(AUListenerModeTest, DeliversOnlyInTheListenersMode) {
    const ModeCase& c = GetParam();
    AUParameterListenerRef a = listen(&a_, kInterval, c.listenerMode);
    const AudioUnitParameter p0 = p(0);
    ASSERT_EQ(AUListenerAddParameter(a, nullptr, &p0), noErr);
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &p0, 444, 0), noErr);
    run(c.runningMode);
    run(c.runningMode);
    EXPECT_EQ(log_.takeText(), c.toldWhileRunning ? "A/-=444" : "");
    run(c.listenerMode ? c.listenerMode : kCFRunLoopDefaultMode);
    EXPECT_EQ(log_.takeText(), c.toldWhileRunning ? "" : "A/-=444");
}

INSTANTIATE_TEST_SUITE_P(
    Modes, AUListenerModeTest,
    ::testing::Values(
        ModeCase{"DefaultWaitsInModalPanel", nullptr, NSModalPanelRunLoopMode, false},
        ModeCase{"DefaultWaitsInEventTracking", kCFRunLoopDefaultMode, NSEventTrackingRunLoopMode, false},
        ModeCase{"DefaultInDefault", nullptr, kCFRunLoopDefaultMode, true},
        ModeCase{"CommonInModalPanel", NSRunLoopCommonModes, NSModalPanelRunLoopMode, true},
        ModeCase{"ModalPanelWaitsInDefault", NSModalPanelRunLoopMode, kCFRunLoopDefaultMode, false}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

// A callback still waiting when the listener goes, or its connection, is dropped.
TEST_F(AUListenerTest, DisposeAndRemoveDropWhatIsPending) {
    AUParameterListenerRef a = listen(&a_, kInterval);
    AUParameterListenerRef b = listen(&b_, kInterval);
    const AudioUnitParameter p0 = p(0);
    ASSERT_EQ(AUListenerAddParameter(a, nullptr, &p0), noErr);
    ASSERT_EQ(AUListenerAddParameter(b, nullptr, &p0), noErr);

    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &p0, 445, 0), noErr);
    dispose(a);
    ASSERT_EQ(AUListenerRemoveParameter(b, nullptr, &p0), noErr);
    run();
    EXPECT_EQ(log_.takeText(), "");

    // Connected again, b is told afresh; a set after the dispose reaches nobody else.
    ASSERT_EQ(AUListenerAddParameter(b, nullptr, &p0), noErr);
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &p0, 446, 0), noErr);
    run();
    EXPECT_EQ(log_.takeText(), "B/-=446");
}

TEST_F(AUListenerTest, ConnectingTwiceKeepsOneConnection) {
    AUParameterListenerRef a = listen(&a_, 0);
    const AudioUnitParameter p0 = p(0);
    ASSERT_EQ(AUListenerAddParameter(a, nullptr, &p0), noErr);
    ASSERT_EQ(AUListenerAddParameter(a, nullptr, &p0), noErr);
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &p0, 447, 0), noErr);
    EXPECT_EQ(log_.takeText(), "A/-=447");
    ASSERT_EQ(AUListenerRemoveParameter(a, nullptr, &p0), noErr);
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &p0, 448, 0), noErr);
    EXPECT_EQ(log_.takeText(), "");
    EXPECT_EQ(AUListenerRemoveParameter(a, nullptr, &p0), kAudioUnitErr_InvalidParameter);
}

// A callback may dispose of its own listener (the editor tearing down from a notification): no wait for
// itself, and nothing reaches the listener afterwards.
TEST_F(AUListenerTest, ACallbackCanDisposeItsOwnListener) {
    struct Self {
        AUParameterListenerRef listener = nullptr;
        OSStatus disposed = 1;
        int calls = 0;
    } self;
    auto proc = [](void* userData, void*, const AudioUnitParameter*, AudioUnitParameterValue) {
        auto* s = static_cast<Self*>(userData);
        ++s->calls;
        s->disposed = AUListenerDispose(s->listener);
    };
    for (Float32 interval : {0.0f, kInterval}) {
        self = Self{};
        ASSERT_EQ(AUListenerCreate(proc, &self, nullptr, nullptr, interval, &self.listener), noErr);
        const AudioUnitParameter p0 = p(0);
        ASSERT_EQ(AUListenerAddParameter(self.listener, nullptr, &p0), noErr);
        ASSERT_EQ(AUListenerAddParameter(self.listener, object("X"), &p0), noErr);
        ASSERT_EQ(AUParameterSet(nullptr, nullptr, &p0, 449, 0), noErr);
        run();
        ASSERT_EQ(AUParameterSet(nullptr, nullptr, &p0, 450, 0), noErr);
        run();
        EXPECT_EQ(self.calls, 1) << "interval " << interval;
        EXPECT_EQ(self.disposed, noErr) << "interval " << interval;
    }
}

// ---- Errors -----------------------------------------------------------------------------------------

TEST_F(AUListenerTest, BadArgumentsAnswerAStatus) {
    AUParameterListenerRef live = listen(&a_, 0);
    AUParameterListenerRef dead = nullptr;
    ASSERT_EQ(AUListenerCreate(logCallback, &a_, nullptr, nullptr, 0, &dead), noErr);
    ASSERT_EQ(AUListenerDispose(dead), noErr);
    const AudioUnitParameter p0 = p(0);
    const AudioUnitParameter any = p(kAUParameterListener_AnyParameter);
    const AudioUnitParameter noUnit = parameterOf(nullptr, 0);
    const AudioUnitParameter anyNoUnit = parameterOf(nullptr, kAUParameterListener_AnyParameter);
    ASSERT_EQ(AUListenerAddParameter(live, nullptr, &p0), noErr);
    AUParameterListenerRef made = nullptr;
    const auto create = [&](AUParameterListenerProc proc, Float32 interval, AUParameterListenerRef* out) {
        return AUListenerCreate(proc, &a_, nullptr, nullptr, interval, out);
    };

    struct Row {
        const char* label;
        std::function<OSStatus()> call;
        OSStatus expected;
        bool clearsMade = false; // a failed create writes null to where it was to store the listener
    };
    const Row rows[] = {
        {"create without proc", [&] { return create(nullptr, 0, &made); }, kAudio_ParamError, true},
        {"create without out", [&] { return create(logCallback, 0, nullptr); }, kAudio_ParamError},
        {"create negative interval", [&] { return create(logCallback, -0.1f, &made); }, kAudio_ParamError,
         true},
        {"create NaN interval", [&] { return create(logCallback, std::nanf(""), &made); }, kAudio_ParamError,
         true},
        {"dispose null", [&] { return AUListenerDispose(nullptr); }, kAudio_ParamError},
        {"dispose twice", [&] { return AUListenerDispose(dead); }, kAudio_ParamError},
        {"add null listener", [&] { return AUListenerAddParameter(nullptr, nullptr, &p0); },
         kAudio_ParamError},
        {"add disposed listener", [&] { return AUListenerAddParameter(dead, nullptr, &p0); },
         kAudio_ParamError},
        {"add null parameter", [&] { return AUListenerAddParameter(live, nullptr, nullptr); },
         kAudio_ParamError},
        {"add the wildcard", [&] { return AUListenerAddParameter(live, nullptr, &any); }, kAudio_ParamError},
        {"add no unit", [&] { return AUListenerAddParameter(live, nullptr, &noUnit); }, kAudio_ParamError},
        {"remove null listener", [&] { return AUListenerRemoveParameter(nullptr, nullptr, &p0); },
         kAudio_ParamError},
        {"remove null parameter", [&] { return AUListenerRemoveParameter(live, nullptr, nullptr); },
         kAudio_ParamError},
        {"remove another object", [&] { return AUListenerRemoveParameter(live, object("X"), &p0); },
         kAudioUnitErr_InvalidParameter},
        {"remove another parameter",
         [&] {
             const AudioUnitParameter p1 = p(1);
             return AUListenerRemoveParameter(live, nullptr, &p1);
         },
         kAudioUnitErr_InvalidParameter},
        {"set null parameter", [&] { return AUParameterSet(nullptr, nullptr, nullptr, 1, 0); },
         kAudio_ParamError},
        {"set no unit", [&] { return AUParameterSet(nullptr, nullptr, &noUnit, 1, 0); },
         badComponentInstance},
        {"notify null parameter", [&] { return AUParameterListenerNotify(nullptr, nullptr, nullptr); },
         kAudio_ParamError},
        {"notify no unit", [&] { return AUParameterListenerNotify(nullptr, nullptr, &noUnit); },
         badComponentInstance},
        {"notify all of no unit", [&] { return AUParameterListenerNotify(nullptr, nullptr, &anyNoUnit); },
         badComponentInstance},
    };
    for (const Row& row : rows) {
        made = live;
        EXPECT_EQ(row.call(), row.expected) << row.label;
        if (row.clearsMade) {
            EXPECT_EQ(made, nullptr) << row.label;
        }
    }
    // The failures left the good connection alone.
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &p0, 451, 0), noErr);
    EXPECT_EQ(log_.takeText(), "A/-=451");
}

} // namespace
