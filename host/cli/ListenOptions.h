// SPDX-License-Identifier: MIT
// The options only listen has: --list-devices, --device NAME|INDEX, --channel mix|1|2|... [main-thread]
#pragma once

#include "host/cli/OptionSpec.h"

#include <optional>
#include <string>
#include <vector>

struct ListenOptions {
    bool listDevices = false;
    std::optional<std::string> device; // as written: an index or part of a name
    std::optional<int> channel;        // 0: the mix of all channels
};

// listen's own options, as takeListenOptions takes them out; the common parser has the rest.
inline constexpr OptionSpec kListenOptionSpecs[] = {
    {"--list-devices", nullptr},
    {"--device", "device"},
    {"--channel", "channel"},
};

// Takes listen's own options out of args and leaves the others, in order, for the common parser. Throws
// HostError with one line on a bad value.
ListenOptions takeListenOptions(std::vector<std::string>& args);

// "the mix of 2 channels", "channel 2 of 2".
std::string channelText(int channel, int channels);
