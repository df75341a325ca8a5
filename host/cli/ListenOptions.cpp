// SPDX-License-Identifier: MIT
// Parsing listen's own options. [main-thread]
#include "host/cli/ListenOptions.h"

#include "host/cli/CommandLineOption.h"
#include "host/errors/UsageError.h"

#include <charconv>
#include <stdexcept>

namespace {

// The channels an input can have at most (PulseAudio's own limit).
constexpr int kMaxChannel = 32;

} // namespace

ListenOptions takeListenOptions(std::vector<std::string>& args) {
    ListenOptions o;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        CommandLineOption option(args, i);
        const std::string& name = option.name();
        // Called only in the branches that take a value, so --list-devices never asks for one.
        auto value = [&] { return option.value(name + " needs a value"); };
        // A word outside the table goes on unchanged, so the common parser is the one to judge it.
        if (!findOptionSpec(kListenOptionSpecs, name)) {
            rest.push_back(args[i]);
        } else if (name == "--list-devices") {
            if (option.hasInlineValue()) throw UsageError(name + " takes no value");
            o.listDevices = true;
        } else if (name == "--device") {
            o.device = value();
            if (o.device->empty())
                throw UsageError("--device \"\": empty (a device's index or part of its name)");
        } else if (name == "--channel") {
            const std::string v = value();
            // Stored as 0, which no typed number can yield: "--channel 0" is refused below.
            if (v == "mix") {
                o.channel = 0;
                continue;
            }
            int n = 0;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            // from_chars stops at the first character that is no digit, so the end check refuses
            // "2x"; an empty value, "+2" or a number too large for int fails through ec.
            if (ec != std::errc() || end != v.data() + v.size() || n < 1 || n > kMaxChannel)
                throw UsageError("--channel " + v + ": not a channel (mix, or 1 to " +
                                 std::to_string(kMaxChannel) + ")");
            o.channel = n;
        } else {
            // Reached only when kListenOptionSpecs gains a name without a branch here, hence
            // logic_error and not UsageError.
            throw std::logic_error("takeListenOptions: " + name + " is listed but not read");
        }
    }
    // Done after the whole loop, so a throw skips it.
    args = std::move(rest);
    return o;
}

std::string channelText(int channel, int channels) {
    // For channel 0, one channel gives "its one channel", as there is nothing to mix.
    if (channel == 0)
        return channels == 1 ? "its one channel" : "the mix of " + std::to_string(channels) + " channels";
    return "channel " + std::to_string(channel) + " of " + std::to_string(channels);
}
