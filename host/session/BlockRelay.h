// SPDX-License-Identifier: MIT
// Takes the unit's blocks off the audio thread: takeBlock() [audio-thread] copies each into a preallocated
// ring, and a thread of the relay's own (no real-time thread) hands them to the callback the view had
// registered with the unit, whose dispatcher allocates and queues a run-loop message. The relay's thread
// looks every kPollMs, or, for an audio thread that may make system calls, sleeps until wake(). start() and
// stop() [main-thread]; wake() [audio-thread, outside the render call].
#pragma once

#include "driver/BlockSink.h"
#include "host/session/BlockRing.h"
#include "unit/TunerUnitProperties.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class BlockRelay : public BlockSink {
  public:
    // Blocks of up to the longest the unit makes: 3/55 s at 768 kHz.
    static constexpr UInt32 kSlotFrames = 41890;
    // A quarter of a second at 44.1 kHz and more: the relay's thread looks every kPollMs.
    static constexpr std::size_t kSlots = 8;
    static constexpr int kPollMs = 2;
    // Woken by wake(), the thread still looks this often, whatever an audio thread forgets.
    static constexpr int kWokenPollMs = 100;

    BlockRelay() : ring_(kSlots, kSlotFrames) {}
    ~BlockRelay() override; // stops
    BlockRelay(const BlockRelay&) = delete;
    BlockRelay& operator=(const BlockRelay&) = delete;

    // Starts the thread that hands every block to callback(context, samples, frames), and calls handed()
    // (when given) on that thread after each look that handed at least one: a front end that sleeps until
    // the view has something new wakes there.
    // woken: the thread sleeps until wake() (or kWokenPollMs) instead of looking every kPollMs.
    void start(TunerBlockCallback callback, void* context, std::function<void()> handed = {},
               bool woken = false);
    // Hands on what the ring still holds, then ends the thread: the callback is not called after this.
    void stop();
    // [any-thread] A second receiver of every block, called on the relay's thread after the callback with
    // the block, its end frame and its rate; empty: none. The view keeps its blocks as before.
    using Tap =
        std::function<void(const Float32* samples, UInt32 frames, std::int64_t endFrame, double rate)>;
    void setTap(Tap tap);

    // [audio-thread] Copies the block into the ring; a full ring drops it and counts it. Never waits.
    void takeBlock(const Float32* samples, UInt32 frames, std::int64_t endFrame, double sampleRate) override;
    // [an audio thread that may make system calls, outside the render call] Wakes the relay's thread when
    // a block came since the last wake; nothing otherwise.
    void wake();

    // [any-thread] Blocks dropped because the ring was full (or a block was longer than a slot), and those
    // handed to the callback.
    std::uint64_t dropped() const { return ring_.dropped(); }
    std::uint64_t relayed() const { return relayed_.load(std::memory_order_acquire); }

  private:
    bool drain(); // whether it handed any
    void run();

    BlockRing ring_;
    TunerBlockCallback callback_ = nullptr;
    void* context_ = nullptr;
    std::function<void()> handed_;
    int pollMs_ = kPollMs;
    std::atomic<bool> pushed_{false}; // a block came since the last wake()
    std::thread thread_;
    // The relay's thread sleeps here between looks; only stop() wakes it early. The audio thread never
    // touches it.
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool woken_ = false; // wake() came since the thread last looked
    std::mutex tapLock_; // the tap is set on the main thread and called on the relay's
    Tap tap_;
    std::atomic<std::uint64_t> relayed_{0};
};
