// SPDX-License-Identifier: MIT
// live's own options, read on the main thread before the session opens its JACK client. [main-thread]
#include "host/cli/LiveOptions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// "--channels 2" or "--channels=2": the value, or null when args[i] is not the option. Advances i past it.
const std::string* optionValue(const std::vector<std::string>& args, size_t& i, const std::string& option,
                               bool* missing) {
    const std::string& arg = args[i];
    if (arg == option) {
        if (i + 1 >= args.size()) {
            *missing = true;
            return nullptr;
        }
        i += 1;
        return &args[i];
    }
    if (arg.size() > option.size() && arg.starts_with(option) && arg[option.size()] == '=') return &arg;
    return nullptr;
}

// JACK matches a pattern with the C library's regular expressions, whose compiler recurses once per group
// (20 000 nested groups overflow the stack) and copies a group once per repetition it allows (a{0,32767},
// 50 000 alternatives take seconds and gigabytes). No pattern that names ports needs more than these.
constexpr size_t kMaxPatternBytes = 512;
constexpr int kMaxPatternDepth = 16, kMaxRepetitionCount = 16, kMaxRepetitionCounts = 2;

// What makes the pattern one JACK must not be given, or "" when nothing does.
std::string patternTrouble(const std::string& p) {
    const std::string shown = "--connect " + (p.size() > 40 ? p.substr(0, 40) + "..." : p);
    if (p.size() > kMaxPatternBytes)
        return "--connect: a pattern of " + std::to_string(p.size()) + " bytes is too long (at most " +
               std::to_string(kMaxPatternBytes) + "; give the ports a --connect each)";
    int depth = 0, counts = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (c == '\\') {
            ++i; // an escaped character stands for itself
        } else if (c == '[') {
            // A bracket expression: "(" and "{" inside are characters; "]" right after "[" or "[^" is one
            // too.
            size_t j = i + 1;
            if (j < p.size() && p[j] == '^') ++j;
            if (j < p.size() && p[j] == ']') ++j;
            while (j < p.size() && p[j] != ']') {
                if (p[j] == '[' && j + 1 < p.size() && std::strchr(":.=", p[j + 1]) != nullptr) {
                    const size_t end = p.find(std::string{p[j + 1], ']'}, j + 2);
                    j = end == std::string::npos ? p.size() : end + 2;
                } else {
                    ++j;
                }
            }
            i = j;
        } else if (c == '(') {
            if (++depth > kMaxPatternDepth)
                return shown + ": groups nested more than " + std::to_string(kMaxPatternDepth) + " deep";
        } else if (c == ')') {
            depth = std::max(depth - 1, 0);
        } else if (c == '{') {
            // {m}, {m,} or {m,n}: the largest count it names.
            unsigned long largest = 0;
            for (size_t j = i + 1;
                 j < p.size() && (std::isdigit(static_cast<unsigned char>(p[j])) || p[j] == ','); ++j)
                if (std::isdigit(static_cast<unsigned char>(p[j]))) {
                    const unsigned long n = std::strtoul(p.c_str() + j, nullptr, 10);
                    largest = std::max(largest, n);
                    while (j + 1 < p.size() && std::isdigit(static_cast<unsigned char>(p[j + 1])))
                        ++j;
                }
            if (largest > unsigned(kMaxRepetitionCount))
                return shown + ": a repetition count above " + std::to_string(kMaxRepetitionCount);
            if (++counts > kMaxRepetitionCounts)
                return shown + ": more than " + std::to_string(kMaxRepetitionCounts) +
                       " repetition counts {m,n}";
        }
    }
    return {};
}

std::string valueOf(const std::string& taken, const std::string& option) {
    return taken.starts_with(option + "=") ? taken.substr(option.size() + 1) : taken;
}

} // namespace

bool takeLiveOptions(std::vector<std::string>& args, LiveOptions* options, std::string* error) {
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        bool missing = false;
        if (!findOptionSpec(kLiveOptionSpecs, args[i])) {
            rest.push_back(args[i]);
        } else if (const std::string* v = optionValue(args, i, "--name", &missing)) {
            options->clientName = valueOf(*v, "--name");
            if (options->clientName.empty()) {
                *error = "--name needs a client name";
                return false;
            }
            // JACK names a port "client:port"; a colon in the client's name would make every port name lie.
            if (options->clientName.find(':') != std::string::npos) {
                *error = "--name " + options->clientName + ": a JACK client name cannot hold ':'";
                return false;
            }
        } else if (const std::string* c = optionValue(args, i, "--channels", &missing)) {
            const std::string text = valueOf(*c, "--channels");
            char* end = nullptr;
            errno = 0;
            const unsigned long n = std::strtoul(text.c_str(), &end, 10);
            const bool digits =
                !text.empty() && std::isdigit(static_cast<unsigned char>(text[0])) && *end == '\0';
            if (digits && errno == ERANGE) {
                *error = "--channels " + text + ": out of range (a whole number from 1 to " +
                         std::to_string(kLiveMaxChannels) + ")";
                return false;
            }
            if (!digits || errno != 0 || n < 1 || n > kLiveMaxChannels) {
                *error = "--channels takes a whole number from 1 to " + std::to_string(kLiveMaxChannels) +
                         ", not \"" + text + "\"";
                return false;
            }
            options->channels = uint32_t(n);
        } else if (const std::string* p = optionValue(args, i, "--connect", &missing)) {
            const std::string port = valueOf(*p, "--connect");
            if (port.empty()) {
                *error = "--connect needs a port name or pattern";
                return false;
            }
            if (const std::string trouble = patternTrouble(port); !trouble.empty()) {
                *error = trouble;
                return false;
            }
            options->connect.push_back(port);
        } else if (missing) {
            *error = "missing value for " + args[i];
            return false;
        } else {
            *error = "takeLiveOptions: " + args[i] + " is listed but not read";
            return false;
        }
    }
    args = std::move(rest);
    return true;
}
