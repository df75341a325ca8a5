// SPDX-License-Identifier: MIT
// The editor window of listen: the unit's editor view with an input chooser beneath it (the device, and the
// channel the tuner hears). [main-thread]
#pragma once

#include "host/commands/StageViews.h"
#include "host/listen/InputDevices.h"
#include "host/session/TunerHost.h"

#include <cstdint>
#include <vector>

// What the chooser works on: the run's device and channel.
struct ListenInput {
    virtual ~ListenInput() = default;
    virtual std::vector<InputDevice> devices() = 0;
    virtual const InputDevice& device() const = 0;
    virtual int channel() const = 0; // 0: the mix
    virtual void chooseChannel(int channel) = 0;
    // Switches to the device; on failure says why on stderr, goes back to the one before and answers false.
    virtual bool chooseDevice(const InputDevice& device) = 0;
    // One look at the view, the capture and the device; false when the run should end.
    virtual bool look() = 0;
    // How often the server's inputs changed (one came, one went, the default moved) since the run began: a
    // chooser that keeps the count lists the devices again when it moves.
    virtual std::uint64_t devicesChanged() const { return 0; }
};

// The editor window with its chooser, and the stage view with its own, `view` shown first, until the
// window shown is closed, Ctrl-C or look() says the run is over.
void showListenWindow(TunerHost& host, ListenInput& input, StageViews& stage, StageViews::View view);
