// SPDX-License-Identifier: MIT
// [main-thread]
#include "host/cli/CommandOptions.h"

#include "host/cli/HostOptionTable.h"
#include "host/cli/ListenOptions.h"
#include "host/cli/LiveOptions.h"

#include <iterator>

std::vector<OptionSpec> commandOptionSpecs(const std::string& command) {
    const auto with = [](std::vector<OptionSpec> specs, std::span<const OptionSpec> own) {
        specs.insert(specs.begin(), own.begin(), own.end());
        return specs;
    };
    if (command == "tune") return hostOptionSpecs(kTuneOptionSet);
    if (command == "analyze") return hostOptionSpecs(kAnalyzeOptionSet);
    if (command == "report") return hostOptionSpecs(kReportOptionSet);
    if (command == "snapshot") return hostOptionSpecs(kSnapshotOptionSet);
    if (command == "listen") return with(hostOptionSpecs(kListenOptionSet), kListenOptionSpecs);
    if (command == "live") return with(hostOptionSpecs(kLiveOptionSet), kLiveOptionSpecs);
    if (command == "info") return {std::begin(kInfoOptionSpecs), std::end(kInfoOptionSpecs)};
    if (command == "temperaments")
        return {std::begin(kTemperamentsOptionSpecs), std::end(kTemperamentsOptionSpecs)};
    if (command == "validate") return {std::begin(kValidateOptionSpecs), std::end(kValidateOptionSpecs)};
    return {};
}
