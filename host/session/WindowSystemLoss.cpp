// SPDX-License-Identifier: MIT
// The program ends right after the ending (Qt would call exit() with the run's threads going): nothing
// unwinds, so the ending does by hand what the run's ending and destructors would do. [main-thread]
#include "host/session/WindowSystemLoss.h"

#include "host/session/QtMessages.h"
#include "host/session/RunEnding.h"
#include "host/session/TunerDisplay.h"
#include "host/session/TunerHost.h"

#include <cstdio>
#include <exception>

WindowSystemLoss::WindowSystemLoss(TunerHost& host, TunerDisplay& display) {
    onWindowSystemLost([&host, &display](const std::string& reason) {
        try {
            RunEnding(host, display).throwSaveFailure();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quillane: %s\n", e.what());
        }
        host.saveKeptSettings();
        host.removeRunFiles();
        std::fprintf(stderr, "quillane: %s\n", reason.c_str());
    });
}

WindowSystemLoss::~WindowSystemLoss() {
    onWindowSystemLost(nullptr);
}
