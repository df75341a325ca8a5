// SPDX-License-Identifier: MIT
// Parsing listen's own options. [main-thread]
#include "host/listen/ListenOptions.h"

#include "host/UsageError.h"

#include <charconv>

namespace {

// The channels an input can have at most (PulseAudio's own limit).
constexpr int kMaxChannel = 32;

} // namespace

// Takes out the options it knows and leaves the others in args, in their order, for the caller.
// args changes only at the end, so a UsageError leaves it as it was. Of a repeated option the last
// one counts.
ListenOptions takeListenOptions(std::vector<std::string>& args) {
    ListenOptions o;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        if (name.starts_with("--"))
            if (auto eq = name.find('='); eq != std::string::npos) {
                // "--channel=2" becomes the name "--channel" and the value "2"; "--device=" gives
                // an empty value, not a missing one.
                inlineValue = name.substr(eq + 1);
                name.resize(eq);
            }
        auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
            // Moves the loop's own index, so that the value is not read as an option in the next
            // round.
            return args[++i];
        };
        if (name == "--list-devices") {
            if (inlineValue) throw UsageError(name + " takes no value");
            o.listDevices = true;
        } else if (name == "--device") {
            o.device = value();
            if (o.device->empty())
                throw UsageError("--device \"\": empty (a device's index or part of its name)");
        } else if (name == "--channel") {
            const std::string v = value();
            if (v == "mix") {
                o.channel = 0;
                continue;
            }
            int n = 0;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            // The end check refuses "2x", which from_chars alone would read as 2. Zero is refused
            // because it stands for the mix inside the program.
            if (ec != std::errc() || end != v.data() + v.size() || n < 1 || n > kMaxChannel)
                throw UsageError("--channel " + v + ": not a channel (mix, or 1 to " +
                                 std::to_string(kMaxChannel) + ")");
            o.channel = n;
        } else {
            // The argument as it came, since name has lost everything from the "=" on.
            rest.push_back(args[i]);
        }
    }
    args = std::move(rest);
    return o;
}

std::string channelText(int channel, int channels) {
    if (channel == 0)
        return channels == 1 ? "its one channel" : "the mix of " + std::to_string(channels) + " channels";
    return "channel " + std::to_string(channel) + " of " + std::to_string(channels);
}
