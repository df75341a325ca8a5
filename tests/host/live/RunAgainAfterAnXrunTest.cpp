// SPDX-License-Identifier: MIT
// The JACK tests' second attempt after an xrun: a failure with an xrun runs again, a failure without one
// counts at once, and a fault that fails every attempt still fails. The attempts stand in for a JACK test
// and report their xruns as a player would. [test-thread]
#include "RunAgainAfterAnXrun.h"

#include <gtest/gtest.h>

#include <set>

namespace {

struct AttemptCase {
    const char* label;
    std::set<int> failing, withXruns; // which attempts (from 1) fail, and which JACK reported xruns during
    bool fatal;                       // the failures are ASSERTs
    int attempts;                     // how many ran
    int failures;                     // reported in the end
    bool toldOfXruns;                 // the report says that every attempt had xruns
};
void PrintTo(const AttemptCase& c, std::ostream* os) {
    *os << c.label;
}

class RunAgainAfterAnXrun : public testing::TestWithParam<AttemptCase> {};

TEST_P(RunAgainAfterAnXrun, JudgesEachAttemptByItsXruns) {
    const AttemptCase& c = GetParam();
    int attempts = 0;
    testing::TestPartResultArray reported;
    {
        const testing::ScopedFakeTestPartResultReporter collect(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &reported);
        quillane::test::runAgainAfterAnXrun([&] {
            ++attempts;
            if (c.withXruns.contains(attempts)) quillane::test::xrunsReported().fetch_add(2);
            if (c.failing.contains(attempts)) {
                if (c.fatal) {
                    [&] { FAIL() << "fault in attempt " << attempts; }();
                    return;
                }
                ADD_FAILURE() << "fault in attempt " << attempts;
            }
        });
    }
    EXPECT_EQ(attempts, c.attempts);
    ASSERT_EQ(reported.size(), c.failures);
    bool told = false;
    for (int i = 0; i < reported.size(); ++i) {
        const testing::TestPartResult& r = reported.GetTestPartResult(i);
        EXPECT_TRUE(r.failed());
        const std::string message = r.message();
        if (message.find("xruns during each of 3 attempts") != std::string::npos) {
            told = true;
            continue;
        }
        // Only the counting attempt's own failures, with their kind and place.
        EXPECT_EQ(message, "Failed\nfault in attempt " + std::to_string(c.attempts)) << message;
        EXPECT_EQ(r.fatally_failed(), c.fatal);
        EXPECT_NE(std::string(r.file_name()).find("RunAgainAfterAnXrunTest.cpp"), std::string::npos);
    }
    EXPECT_EQ(told, c.toldOfXruns);
}

const AttemptCase kAttempts[] = {
    {"APassCounts", {}, {}, false, 1, 0, false},
    {"APassWithAnXrunCounts", {}, {1}, false, 1, 0, false},
    {"AFailureWithoutAnXrunCountsAtOnce", {1, 2, 3}, {}, false, 1, 1, false},
    {"AFailureWithAnXrunRunsAgain", {1}, {1}, false, 2, 0, false},
    {"AFatalFailureWithAnXrunRunsAgain", {1}, {1}, true, 2, 0, false},
    {"AFaultFailsTheCleanAttemptAfterAnXrun", {1, 2, 3}, {1}, false, 2, 1, false},
    {"AFatalFaultFailsTheCleanAttemptAfterAnXrun", {1, 2, 3}, {1}, true, 2, 1, false},
    {"XrunsEveryTimeTheLastAttemptCountsAndSaysSo", {1, 2, 3}, {1, 2, 3}, false, 3, 2, true},
};

INSTANTIATE_TEST_SUITE_P(Attempts, RunAgainAfterAnXrun, testing::ValuesIn(kAttempts),
                         [](const auto& p) { return std::string(p.param.label); });

} // namespace
