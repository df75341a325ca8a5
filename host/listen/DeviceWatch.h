// SPDX-License-Identifier: MIT
// The sound server's inputs as they come and go, for listen's run and its device chooser: one connection,
// subscribed to the server's source and server events, on a libpulse thread of its own that sleeps until
// the server says something, instead of a fresh connection for every look. Each event has the inputs listed
// again on that connection; each new listing, and the connection's loss, is counted and told. start() and
// stop() [main-thread]; the accessors [any-thread]; `changed` [the watch's thread].
#pragma once

#include "host/listen/InputDevices.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct pa_context;
struct pa_operation;
struct pa_server_info;
struct pa_source_info;
struct pa_threaded_mainloop;

class DeviceWatch {
  public:
    // Told after each new listing and after the loss, on the watch's thread: it must not call stop().
    using Changed = std::function<void()>;

    DeviceWatch() = default;
    ~DeviceWatch(); // stops
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

    // Begins to connect (never starting a server) and returns; the subscription and the first listing
    // follow on the watch's thread. False with a one-line reason when libpulse cannot even begin.
    bool start(Changed changed, std::string* error);
    // Disconnects and ends the thread: `changed` is not called any more once it returns.
    void stop();

    // Whether a listing has come since start().
    bool listed() const;
    // The inputs of the last listing, as inputDevices() answers them (monitors left out, the default
    // marked); empty before the first.
    std::vector<InputDevice> devices() const;
    // Whether the last listing holds the input of that id.
    bool has(const std::string& id) const;
    // The connection failed, or the server ended it: no more listings come.
    bool lost() const;
    // The listings and the loss so far: a caller that keeps the count knows when there is news.
    std::uint64_t changes() const;

  private:
    struct Listing;
    static void stateChanged(pa_context* context, void* self);
    static void eventCame(pa_context* context, int event, std::uint32_t index, void* self);
    static void serverInfo(pa_context* context, const pa_server_info* info, void* self);
    static void sourceInfo(pa_context* context, const pa_source_info* info, int last, void* self);
    // [the watch's thread, its loop locked]
    void list();
    void listingDone();
    void tell();

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    Changed changed_;
    // [the watch's thread, its loop locked] the listing under way, and whether an event came meanwhile.
    std::vector<pa_operation*> requests_;
    std::string defaultName_;
    std::vector<InputDevice> pending_;
    int answersDue_ = 0;
    bool listAgain_ = false;

    mutable std::mutex lock_; // guards what follows
    std::vector<InputDevice> devices_;
    bool listed_ = false, lost_ = false;
    std::uint64_t changes_ = 0;
};
