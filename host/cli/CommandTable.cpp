// SPDX-License-Identifier: MIT
// The one table of the quillane program's commands, linked into the program and into the command module
// alike. [main-thread]
#include "host/cli/Commands.h"

#include "host/cli/CommandOptions.h"
#include "host/cli/HostOptionTable.h"
#include "host/cli/ListenOptions.h"
#include "host/cli/LiveOptions.h"

#include <algorithm>

namespace {

// Holds one constant record per command and answers two requests: the whole list, and the record
// of a given name. A record ties the name to its function, its help text and the options listed
// for it. Fields left out take the defaults of Command: a record without .inModule runs in the
// command module, and one without .commonOptions, such as info, lists just its own options. The
// initializers have to follow the order of Command's fields, or the table does not compile. Both
// functions hand out views of this table, never copies, so callers share the same records.
constexpr Command kCommands[] = {
    {.name = "listen",
     .usage = "[--list-devices] [--device NAME|INDEX] [--channel mix|1|2|...] [--gui [--view stage|editor]] "
              "[--estimator E] [settings]",
     .summary = "tune with a microphone: listen to an input device of the desktop's sound server",
     .run = runListen,
     .showsWindow = true,
     .keepsSettings = true,
     .ownOptions = kListenOptionSpecs,
     .commonOptions = true,
     .optionSet = kListenOptionSet},
    {.name = "tune",
     .usage = "[FILE] [--fast] [--gui [--view editor|stage]] [--estimator faithful|precise] [settings]",
     .summary = "play FILE (or the built-in demo of six guitar strings) through the tuner and show it",
     .run = runTune,
     .operands = "file",
     .showsWindow = true,
     .keepsSettings = true,
     .commonOptions = true,
     .optionSet = kTuneOptionSet},
    {.name = "live",
     .usage = "[--name N] [--channels N] [--connect PORT]... [--gui [--view editor|stage]] [settings]",
     .summary = "tune live in a JACK graph: the inputs pass to the outputs bit for bit, the tuner shows them",
     .run = runLive,
     .showsWindow = true,
     .keepsSettings = true,
     .ownOptions = kLiveOptionSpecs,
     .commonOptions = true,
     .optionSet = kLiveOptionSet},
    {.name = "analyze",
     .usage = "FILE [--estimator faithful|precise] [settings]",
     .summary = "process FILE as fast as it can and log every block as JSON",
     .run = runAnalyze,
     .operands = "file",
     .inModule = false,
     .commonOptions = true,
     .optionSet = kAnalyzeOptionSet},
    {.name = "report",
     .usage = "FILE... [-o OUT.html|.svg|.png|.json|.csv] [-j N] [--estimator faithful|precise] [settings]",
     .summary = "analyze FILE and sum it up note by note: deviation, spread, plots",
     .run = runReport,
     .operands = "file",
     .inModule = false,
     .commonOptions = true,
     .optionSet = kReportOptionSet},
    {.name = "snapshot",
     .usage = "FILE --at SECONDS -o VIEW.png [settings]",
     .summary = "draw the editor view as it looks after SECONDS of FILE into a PNG file",
     .run = runSnapshot,
     .operands = "file",
     .commonOptions = true,
     .optionSet = kSnapshotOptionSet},
    {.name = "temperaments",
     .usage = "[import FILE.scl... | remove NAME] [--unit PATH]",
     .summary = "list the tuning menu's temperaments with their cents; import Scala scales, remove them",
     .run = runTemperaments,
     .operands = "file",
     .ownOptions = kTemperamentsOptionSpecs},
    {.name = "info",
     .usage = "[--unit PATH] [--legacy]",
     .summary = "open the unit, render 2 s of a 440 Hz tone through it and print what a host sees",
     .run = runInfo,
     .inModule = false,
     .ownOptions = kInfoOptionSpecs},
    {.name = "validate",
     .usage = "[BUNDLE]",
     .summary = "check the unit bundle as a host's plug-in validator does",
     .run = runValidate,
     .operands = "bundle",
     .ownOptions = kValidateOptionSpecs},
    {.name = "listen-device-names",
     .usage = "",
     .summary = "the sound server's input devices, for the completion",
     .run = runListenDeviceNames,
     .hidden = true},
};

} // namespace

// The span points at constant static data: it needs no owner, stays valid as long as the code
// holding the table is loaded, and costs two words to pass on.
std::span<const Command> commands() {
    return kCommands;
}

// Gives a pointer into the table, which nobody frees and which does not depend on name once the
// call is over. A hidden record such as listen-device-names is found like the others.
const Command* findCommand(std::string_view name) {
    // name is a string_view, so this compares characters and not addresses. The whole name has to
    // match, case included: "Tune" and "tun" both find nothing.
    const auto* c = std::find_if(std::begin(kCommands), std::end(kCommands),
                                 [&](const Command& command) { return name == command.name; });
    return c == std::end(kCommands) ? nullptr : c;
}
