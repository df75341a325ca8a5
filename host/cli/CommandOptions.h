// SPDX-License-Identifier: MIT
// What each command of the quillane program accepts, read from the tables its parser looks names up in: the
// hidden listing behind the shell completion and the check of the man pages prints it. [main-thread]
#pragma once

#include "host/cli/OptionSpec.h"

#include <string>
#include <vector>

// The options of the commands that read their own few: each parser refuses any other.
inline constexpr OptionSpec kInfoOptionSpecs[] = {
    {"--help", nullptr},
    {"-h", nullptr},
    {"--unit", "bundle"},
    {"--legacy", nullptr},
};
inline constexpr OptionSpec kTemperamentsOptionSpecs[] = {
    {"--help", nullptr},
    {"-h", nullptr},
    {"--unit", "bundle"},
};
inline constexpr OptionSpec kValidateOptionSpecs[] = {
    {"--help", nullptr},
    {"-h", nullptr},
};
// The words temperaments takes before its files or name.
inline constexpr const char* kTemperamentsActions[] = {"import", "remove"};

// Every option the command accepts; empty for a name that is no command.
std::vector<OptionSpec> commandOptionSpecs(const std::string& command);
