// SPDX-License-Identifier: MIT
// An X server of the test's own (Xvfb), for the tests that put real windows on a screen: stopped with the
// test. [test-thread]
#pragma once

#include "support/ChildProcess.h"

#include <chrono>
#include <string>

namespace quillane::test {

// The server picks a free display number itself and names it on its standard output once it accepts
// connections (-displayfd): a number chosen here could be taken by a server another test program starts at
// the same moment. It never resets (-noreset): by default an X server starts over whenever its last client
// leaves, and a client that connects while it does so can be turned away; the probe below is such a
// client, and the program under test connects right after it. It counts as up once a client has connected.
class VirtualDisplay {
  public:
    static bool installed() { return !findOnPath("Xvfb").empty() && !findOnPath("xwininfo").empty(); }

    bool start(const std::string& screen = "1024x768x24") {
        const std::string xvfb = findOnPath("Xvfb");
        if (xvfb.empty()) return false;
        if (!server_.spawn({xvfb, "-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0", screen}))
            return false;
        if (!server_.waitForOutput("\n", std::chrono::seconds(20))) return false;
        const std::string out = server_.out();
        name_ = ":" + out.substr(0, out.find('\n'));
        for (int i = 0; i < 500 && server_.running(); ++i) {
            if (answers()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Ends the server, as when the user's X session ends under its clients.
    void stop() { server_.terminate(); }

    // The value of DISPLAY for the clients.
    const std::string& name() const { return name_; }

    // For a failure's message: whether the server still runs and answers, and what it said.
    std::string state() {
        // Its warnings about the keymap come first and are long: the end is what tells.
        std::string said = server_.err();
        if (said.size() > 600) said = "..." + said.substr(said.size() - 600);
        if (!server_.running()) return "the X server on " + name_ + " has ended; it said: " + said;
        return "the X server on " + name_ + (answers() ? " still answers" : " runs but does not answer") +
               "; it said: " + said;
    }

    // Whether a client can connect now.
    bool answers() {
        ChildProcess probe;
        return probe.spawn({findOnPath("xwininfo"), "-root"}, {"DISPLAY=" + name_}) &&
               probe.waitFor(std::chrono::seconds(10)) == 0;
    }

  private:
    ChildProcess server_;
    std::string name_;
};

} // namespace quillane::test
