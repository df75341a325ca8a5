// SPDX-License-Identifier: MIT
// [main-thread]
#include "host/cli/CommandOptions.h"

#include "host/cli/Commands.h"
#include "host/cli/HostOptionTable.h"

// Looks the command up in the command table and copies its own options, then the common ones its
// option set brings, into a fresh list the caller owns.
std::vector<OptionSpec> commandOptionSpecs(const std::string& command) {
    const Command* record = findCommand(command);
    if (record == nullptr) return {};
    std::vector<OptionSpec> specs(record->ownOptions.begin(), record->ownOptions.end());
    if (record->commonOptions) {
        const std::vector<OptionSpec> common = hostOptionSpecs(record->optionSet);
        specs.insert(specs.end(), common.begin(), common.end());
    }
    return specs;
}
