// SPDX-License-Identifier: MIT
// [main-thread]
#include "host/session/RunEnding.h"

#include "host/cli/Interrupts.h"
#include "host/errors/HostError.h"
#include "host/session/TunerDisplay.h"
#include "host/session/TunerHost.h"

#include <cstdio>

RunEnding::RunEnding(TunerHost& host, TunerDisplay& display) {
    try {
        host.savePresetIfAsked();
    } catch (const std::exception&) {
        // Kept rather than let out, so that display.finish() still runs and the caller hears of it
        // later.
        saveFailure_ = std::current_exception();
    }
    display.finish();
}

void RunEnding::fail(const std::string& reason) const {
    if (saveFailure_) {
        try {
            // Rethrown here only to reach its text; what leaves this call is the HostError with
            // the run's own reason.
            std::rethrow_exception(saveFailure_);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quillane: %s\n", e.what());
        }
    }
    throw HostError(reason);
}

void RunEnding::throwSaveFailure() const {
    if (saveFailure_) std::rethrow_exception(saveFailure_);
}

int RunEnding::exitStatus() const {
    // Zero means that no signal came; SIGINT, number 2, gives 130.
    const int signal = interruptSignal();
    return signal != 0 ? 128 + signal : 0;
}
