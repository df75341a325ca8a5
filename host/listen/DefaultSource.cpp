// SPDX-License-Identifier: MIT
// One connection, one server-info request, then disconnect. No autospawn: a missing server is an answer.
#include "host/listen/DefaultSource.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <chrono>

namespace {

struct Query {
    std::string name;
    bool done = false;
};

constexpr auto kPatience = std::chrono::seconds(1);

// An answer without info also sets done, so that a refused request ends the wait at once instead
// of running to the deadline.
void serverInfo(pa_context*, const pa_server_info* info, void* data) {
    auto* query = static_cast<Query*>(data);
    if (info != nullptr && info->default_source_name != nullptr) query->name = info->default_source_name;
    query->done = true;
}

} // namespace

std::string defaultSourceName() {
    pa_mainloop* loop = pa_mainloop_new();
    if (loop == nullptr) return {};
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "quillane");
    Query query;
    if (context != nullptr && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto until = std::chrono::steady_clock::now() + kPatience;
        pa_operation* request = nullptr;
        // Each turn looks at the state before it waits: a failed or ended connection leaves early,
        // and the request goes out once, when the context is ready.
        while (!query.done && std::chrono::steady_clock::now() < until) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            if (state == PA_CONTEXT_READY && request == nullptr)
                request = pa_context_get_server_info(context, serverInfo, &query);
            // At most 50 ms in one wait, so that the deadline holds.
            if (pa_mainloop_prepare(loop, 50000) < 0 || pa_mainloop_poll(loop) < 0 ||
                pa_mainloop_dispatch(loop) < 0)
                break;
        }
        // After a timeout the request may still be under way with a pointer to query, which lives
        // on this stack frame; cancelling it keeps the callback from running later.
        if (request != nullptr) {
            pa_operation_cancel(request);
            pa_operation_unref(request);
        }
        pa_context_disconnect(context);
    }
    if (context != nullptr) pa_context_unref(context);
    // The context works through this loop's API, so it is released before the loop is freed.
    // Whichever way the wait ended, name is still empty unless the server gave one.
    pa_mainloop_free(loop);
    return query.name;
}
