// SPDX-License-Identifier: MIT
// Runs an attempt of a JACK test again when it failed while JACK reported an xrun: a cycle that a loaded
// machine could not run in time is not the program's fault, a fault of the program fails every attempt.
// [test-thread]
#pragma once

#include "JackTestSupport.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <iostream>

namespace quillane::test {

// The attempt's failures (and a skip) are held back until it has ended, then judged by the xruns the players
// heard of meanwhile: an attempt that passed counts, with xruns or without; one that failed without an xrun
// counts with its failures; one that failed with an xrun is run again, up to `attempts` in all, and the
// last counts whatever happened, saying that JACK dropped cycles in every one. The attempt runs on this
// thread and makes its own server, clients and programs, so that nothing of a discarded one is left.
template <class Attempt> void runAgainAfterAnXrun(const Attempt& attempt, int attempts = 3) {
    for (int n = 1;; ++n) {
        const unsigned before = xrunsReported().load();
        testing::TestPartResultArray results;
        {
            const testing::ScopedFakeTestPartResultReporter holdBack(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
            attempt();
        }
        const unsigned xruns = xrunsReported().load() - before;
        bool failed = false;
        for (int i = 0; i < results.size(); ++i)
            failed = failed || results.GetTestPartResult(i).failed();
        if (failed && xruns > 0 && n < attempts) {
            std::cerr << "JACK reported " << xruns << " xrun(s) during attempt " << n << " of " << attempts
                      << ", which failed: running it again\n";
            continue;
        }
        if (failed && xruns > 0)
            ADD_FAILURE() << "JACK reported xruns during each of " << attempts
                          << " attempts (the machine is too busy to run the graph in time); the last "
                             "attempt's failures follow";
        // Reported as GoogleTest's own assertions report them, each with its kind (fatal, not, a skip).
        for (int i = 0; i < results.size(); ++i) {
            const testing::TestPartResult& r = results.GetTestPartResult(i);
            testing::internal::AssertHelper(r.type(), r.file_name(), r.line_number(), r.message()) =
                testing::Message();
        }
        return;
    }
}

} // namespace quillane::test
