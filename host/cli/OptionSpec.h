// SPDX-License-Identifier: MIT
// One option a command accepts, as its parser looks it up and as the hidden listing for the man-page check
// and the shell completion prints it. Header only, so the parsers outside the host's base library reach it.
// [main-thread]
#pragma once

#include <span>
#include <string_view>

struct OptionSpec {
    const char* name; // as written on the command line: "--ref", "-j"
    // What the value after the option is, for the completion: a kind it knows how to offer ("file",
    // "bundle", "number", "name", "port") or one whose candidates the program lists itself ("temperament",
    // "tonic", "device", "channel", "format"); null for a flag, which takes none.
    const char* value;
};

// The option of that name, or null. A word "--name=value" is looked up by the part before '='.
inline const OptionSpec* findOptionSpec(std::span<const OptionSpec> specs, std::string_view word) {
    if (word.starts_with("--")) word = word.substr(0, word.find('='));
    for (const OptionSpec& spec : specs)
        if (word == spec.name) return &spec;
    return nullptr;
}
