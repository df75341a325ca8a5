// SPDX-License-Identifier: MIT
// Rendering, block delivery and property and parameter traffic at once: a render thread renders the tuner
// while the test thread registers and clears the block callback and render notifications, sets and reads
// parameters and reads properties. Run under ThreadSanitizer too (label threads).
#include "unit/TunerHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace quillane::test;

struct Receiver {
    std::atomic<UInt32> blocks{0};
    std::atomic<bool> wrongCall{false};
    static void deliver(void* context, const Float32* samples, UInt32 frames) {
        auto& self = *static_cast<Receiver*>(context);
        // A call always comes with the one context ever registered, a whole block and real samples.
        if (frames != 2405 || !samples) self.wrongCall.store(true, std::memory_order_relaxed);
        self.blocks.fetch_add(1, std::memory_order_relaxed);
    }
};

// A render notification: counts its pre-render calls.
struct Notified {
    std::atomic<UInt32> calls{0};
    static OSStatus notify(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32,
                           UInt32, AudioBufferList*) {
        if (*flags & kAudioUnitRenderAction_PreRender)
            static_cast<Notified*>(refCon)->calls.fetch_add(1, std::memory_order_relaxed);
        return noErr;
    }
};

TEST(TunerUnitThreads, RenderingBesideRegistrationAndParameterTraffic) {
    TunerHarness h;
    Receiver receiver;
    Notified notified[3];
    std::atomic<bool> stop{false};
    std::atomic<OSStatus> renderStatus{noErr};
    std::thread renderer([&] {
        while (!stop.load(std::memory_order_acquire)) {
            const OSStatus s = h.renderFrames(256);
            if (s != noErr) renderStatus.store(s);
        }
    });

    const TunerBlockCallback cb = &Receiver::deliver;
    void* const context = &receiver;
    const TunerBlockCallback noCallback = nullptr;
    void* const noContext = nullptr;
    for (int round = 0; round < 200; ++round) {
        // The view's order: callback then context to register, callback then context to clear.
        ASSERT_EQ(setValue(*h.unit, kTunerProperty_BlockCallback, kAudioUnitScope_Global, 0, cb), noErr);
        ASSERT_EQ(setValue(*h.unit, kTunerProperty_BlockCallbackContext, kAudioUnitScope_Global, 0, context),
                  noErr);
        ASSERT_EQ(h.unit->SetParameter(kParam_ReferencePitch, kAudioUnitScope_Global, 0,
                                       430.0f + Float32(round % 20), 0),
                  noErr);
        Float32 value = 0;
        ASSERT_EQ(h.unit->GetParameter(kParam_Tuning, kAudioUnitScope_Global, 0, value), noErr);
        AudioStreamBasicDescription format{};
        ASSERT_EQ(getValue(*h.unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, format),
                  noErr);
        // Notifications come and go in changing slots while the render thread reads them.
        ASSERT_EQ(h.unit->AddRenderNotification(&Notified::notify, &notified[round % 3]), noErr);
        ASSERT_EQ(h.unit->AddRenderNotification(&Notified::notify, &notified[(round + 1) % 3]), noErr);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_EQ(h.unit->RemoveRenderNotification(&Notified::notify, &notified[round % 3]), noErr);
        ASSERT_EQ(setValue(*h.unit, kTunerProperty_BlockCallback, kAudioUnitScope_Global, 0, noCallback),
                  noErr);
        ASSERT_EQ(
            setValue(*h.unit, kTunerProperty_BlockCallbackContext, kAudioUnitScope_Global, 0, noContext),
            noErr);
    }
    // Registered for good: blocks keep coming.
    ASSERT_EQ(setValue(*h.unit, kTunerProperty_BlockCallback, kAudioUnitScope_Global, 0, cb), noErr);
    ASSERT_EQ(setValue(*h.unit, kTunerProperty_BlockCallbackContext, kAudioUnitScope_Global, 0, context),
              noErr);
    for (Notified& n : notified)
        ASSERT_EQ(h.unit->RemoveRenderNotification(&Notified::notify, &n), noErr);
    ASSERT_EQ(h.unit->AddRenderNotification(&Notified::notify, &notified[2]), noErr);
    const UInt32 before = receiver.blocks.load(), notifiedBefore = notified[2].calls.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((receiver.blocks.load() < before + 5 || notified[2].calls.load() < notifiedBefore + 5) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop.store(true, std::memory_order_release);
    renderer.join();

    EXPECT_EQ(renderStatus.load(), noErr);
    EXPECT_GE(receiver.blocks.load(), before + 5);
    EXPECT_GE(notified[2].calls.load(), notifiedBefore + 5)
        << "the notification left registered was not called";
    EXPECT_FALSE(receiver.wrongCall.load());
}

} // namespace
