// SPDX-License-Identifier: MIT
// One connection to the desktop's sound server (PulseAudio, or PipeWire's PulseAudio service) through
// libpulse, on a main loop of its own that the calling thread turns: every wait is bounded by the caller,
// so that a server that takes the connection and then says nothing never holds the program. Used by one
// thread at a time; wakeUp() [any-thread].
#pragma once

#include <functional>
#include <string>

struct pa_context;
struct pa_mainloop;

class PulseClient {
  public:
    PulseClient();
    ~PulseClient(); // disconnects
    PulseClient(const PulseClient&) = delete;
    PulseClient& operator=(const PulseClient&) = delete;

    // Answers whether the caller still waits; asked between turns, at least every 50 ms.
    using KeepWaiting = std::function<bool()>;

    // Connects (never starting a server); false with a one-line reason when the connection fails, or
    // keepWaiting gave up first (then timedOut() is true).
    bool connect(const KeepWaiting& keepWaiting, std::string* error);
    // Turns the loop until done() or keepWaiting() gives up (false, timedOut() true) or the connection fails
    // (false).
    bool runUntil(const std::function<bool()>& done, const KeepWaiting& keepWaiting);
    // One turn: waits for an event at most timeoutMs. False when the loop cannot run any more.
    bool turn(int timeoutMs);
    // From another thread: ends a wait of turn() early.
    void wakeUp();

    bool timedOut() const { return timedOut_; }
    bool connected() const;
    // libpulse's text for the last failure of the connection.
    std::string lastError() const;
    pa_context* context() const { return context_; }

  private:
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool timedOut_ = false;
};
