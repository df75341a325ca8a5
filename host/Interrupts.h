// SPDX-License-Identifier: MIT
// Ctrl-C and SIGTERM as a request to stop: the handler only raises a flag, which the main loop looks at
// between turns, so that the program ends as it ends by itself (the display finished, the settings saved).
// A second signal ends a program that does not stop (SA_RESETHAND). [main-thread]; the flag [any-thread].
#pragma once

void catchInterrupts();
bool interrupted();
// The signal that asked to stop (SIGINT or SIGTERM), 0 while none has.
int interruptSignal();
