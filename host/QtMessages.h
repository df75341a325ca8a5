// SPDX-License-Identifier: MIT
// Qt's own messages (and the platform layer's, which speaks through Qt's logging) stay off the program's
// standard error, where each error is one line of its own: they are dropped unless QUILLANE_QT_MESSAGES is
// set to a value other than 0, and then written as Qt writes them. A fatal one (no window system to connect
// to, no platform plug-in) still ends the program, in one line and with exit status 1. [main-thread]
#pragma once

// Installs the handler; call first thing, before anything starts Qt.
void routeQtMessages();
