// SPDX-License-Identifier: MIT
// PulseClient: libpulse's plain main loop, turned in steps of at most 50 ms so that the caller's deadline
// and Ctrl-C are looked at between them. No autospawn: a missing server is an answer.
#include "host/listen/PulseClient.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>

namespace {

constexpr int kStepMs = 50;

} // namespace

// Either step may fail and leave context_ null; connect() reports that, as a constructor has no
// result.
PulseClient::PulseClient() {
    loop_ = pa_mainloop_new();
    if (loop_ != nullptr) context_ = pa_context_new(pa_mainloop_get_api(loop_), "quillane");
}

PulseClient::~PulseClient() {
    // The context works through the loop's API, so it has to go before the loop is freed.
    if (context_ != nullptr) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_ != nullptr) pa_mainloop_free(loop_);
}

bool PulseClient::connect(const KeepWaiting& keepWaiting, std::string* error) {
    if (context_ == nullptr) {
        *error = "libpulse cannot make a connection";
        return false;
    }
    // This only starts the connection; the handshake happens while runUntil() turns the loop.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        *error = lastError();
        return false;
    }
    if (runUntil([this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; }, keepWaiting))
        return true;
    *error = timedOut_ ? "it does not answer" : lastError();
    return false;
}

bool PulseClient::runUntil(const std::function<bool()>& done, const KeepWaiting& keepWaiting) {
    timedOut_ = false;
    // done() is asked first, so an answer that came in the last turn counts even when the time is
    // up.
    while (!done()) {
        // Looked at before the deadline, so that a lost connection is not reported as a timeout.
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) return false;
        if (!keepWaiting()) {
            timedOut_ = true;
            return false;
        }
        if (!turn(kStepMs)) return false;
    }
    return true;
}

bool PulseClient::turn(int timeoutMs) {
    // libpulse takes the timeout in microseconds: 50 ms become 50000. The three calls must run in
    // this order, and a failed one stops the rest.
    return pa_mainloop_prepare(loop_, timeoutMs * 1000) >= 0 && pa_mainloop_poll(loop_) >= 0 &&
           pa_mainloop_dispatch(loop_) >= 0;
}

void PulseClient::wakeUp() {
    if (loop_ != nullptr) pa_mainloop_wakeup(loop_);
}

bool PulseClient::connected() const {
    return context_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY;
}

std::string PulseClient::lastError() const {
    return context_ != nullptr ? pa_strerror(pa_context_errno(context_)) : "no connection";
}
