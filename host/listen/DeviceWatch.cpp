// SPDX-License-Identifier: MIT
// The watch's thread turns a PulseClient of its own; its waits are short, so that the destructor never
// waits long for it. [watch-thread], construction and destruction [main-thread].
#include "host/listen/DeviceWatch.h"

#include "host/listen/PulseClient.h"

#include <chrono>

namespace {

// How long the connection may take, and how long one turn waits before the thread looks at its flag.
constexpr auto kConnectTime = std::chrono::seconds(3);
constexpr int kTurnMs = 50;

} // namespace

DeviceWatch::DeviceWatch() : thread_([this] { run(); }) {}

DeviceWatch::~DeviceWatch() {
    stopping_.store(true, std::memory_order_release);
    thread_.join();
}

void DeviceWatch::run() {
    PulseClient client;
    const auto until = std::chrono::steady_clock::now() + kConnectTime;
    std::string error;
    const auto keepWaiting = [&] {
        return !stopping_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until;
    };
    // Without a server there is nothing to follow: the run says so by its own checks.
    if (!client.connect(keepWaiting, &error)) return;
    if (!client.followSources([this] { changes_.fetch_add(1, std::memory_order_acq_rel); })) return;
    while (!stopping_.load(std::memory_order_acquire))
        if (!client.turn(kTurnMs)) return;
}
