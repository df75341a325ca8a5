// SPDX-License-Identifier: MIT
// Follows the sound server's inputs as they come and go, on a thread of its own with a connection of its
// own subscribed to the server's source events, so that a chooser can list a device plugged in after the
// start. Made and destroyed [main-thread]; changes() [any-thread].
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

class DeviceWatch {
  public:
    DeviceWatch();
    ~DeviceWatch(); // ends the thread
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

    // How many times the server has said that its sources changed; a chooser lists them again when this
    // moved. Stays 0 without a server.
    std::uint64_t changes() const { return changes_.load(std::memory_order_acquire); }

  private:
    void run();

    std::atomic<std::uint64_t> changes_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
