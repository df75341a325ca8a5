// SPDX-License-Identifier: MIT
// The entry of the module that holds the quillane commands that need the view (tune, listen, live, snapshot,
// info, validate, temperaments, and report, which draws pictures): the program opens it when one of them is
// asked for and calls it by name. Exceptions pass to the program, which turns them into its one-line errors.
// [main-thread]
#include "host/Commands.h"
#include "host/Interrupts.h"
#include "host/StandardOutput.h"
#include "host/validate/ValidateCommand.h"

#include <csignal>
#include <cstdio>
#include <cstring>

extern "C" __attribute__((visibility("default"))) int
quillaneRunHostCommand(const char* name, const std::vector<std::string>& args) {
    static constexpr struct {
        const char* name;
        int (*run)(const std::vector<std::string>&);
    } kCommands[] = {{"tune", runTune},
                     {"live", runLive},
                     {"snapshot", runSnapshot},
                     {"info", runInfo},
                     {"validate", runValidate},
                     {"temperaments", runTemperaments},
                     {"listen", runListen},
                     {"report", runReport},
                     // The completion's, never named on the command line.
                     {"listen-device-names", runListenDeviceNames}};
    for (const auto& c : kCommands) {
        if (std::strcmp(name, c.name) != 0) continue;
        const int status = c.run(args);
        if (interruptSignal() == SIGPIPE || StandardOutput::closed()) {
            // The run's reader went away (it may have ended on Ctrl-C before it noticed), and everything is
            // put away now (the preset and the settings saved, temporary folders removed): end as a tool that
            // never caught SIGPIPE ends.
            std::fflush(stderr);
            std::signal(SIGPIPE, SIG_DFL);
            std::raise(SIGPIPE);
        }
        return status;
    }
    return -1;
}
