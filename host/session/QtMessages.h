// SPDX-License-Identifier: MIT
// Qt's own messages (and the platform layer's, which speaks through Qt's logging) stay off the program's
// standard error, where each error is one line of its own: they are dropped unless QUILLANE_QT_MESSAGES is
// set to a value other than 0, and then written as Qt writes them. A fatal one (no window system to connect
// to, no platform plug-in) still ends the program, in one line and with exit status 1; so does the window
// system going away under a window (the X server ended), which Qt only warns of before it exits.
// [main-thread]
#pragma once

#include <functional>
#include <string>

// Installs the handler; call first thing, before anything starts Qt.
void routeQtMessages();

// While set, an ending of the window system's making runs ending(reason) first, which says reason (one
// line) after putting the run away, instead of the handler saying it; the program then exits with status 1.
// Setting it installs this copy of the handler again (a module of commands has a copy of its own); an
// empty function clears it.
void onWindowSystemLost(std::function<void(const std::string& reason)> ending);
