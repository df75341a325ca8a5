// SPDX-License-Identifier: MIT
// The stop request of Ctrl-C and SIGTERM. The handler [any-thread]; the rest [main-thread].
#include "host/Interrupts.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<int> gSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void onSignal(int signal) {
    gSignal.store(signal, std::memory_order_relaxed);
}

} // namespace

void catchInterrupts() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool interrupted() {
    return interruptSignal() != 0;
}

int interruptSignal() {
    return gSignal.load(std::memory_order_relaxed);
}
