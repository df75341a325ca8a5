// SPDX-License-Identifier: MIT
// The ending every command that shows the tuner shares: the preset asked for (--save-preset) is saved
// however the run ended (its end, the window closed, Ctrl-C, SIGTERM, a failure), then the display ends its
// line, and only then is a reason said; the exit status is decided here too, the same for all. [main-thread]
#pragma once

#include <exception>
#include <string>

class TunerDisplay;
class TunerHost;

class RunEnding {
  public:
    // Saves the preset and ends the display's line; keeps a failure to save for the calls below.
    RunEnding(TunerHost& host, TunerDisplay& display);

    // The run ended on a failure of its own: the failure to save, if any, is told on standard error first,
    // then reason is thrown as a HostError.
    [[noreturn]] void fail(const std::string& reason) const;
    // Throws the failure to save as it was thrown, if there was one.
    void throwSaveFailure() const;
    // The run's exit status once everything is put away: 128 plus the signal that stopped it (Ctrl-C,
    // SIGTERM, SIGHUP), as a shell reports a program the signal ended, or 0.
    int exitStatus() const;

  private:
    std::exception_ptr saveFailure_;
};
