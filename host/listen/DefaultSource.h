// SPDX-License-Identifier: MIT
// Which input the sound server itself takes as the default. Qt Multimedia (6.4) lists the inputs but marks
// none of them as the default one on PulseAudio, so this one question goes to the server directly, through
// libpulse's own main loop, bounded in time. [main-thread]
#pragma once

#include <string>

// The server's name of its default source; empty when there is no server, it names none, or it does not
// answer within a second.
std::string defaultSourceName();
