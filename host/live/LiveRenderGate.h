// SPDX-License-Identifier: MIT
// Keeps an InPlaceRenderer prepared for what the JACK server delivers and makes sure render() never runs
// while the renderer is being re-prepared. render() is called on the process thread and never waits, locks or
// allocates; every other member is for non-real-time threads and may wait for a render() in progress to
// finish.
#pragma once

#include "host/engine/InPlaceRenderer.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class LiveRenderGate {
  public:
    explicit LiveRenderGate(InPlaceRenderer& renderer) : renderer_(renderer) {}
    LiveRenderGate(const LiveRenderGate&) = delete;
    LiveRenderGate& operator=(const LiveRenderGate&) = delete;

    // [main-thread] Prepares the renderer for a new run, after a close() too; opens the gate when the
    // renderer accepts it.
    bool prepare(double sampleRate, uint32_t maxFrames, uint32_t channels, std::string* error);
    // [non-real-time] The server's period changed. A larger one than prepared re-prepares the renderer
    // (render() is skipped meanwhile); a smaller one needs nothing, the next render() just gets fewer frames.
    void bufferSizeChanged(uint32_t frames);
    // [non-real-time] The server's rate changed: the renderer re-initializes and resets. The same rate again
    // (JACK announces the current one when the callback is set) needs nothing.
    void sampleRateChanged(double sampleRate);
    // [non-real-time] Closes the gate for good, after the render() in progress, if any, has returned.
    void close();

    // [non-real-time] Whether a re-preparation failed; the gate then stays closed and message says why.
    bool failed(std::string* message) const;
    double sampleRate() const;
    uint32_t maxFrames() const;

    // [render-thread] Renders when the gate is open and frames fits what the renderer was prepared for;
    // answers whether it did. Pass-through is the caller's business, so a skipped call still carries the
    // input.
    bool render(float* const* buffers, uint32_t frames) noexcept {
        // Dekker's handshake with closeAndWait(): announce the render before looking at the gate, so that
        // either this thread sees the gate closed or the closing thread sees this render and waits for it.
        busy_.store(true, std::memory_order_seq_cst);
        bool rendered = false;
        if (open_.load(std::memory_order_seq_cst) && frames <= maxFrames_) {
            renderer_.render(buffers, frames);
            rendered = true;
        }
        busy_.store(false, std::memory_order_release);
        return rendered;
    }

  private:
    void closeAndWait(); // with mutex_ held
    void fail(const std::string& message);

    InPlaceRenderer& renderer_;
    std::atomic<bool> open_{false};
    std::atomic<bool> busy_{false};
    mutable std::mutex mutex_; // serialises the non-real-time threads; never taken by render()
    bool closed_ = false;      // close() was called: nothing reopens the gate
    bool failed_ = false;
    std::string message_;
    double sampleRate_ = 0.0;
    uint32_t channels_ = 0;
    // Written only while the gate is closed and no render() is in progress; read by render() after it has
    // seen the gate open, so the seq_cst store that opens the gate publishes it.
    uint32_t maxFrames_ = 0;
};
