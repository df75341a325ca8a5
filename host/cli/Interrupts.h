// SPDX-License-Identifier: MIT
// Ctrl-C, SIGTERM, SIGHUP (the terminal closed) and SIGPIPE (the reader of standard output gone) as a
// request to stop: the handler only raises a flag, which the main loop looks at between turns, so that the
// program ends as it ends by itself (the display finished, the preset and the settings saved, temporary
// folders removed). A second SIGINT, SIGTERM or SIGHUP ends a program that does not stop (SA_RESETHAND).
// [main-thread]; the flag [any-thread].
#pragma once

void catchInterrupts();
// Whether catchInterrupts() was called: a run loop looks at the flag.
bool catchingInterrupts();
bool interrupted();
// The first signal that asked to stop, 0 while none has.
int interruptSignal();
// Asks to stop as the signal would (a write that met a closed pipe while SIGPIPE was blocked). [any-thread]
void noteInterrupt(int signal);
