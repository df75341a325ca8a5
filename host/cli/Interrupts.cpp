// SPDX-License-Identifier: MIT
// The stop request of the signals that end a run. The handler [any-thread]; the rest [main-thread].
#include "host/cli/Interrupts.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<int> gSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
bool gCatching = false;

void onSignal(int signal) {
    noteInterrupt(signal);
}

} // namespace

void catchInterrupts() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    // SA_RESTART: a write to the terminal or a pipe the signal lands in carries on, so that the line is
    // ended and the run ends as it would by itself, rather than with a failed write (EINTR).
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    // Every write to a closed pipe raises it again: it stays caught, and the writes fail with EPIPE, which
    // StandardOutput takes as the end of the output.
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
    gCatching = true;
}

bool catchingInterrupts() {
    return gCatching;
}

void noteInterrupt(int signal) {
    int none = 0;
    gSignal.compare_exchange_strong(none, signal, std::memory_order_relaxed);
}

bool interrupted() {
    return interruptSignal() != 0;
}

int interruptSignal() {
    return gSignal.load(std::memory_order_relaxed);
}
