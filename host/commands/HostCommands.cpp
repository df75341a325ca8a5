// SPDX-License-Identifier: MIT
// The entry of the module that holds the quillane commands that need the view, JACK or the sound server
// (tune, listen, live, snapshot, validate, temperaments): the program opens it when one of them is
// asked for and calls it by name, which it looks up in the table both share. Exceptions pass to the program,
// which turns them into its one-line errors. [main-thread]
#include "host/cli/Commands.h"
#include "host/cli/Interrupts.h"
#include "host/cli/StandardOutput.h"
#include "host/session/QtMessages.h"

#include <csignal>
#include <cstdio>

extern "C" __attribute__((visibility("default"))) int
quillaneRunHostCommand(const char* name, const std::vector<std::string>& args) {
    const Command* c = findCommand(name);
    if (c == nullptr || !c->inModule || c->run == nullptr) return -1;
    // Qt comes with this module: its messages are routed before any command starts it.
    routeQtMessages();
    const int status = c->run(args);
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
