// SPDX-License-Identifier: MIT
// BlockRelay: the ring's producer side on the audio thread, its consumer on the relay's own thread, which
// polls (JACK's audio thread makes no system call to wake it) or is woken after the calls of a packet.
#include "host/session/BlockRelay.h"

#include <chrono>

BlockRelay::~BlockRelay() {
    stop();
}

void BlockRelay::start(TunerBlockCallback callback, void* context, std::function<void()> handed, bool woken) {
    stop();
    callback_ = callback;
    context_ = context;
    handed_ = std::move(handed);
    pollMs_ = woken ? kWokenPollMs : kPollMs;
    {
        std::lock_guard guard(lock_);
        stopping_ = woken_ = false;
    }
    thread_ = std::thread([this] { run(); });
}

void BlockRelay::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void BlockRelay::takeBlock(const Float32* samples, UInt32 frames, std::int64_t endFrame, double sampleRate) {
    ring_.push(samples, frames, endFrame, sampleRate);
    pushed_.store(true, std::memory_order_release);
}

void BlockRelay::wake() {
    if (!pushed_.exchange(false, std::memory_order_acq_rel)) return;
    {
        std::lock_guard guard(lock_);
        woken_ = true;
    }
    wake_.notify_one();
}

void BlockRelay::setTap(Tap tap) {
    std::lock_guard guard(tapLock_);
    tap_ = std::move(tap);
}

bool BlockRelay::drain() {
    bool any = false;
    while (ring_.pop([this](const Float32* samples, UInt32 frames, std::int64_t endFrame, double rate) {
        callback_(context_, samples, frames);
        std::lock_guard guard(tapLock_);
        if (tap_) tap_(samples, frames, endFrame, rate);
    })) {
        relayed_.fetch_add(1, std::memory_order_release);
        any = true;
    }
    if (any && handed_) handed_();
    return any;
}

void BlockRelay::run() {
    std::unique_lock lock(lock_);
    while (!stopping_) {
        lock.unlock();
        drain();
        lock.lock();
        wake_.wait_for(lock, std::chrono::milliseconds(pollMs_), [this] { return stopping_ || woken_; });
        woken_ = false;
    }
    lock.unlock();
    drain();
}
