// SPDX-License-Identifier: MIT
// The host's render thread and its meeting with the main thread. The thread pulls the source through the
// unit in processing calls of a fixed size, paced by the clock (real time) or as fast as it can. The host
// sits between the unit and the view's block callback: it passes every block on unchanged and queues, behind
// the view's own message, one of its own, so that it learns on the main thread when the view has handled the
// block. In fast mode the thread renders on only once every delivered block has been handled, and the
// platform clock follows the media time, so that the view's deadlines fall as they would live.
// Construction, start, tap and run [main-thread]; the thread [render-thread].
#pragma once

#include "driver/BlockSink.h"
#include "driver/UnitDriver.h"
#include "host/engine/AudioBuffers.h"
#include "host/engine/AudioSource.h"
#include "host/engine/HostEngine.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class NSArray;

// One block as the unit delivered it, handed to the main thread once the view has handled it.
struct DeliveredBlock {
    std::uint64_t index = 0;
    std::uint64_t endFrame = 0;   // stream frames up to the block's last sample
    double seconds = 0;           // the media time of that frame
    std::vector<Float32> samples; // a copy of what the view received
};

// The clock for fast mode: from here on NSDate reads the media clock, which stands still until the render
// thread moves it. [main-thread], before any other thread reads the clock.
void followMediaClock();
// Moves the media clock on while the host waits without rendering (fast mode only). [main-thread]
void idleMediaClock(double seconds);
bool followingMediaClock();

class RenderSession : private BlockSink {
  public:
    struct Options {
        UInt32 framesPerCall = 512;
        bool fast = false;
        std::int64_t stopFrame = -1; // render no further than this frame (-1: to the end of the source)
    };

    // Sets both stream formats to the source's rate and channel count, the largest call size and the input
    // callback; initializes and resets the unit.
    RenderSession(HostEngine& engine, AudioSource& source, const Options& options);
    ~RenderSession() override; // stops and joins the render thread
    RenderSession(const RenderSession&) = delete;
    RenderSession& operator=(const RenderSession&) = delete;

    // Puts the host between the unit and the callback that the view registered; onHandled runs on the main
    // thread for each block after the view's own handling of it. Call after the view is bound, before start.
    void tapBlocks(std::function<void(const DeliveredBlock&)> onHandled);
    // Gives the view its registration back (while the view is alive, with the thread stopped).
    void untapBlocks();

    void start();
    // Runs the main run loop until the thread has finished and every block has been handled, or stop(), or
    // (looked at a few times a second) until stopWhen answers true.
    void runUntilFinished(const std::function<bool()>& stopWhen = {});
    // Runs once on the main thread when the thread has finished (for a window's event loop).
    void setOnFinished(std::function<void()> onFinished) { onFinished_ = std::move(onFinished); }
    // Ends rendering after the current call and joins the thread. [main-thread]
    void stop();

    std::uint64_t framesRendered() const { return framesRendered_.load(std::memory_order_acquire); }
    std::uint64_t blocksHandled() const { return handled_.load(std::memory_order_acquire); }
    double sampleRate() const { return sampleRate_; }
    // What ended the session early: a failed render or a failed handler; empty when it ran to its end.
    const std::string& failure() const { return failure_; }

  private:
    // The tap: each block the unit delivers, on the render thread inside the render call.
    void takeBlock(const Float32* samples, UInt32 frames, std::int64_t endFrame, double sampleRate) override;
    void renderLoop();
    void handle(const DeliveredBlock& block);
    void finishOnMain();

    HostEngine& engine_;
    AudioSource& source_;
    Options options_;
    double sampleRate_;
    ChannelBuffers input_;
    std::vector<Float32*> inputChannels_;
    UnitDriver driver_;
    // Messages still queued when the session goes find this false. [main-thread]
    std::shared_ptr<bool> alive_;

    TunerBlockCallback viewCallback_ = nullptr;
    void* viewContext_ = nullptr;
    bool tapped_ = false;
    std::function<void(const DeliveredBlock&)> onHandled_;
    std::function<void()> onFinished_;
    NSArray* modes_ = nullptr; // the modes of the view's block messages, retained

    std::thread thread_;
    // Fast mode waits here for the main thread, real time for the clock; either wait ends at once on stop().
    // Host code between processing calls, so a lock is fine here.
    std::mutex lock_;
    std::condition_variable changed_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<std::uint64_t> framesRendered_{0};
    std::atomic<std::uint64_t> delivered_{0}; // written by the render thread
    std::atomic<std::uint64_t> handled_{0};   // written by the main thread
    bool finishedOnMain_ = false;             // [main-thread]
    std::string renderFailure_;               // written by the thread before it finishes
    std::string failure_;                     // [main-thread]
};
