// SPDX-License-Identifier: MIT
// Standard output whose every write and the final flush are checked: a full disk or a file-size limit is a
// one-line error (HostError), never a silent exit 0. A reader that has gone away (a pipe closed, as by
// `head`) ends the program quietly, as other command-line tools end: at once, or in a run that catches
// interrupts (tune, live, listen) as SIGPIPE asks it to, through the run's own ending. [main-thread]
#pragma once

#include <string_view>

class StandardOutput {
  public:
    static void write(std::string_view text);
    static void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Flushes what is buffered and checks it reached its place; every command calls it before its exit.
    static void flush();
    // After a write that stdio reported as failed: the error for errno (HostError), or the quiet ending;
    // returns only for a closed pipe in a run that catches interrupts, which writes nothing more.
    static void failed(int error);
    // Whether the reader went away during such a run.
    static bool closed();
};
