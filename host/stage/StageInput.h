// SPDX-License-Identifier: MIT
// What the stage window's input chooser works on: the devices of the sound server as they are now, the one
// heard and its channel, and the choice of another (listen's run). [main-thread]
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct StageInput {
    struct Device {
        std::string name;
        int channels = 0;
    };
    std::function<std::vector<Device>()> devices; // asked each time the chooser opens
    std::function<int()> current;                 // index into devices(), -1: none of them
    std::function<int()> channel;                 // 0: the mix of all
    std::function<void(std::size_t)> chooseDevice;
    std::function<void(int)> chooseChannel;
    std::function<std::string()> label; // "Quillane Test Input, the mix of 2 channels"
};
