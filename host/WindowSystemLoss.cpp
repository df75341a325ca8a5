// SPDX-License-Identifier: MIT
// The program ends right after the ending (Qt would call exit() with the run's threads going): nothing
// unwinds, so the ending does by hand what the run's ending and destructors would do. [main-thread]
#include "host/WindowSystemLoss.h"

#include "host/QtMessages.h"
#include "host/RunEnding.h"
#include "host/TunerDisplay.h"
#include "host/TunerHost.h"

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
