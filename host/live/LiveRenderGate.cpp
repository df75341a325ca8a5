// SPDX-License-Identifier: MIT
// The non-real-time half of LiveRenderGate: (re-)preparing the renderer with the gate closed.
// [main-thread and JACK notification thread]
#include "host/live/LiveRenderGate.h"

#include <chrono>
#include <thread>

// Lets the renderer be set up again while audio may be running: the gate is shut, any render in
// progress is waited out, the renderer is changed, and the gate opens as the last step. The mutex
// keeps these changes and the readers of the format apart. A refusal leaves the gate shut and the
// recorded format as it was; success also clears an earlier close() or failure.
bool LiveRenderGate::prepare(double sampleRate, uint32_t maxFrames, uint32_t channels, std::string* error) {
    std::lock_guard lock(mutex_);
    closeAndWait();
    std::string why;
    if (!renderer_.prepare(sampleRate, maxFrames, channels, &why)) {
        if (error) *error = why.empty() ? "the renderer refused the stream format" : why;
        return false;
    }
    sampleRate_ = sampleRate;
    channels_ = channels;
    maxFrames_ = maxFrames;
    closed_ = false;
    failed_ = false;
    message_.clear();
    open_.store(true, std::memory_order_seq_cst);
    return true;
}

void LiveRenderGate::bufferSizeChanged(uint32_t frames) {
    std::lock_guard lock(mutex_);
    // A smaller period needs no work: after preparing for 1024 frames, 512 is ignored and 2048
    // prepares again. Zero channels means that prepare() has not yet succeeded.
    if (closed_ || failed_ || channels_ == 0 || frames <= maxFrames_) return;
    closeAndWait();
    std::string why;
    if (!renderer_.prepare(sampleRate_, frames, channels_, &why)) {
        // The gate stays shut, and later notifications are ignored, until prepare() succeeds.
        fail("the renderer cannot take the JACK server's new period of " + std::to_string(frames) +
             " frames: " + why);
        return;
    }
    maxFrames_ = frames;
    open_.store(true, std::memory_order_seq_cst);
}

void LiveRenderGate::sampleRateChanged(double sampleRate) {
    std::lock_guard lock(mutex_);
    if (closed_ || failed_ || channels_ == 0 || sampleRate == sampleRate_) return;
    closeAndWait();
    std::string why;
    if (!renderer_.sampleRateChanged(sampleRate, &why)) {
        fail("the renderer cannot follow the JACK server to " + std::to_string(int64_t(sampleRate)) +
             " Hz: " + why);
        return;
    }
    sampleRate_ = sampleRate;
    open_.store(true, std::memory_order_seq_cst);
}

// Setting closed_ stops a later JACK notification from opening the gate again. On return no render
// is in progress.
void LiveRenderGate::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    closeAndWait();
}

// The message is written only after a failure; otherwise the caller's string is left alone.
bool LiveRenderGate::failed(std::string* message) const {
    std::lock_guard lock(mutex_);
    if (failed_ && message) *message = message_;
    return failed_;
}

double LiveRenderGate::sampleRate() const {
    std::lock_guard lock(mutex_);
    return sampleRate_;
}

uint32_t LiveRenderGate::maxFrames() const {
    std::lock_guard lock(mutex_);
    return maxFrames_;
}

void LiveRenderGate::closeAndWait() {
    // Called with mutex_ held. Clearing open_ has to come before the wait: the other way round, a
    // render could begin after busy_ was seen clear.
    open_.store(false, std::memory_order_seq_cst);
    // A render() lasts at most one JACK period, a few milliseconds.
    while (busy_.load(std::memory_order_seq_cst))
        std::this_thread::sleep_for(std::chrono::microseconds(50));
}

// Expects the mutex held and the gate already shut by the caller.
void LiveRenderGate::fail(const std::string& message) {
    failed_ = true;
    message_ = message;
}
