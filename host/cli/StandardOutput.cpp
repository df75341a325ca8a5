// SPDX-License-Identifier: MIT
// Checked writes to standard output. [main-thread]
#include "host/cli/StandardOutput.h"

#include "host/cli/Interrupts.h"
#include "host/errors/HostError.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// The reader went away during a run that ends by itself: nothing more is written.
bool gClosed = false;

} // namespace

void StandardOutput::failed(int error) {
    if (error == EPIPE && catchingInterrupts()) {
        // A run with its own ending (the preset and the settings saved, temporary folders removed): it ends
        // as on SIGPIPE, and main() ends the program by the signal once it has.
        gClosed = true;
        std::clearerr(stdout);
        noteInterrupt(SIGPIPE);
        return;
    }
    if (error == EPIPE) {
        // Nobody reads any more: end as a tool that never ignored SIGPIPE ends, without a word.
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
        std::_Exit(128 + SIGPIPE);
    }
    // Nothing more goes to the stream that failed; the message goes to standard error.
    std::clearerr(stdout);
    throw HostError(std::string("standard output cannot be written (") +
                    (error != 0 ? std::strerror(error) : "an unknown error") + ")");
}

bool StandardOutput::closed() {
    return gClosed;
}

void StandardOutput::write(std::string_view text) {
    if (gClosed) return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) failed(errno);
}

void StandardOutput::print(const char* format, ...) {
    if (gClosed) return;
    std::va_list args;
    va_start(args, format);
    errno = 0;
    const int n = std::vfprintf(stdout, format, args);
    va_end(args);
    if (n < 0) failed(errno);
}

void StandardOutput::flush() {
    if (gClosed) return;
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) failed(errno);
}
