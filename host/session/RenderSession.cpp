// SPDX-License-Identifier: MIT
// The render thread, the block tap and the main thread's side of the hand-off. The host's own thread is no
// hard real-time thread (there is no sound card behind it): between processing calls it may sleep to keep
// pace or wait for the main thread, and it reads the source itself. Inside a processing call nothing of the
// host waits. The tap copies each block and queues one message, as the view's own dispatcher does.
#include "host/session/RenderSession.h"

#include "Foundation/Foundation.h"

#include <chrono>
#include <cstring>
#include <string>

namespace {

// Seconds on the media clock: an idle offset the main thread adds before rendering starts, plus the media
// time of the end of the processing call being rendered.
std::atomic<double> gMediaClock{0.0};
std::atomic<double> gMediaIdle{0.0};
std::atomic<bool> gFollowing{false};

} // namespace

void followMediaClock() {
    gFollowing.store(true, std::memory_order_release);
    NSDate::setClockSource([] { return gMediaClock.load(std::memory_order_acquire); });
}

void idleMediaClock(double seconds) {
    const double idle = gMediaIdle.load(std::memory_order_relaxed) + seconds;
    gMediaIdle.store(idle, std::memory_order_relaxed);
    gMediaClock.store(gMediaClock.load(std::memory_order_relaxed) + seconds, std::memory_order_release);
}

bool followingMediaClock() {
    return gFollowing.load(std::memory_order_acquire);
}

RenderSession::RenderSession(HostEngine& engine, AudioSource& source, const Options& options)
    : engine_(engine), source_(source), options_(options), sampleRate_(source.sampleRate()),
      input_(source.channels(), options.framesPerCall), driver_(engine),
      alive_(std::make_shared<bool>(true)) {
    for (UInt32 c = 0; c < source.channels(); ++c)
        inputChannels_.push_back(input_.channel(c));
    driver_.prepare(sampleRate_, source.channels(), options.framesPerCall);
    // The view queues its blocks in these four modes; the host's messages follow them in the same ones, so
    // that each comes right behind the block it follows, whatever mode the main loop is in.
    modes_ = NSArray::arrayWithObjects(
        {NSDefaultRunLoopMode, NSModalPanelRunLoopMode, NSEventTrackingRunLoopMode, NSConnectionReplyMode});
    modes_->retain();
}

RenderSession::~RenderSession() {
    stop();
    *alive_ = false; // messages still queued for this session find it gone
    modes_->release();
}

void RenderSession::tapBlocks(std::function<void(const DeliveredBlock&)> onHandled) {
    viewCallback_ =
        engine_.property<TunerBlockCallback>(kTunerProperty_BlockCallback, kAudioUnitScope_Global);
    viewContext_ = engine_.property<void*>(kTunerProperty_BlockCallbackContext, kAudioUnitScope_Global);
    if (viewCallback_ == nullptr || viewContext_ == nullptr)
        throw HostError(
            "the editor view did not register for the unit's blocks (properties 64000 and 64001)");
    onHandled_ = std::move(onHandled);
    driver_.setSink(this);
    tapped_ = true;
}

void RenderSession::untapBlocks() {
    if (!tapped_) return;
    stop();
    driver_.setSink(nullptr);
    engine_.setBlockCallback(viewCallback_, viewContext_);
    tapped_ = false;
}

void RenderSession::takeBlock(const Float32* samples, UInt32 frames, std::int64_t endFrame, double) {
    // 1. The view gets the block exactly as the unit gave it.
    viewCallback_(viewContext_, samples, frames);
    // 2. The host's message queues behind the view's, from the same thread in the same modes.
    DeliveredBlock block{delivered_.load(std::memory_order_relaxed), std::uint64_t(endFrame),
                         driver_.secondsAt(double(endFrame)),
                         std::vector<Float32>(samples, samples + frames)};
    delivered_.fetch_add(1, std::memory_order_release);
    NSRunLoop::mainRunLoop()->performInModes(
        [this, alive = alive_, block = std::move(block)] {
            if (*alive) handle(block);
        },
        modes_);
}

void RenderSession::handle(const DeliveredBlock& block) {
    try {
        NSAutoreleasePool pool;
        if (onHandled_) onHandled_(block);
    } catch (const std::exception& e) {
        if (failure_.empty()) failure_ = e.what();
        std::lock_guard guard(lock_);
        stopRequested_.store(true, std::memory_order_relaxed);
    }
    {
        std::lock_guard guard(lock_);
        handled_.fetch_add(1, std::memory_order_release);
    }
    changed_.notify_all();
}

void RenderSession::start() {
    if (thread_.joinable()) return;
    stopRequested_.store(false, std::memory_order_relaxed);
    finishedOnMain_ = false;
    thread_ = std::thread([this] { renderLoop(); });
}

void RenderSession::renderLoop() {
    using Clock = std::chrono::steady_clock;
    ChannelBuffers output(source_.channels(), options_.framesPerCall);
    std::vector<Float32*> outputChannels;
    for (UInt32 c = 0; c < source_.channels(); ++c)
        outputChannels.push_back(output.channel(c));
    driver_.restartClock();
    const double idle = gMediaIdle.load(std::memory_order_relaxed);
    const bool moveClock = followingMediaClock();
    const Clock::time_point start = Clock::now();
    std::uint64_t done = 0;
    try {
        while (!stopRequested_.load(std::memory_order_relaxed)) {
            UInt32 want = options_.framesPerCall;
            if (options_.stopFrame >= 0)
                want = static_cast<UInt32>(
                    std::min<std::int64_t>(want, options_.stopFrame - static_cast<std::int64_t>(done)));
            if (want == 0) break;
            // A short read is not yet the end: the next read answers 0 there, or throws a read fault.
            const UInt32 got = source_.read(inputChannels_.data(), want);
            if (got == 0) break;
            if (moveClock)
                gMediaClock.store(idle + driver_.secondsAt(double(done + got)), std::memory_order_release);
            const OSStatus status = driver_.render(inputChannels_.data(), outputChannels.data(), got);
            if (status != noErr) checkStatus(status, "AudioUnitRender(" + std::to_string(got) + " frames)");
            done += got;
            framesRendered_.store(done, std::memory_order_release);

            std::unique_lock lock(lock_);
            auto stopping = [this] { return stopRequested_.load(std::memory_order_relaxed); };
            if (options_.fast) {
                // Every block this call delivered is handled before the next call: logs come in order and
                // nothing piles up in the main thread's queue.
                changed_.wait(lock, [&] {
                    return stopping() || handled_.load(std::memory_order_acquire) >=
                                             delivered_.load(std::memory_order_relaxed);
                });
            } else {
                const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(driver_.secondsAt(double(done))));
                changed_.wait_until(lock, due, stopping);
            }
        }
    } catch (const std::exception& e) {
        renderFailure_ = e.what();
    }
    NSRunLoop::mainRunLoop()->performInModes(
        [this, alive = alive_] {
            if (*alive) finishOnMain();
        },
        modes_);
}

void RenderSession::finishOnMain() {
    finishedOnMain_ = true;
    if (failure_.empty()) failure_ = renderFailure_;
    NSRunLoop::mainRunLoop()->stop();
    if (onFinished_) onFinished_();
}

void RenderSession::runUntilFinished(const std::function<bool()>& stopWhen) {
    NSRunLoop* loop = NSRunLoop::mainRunLoop();
    while (!finishedOnMain_ && thread_.joinable() && !(stopWhen && stopWhen())) {
        NSAutoreleasePool pool;
        loop->runMode(NSDefaultRunLoopMode, stopWhen ? 0.05 : 0.5);
    }
    stop();
}

void RenderSession::stop() {
    {
        std::lock_guard guard(lock_);
        stopRequested_.store(true, std::memory_order_relaxed);
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}
