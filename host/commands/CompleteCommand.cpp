// SPDX-License-Identifier: MIT
// quillane __complete: the hidden listing the shell completion and the man-page check ask, one item a line,
// so that neither keeps a copy of the program's commands, options or temperaments. It never shows in the
// help; a sound server that is not there makes the device list empty, not an error. [main-thread]
#include "host/analysis/OfflineView.h"
#include "host/cli/CommandOptions.h"
#include "host/cli/Commands.h"
#include "host/cli/HostOptionTable.h"
#include "host/cli/StandardOutput.h"
#include "host/engine/UserTemperaments.h"
#include "host/errors/UsageError.h"
#include "host/scala/ScalaError.h"

namespace {

// Every spelling parseTonic reads, sharps and flats in ASCII.
constexpr const char* kTonics[] = {"C",  "C#", "Db", "D",  "D#", "Eb", "E",  "F", "F#",
                                   "Gb", "G",  "G#", "Ab", "A",  "A#", "Bb", "B"};

void printTemperaments(const std::vector<std::string>& args) {
    std::string unit = defaultUnitBundle();
    for (std::size_t i = 0; i < args.size(); ++i)
        if (args[i] == "--unit" && i + 1 < args.size()) unit = args[++i];
    StandardOutput::print("%s\n", kEqualTemperamentTitle);
    // A damaged temperament file leaves the names out; the command that reads it says what is wrong.
    try {
        const TemperamentList list = temperaments::effective(unit);
        for (const TemperamentEntry& entry : list.entries())
            StandardOutput::print("%s\n", entry.name.c_str());
    } catch (const ScalaError&) {
    }
}

} // namespace

int runComplete(const std::vector<std::string>& args, std::span<const Command> commands) {
    const std::string what = args.empty() ? std::string() : args[0];
    const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    if (what == "commands" && rest.empty()) {
        for (const Command& c : commands)
            if (!c.hidden) StandardOutput::print("%s\t%s\n", c.name, c.summary);
        return 0;
    }
    if (what == "options" && rest.size() <= 1) {
        // The program's own, before any command: tune's options reach tune, which runs when none is named.
        const std::vector<OptionSpec> specs =
            rest.empty() ? std::vector<OptionSpec>{{"--help", nullptr}, {"-h", nullptr}}
                         : commandOptionSpecs(rest[0]);
        if (specs.empty()) throw UsageError("__complete options " + rest[0] + ": no such command");
        for (const OptionSpec& spec : specs)
            StandardOutput::print("%s\t%s\n", spec.name, spec.value ? spec.value : "-");
        return 0;
    }
    if (what == "operands" && rest.size() == 1) {
        for (const Command& c : commands)
            if (rest[0] == c.name && c.operands) StandardOutput::print("%s\n", c.operands);
        return 0;
    }
    if (what == "actions" && rest.size() == 1) {
        if (rest[0] == "temperaments")
            for (const char* action : kTemperamentsActions)
                StandardOutput::print("%s\n", action);
        return 0;
    }
    if (what == "values" && !rest.empty()) {
        const std::string& kind = rest[0];
        if (kind == "temperament") {
            printTemperaments(rest);
        } else if (kind == "tonic") {
            for (const char* tonic : kTonics)
                StandardOutput::print("%s\n", tonic);
        } else if (kind == "format") {
            StandardOutput::print("json\ncsv\n");
        } else if (kind == "view") {
            StandardOutput::print("stage\neditor\n");
        } else if (kind == "channel") {
            StandardOutput::print("mix\n1\n2\n");
        } else if (kind == "device") {
            return runCommand(*findCommand("listen-device-names"), {});
        }
        return 0;
    }
    throw UsageError(
        "__complete: commands, options [COMMAND], actions COMMAND, operands COMMAND or values KIND "
        "[--unit PATH]");
}
