// SPDX-License-Identifier: MIT
// DeviceWatch: libpulse's threaded main loop with one context. Every callback runs on the loop's thread with
// the loop locked; the main thread takes the same lock to start and stop, and a lock of the watch's own for
// the listing it reads.
#include "host/listen/DeviceWatch.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>
#include <string_view>

DeviceWatch::~DeviceWatch() {
    stop();
}

bool DeviceWatch::start(Changed changed, std::string* error) {
    stop();
    changed_ = std::move(changed);
    {
        std::lock_guard guard(lock_);
        devices_.clear();
        listed_ = lost_ = false;
    }
    loop_ = pa_threaded_mainloop_new();
    if (loop_ != nullptr) context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "quillane watch");
    if (context_ == nullptr) {
        *error = "libpulse cannot make a connection";
        stop();
        return false;
    }
    pa_context_set_state_callback(context_, stateChanged, this);
    pa_context_set_subscribe_callback(
        context_,
        [](pa_context* c, pa_subscription_event_type_t event, std::uint32_t index, void* self) {
            eventCame(c, int(event), index, self);
        },
        this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(loop_) < 0) {
        *error = pa_strerror(pa_context_errno(context_));
        stop();
        return false;
    }
    return true;
}

void DeviceWatch::stop() {
    if (loop_ == nullptr) return;
    pa_threaded_mainloop_lock(loop_);
    for (pa_operation* request : requests_) {
        pa_operation_cancel(request);
        pa_operation_unref(request);
    }
    requests_.clear();
    if (context_ != nullptr) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

bool DeviceWatch::listed() const {
    std::lock_guard guard(lock_);
    return listed_;
}

std::vector<InputDevice> DeviceWatch::devices() const {
    std::lock_guard guard(lock_);
    return devices_;
}

bool DeviceWatch::has(const std::string& id) const {
    std::lock_guard guard(lock_);
    return std::any_of(devices_.begin(), devices_.end(), [&](const InputDevice& d) { return d.id == id; });
}

bool DeviceWatch::lost() const {
    std::lock_guard guard(lock_);
    return lost_;
}

std::uint64_t DeviceWatch::changes() const {
    std::lock_guard guard(lock_);
    return changes_;
}

void DeviceWatch::stateChanged(pa_context* context, void* data) {
    auto* self = static_cast<DeviceWatch*>(data);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
        // Sources for inputs that come and go, the server for its default input moving.
        if (pa_operation* o = pa_context_subscribe(
                context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER),
                nullptr, nullptr))
            pa_operation_unref(o);
        self->list();
    } else if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
        {
            std::lock_guard guard(self->lock_);
            if (self->lost_) return;
            self->lost_ = true;
            ++self->changes_;
        }
        self->tell();
    }
}

void DeviceWatch::eventCame(pa_context*, int, std::uint32_t, void* data) {
    auto* self = static_cast<DeviceWatch*>(data);
    // One listing at a time: an event during one has the next follow it.
    if (self->answersDue_ > 0)
        self->listAgain_ = true;
    else
        self->list();
}

void DeviceWatch::list() {
    listAgain_ = false;
    pending_.clear();
    defaultName_.clear();
    answersDue_ = 2;
    for (pa_operation* o : {pa_context_get_server_info(context_, serverInfo, this),
                            pa_context_get_source_info_list(context_, sourceInfo, this)}) {
        if (o != nullptr)
            requests_.push_back(o);
        else
            --answersDue_; // the context is failing: its state callback tells
    }
}

void DeviceWatch::serverInfo(pa_context*, const pa_server_info* info, void* watch) {
    auto* self = static_cast<DeviceWatch*>(watch);
    if (info != nullptr && info->default_source_name != nullptr)
        self->defaultName_ = info->default_source_name;
    self->listingDone();
}

void DeviceWatch::sourceInfo(pa_context*, const pa_source_info* info, int last, void* watch) {
    auto* self = static_cast<DeviceWatch*>(watch);
    if (last != 0 || info == nullptr) {
        self->listingDone();
        return;
    }
    // What an output plays is not an input to tune with.
    if (info->monitor_of_sink != PA_INVALID_INDEX) return;
    InputDevice device = inputDeviceOf(*info);
    // A source made over an output's monitor records that output (one step: inputDevices() follows longer
    // chains, this listing sees no monitors).
    constexpr std::string_view kMonitor = ".monitor";
    if (const char* master = pa_proplist_gets(info->proplist, PA_PROP_DEVICE_MASTER_DEVICE)) {
        const std::string_view m(master);
        if (m.size() > kMonitor.size() && m.substr(m.size() - kMonitor.size()) == kMonitor)
            device.fedBy = std::string(m.substr(0, m.size() - kMonitor.size()));
    }
    self->pending_.push_back(std::move(device));
}

void DeviceWatch::listingDone() {
    if (--answersDue_ > 0) return;
    for (pa_operation* request : requests_)
        pa_operation_unref(request);
    requests_.clear();
    for (InputDevice& d : pending_)
        d.isDefault = d.id == defaultName_;
    {
        std::lock_guard guard(lock_);
        devices_ = std::move(pending_);
        listed_ = true;
        ++changes_;
    }
    pending_.clear();
    tell();
    if (listAgain_) list();
}

void DeviceWatch::tell() {
    if (changed_) changed_();
}
