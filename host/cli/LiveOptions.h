// SPDX-License-Identifier: MIT
// The options only live has: --name NAME, --channels N, --connect PORT (repeatable), read before the
// session joins the JACK graph (host/live/LiveSession.h). [main-thread]
#pragma once

#include "host/cli/OptionSpec.h"

#include <cstdint>
#include <string>
#include <vector>

struct LiveOptions {
    std::string clientName = "quillane";
    uint32_t channels = 2;
    std::vector<std::string> connect; // --connect PORT, in order
    std::string serverName;           // empty: JACK's default ($JACK_DEFAULT_SERVER, else "default")
};

constexpr uint32_t kLiveMaxChannels = 64;

// live's own options, as takeLiveOptions takes them out; the common parser has the rest.
inline constexpr OptionSpec kLiveOptionSpecs[] = {
    {"--name", "name"},
    {"--channels", "number"},
    {"--connect", "port"},
};

// Takes --name NAME, --channels N (1 to kLiveMaxChannels) and --connect PORT (repeatable) out of args and
// leaves the other arguments, in order, for the host. Answers false with a one-line reason on a bad value.
bool takeLiveOptions(std::vector<std::string>& args, LiveOptions* options, std::string* error);
