// SPDX-License-Identifier: MIT
// takeLiveOptions: the live options come out of the command line, the host's own stay, bad values are named.
// [test-thread]
#include "host/live/LiveSession.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

struct OptionsCase {
    const char* label;
    Args args;
    // Expected on success (error empty):
    std::string clientName;
    uint32_t channels;
    Args connect;
    Args rest;
    std::string error;
};
void PrintTo(const OptionsCase& c, std::ostream* os) {
    *os << c.label;
}

class LiveOptionsTake : public testing::TestWithParam<OptionsCase> {};

TEST_P(LiveOptionsTake, TakesItsOwnAndLeavesTheRest) {
    const OptionsCase& c = GetParam();
    Args args = c.args;
    LiveOptions options;
    std::string error;
    const bool ok = takeLiveOptions(args, &options, &error);
    if (!c.error.empty()) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, c.error);
        return;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(options.clientName, c.clientName);
    EXPECT_EQ(options.channels, c.channels);
    EXPECT_EQ(options.connect, c.connect);
    EXPECT_EQ(args, c.rest);
}

const std::string kChannelsError = "--channels takes a whole number from 1 to 64, not ";

const OptionsCase kOptions[] = {
    {"DefaultsWithNoneOfOurs", {"--gui"}, "quillane", 2, {}, {"--gui"}, ""},
    {"AllOfThemAmongTheHosts",
     {"--unit", "u", "--name", "tuner", "--channels", "1", "--connect", "system:capture_1", "--gui",
      "--connect=synth:out_.*"},
     "tuner",
     1,
     {"system:capture_1", "synth:out_.*"},
     {"--unit", "u", "--gui"},
     ""},
    {"EqualsForms", {"--channels=64", "--name=t2"}, "t2", 64, {}, {}, ""},
    {"NoChannels", {"--channels", "0"}, "", 0, {}, {}, kChannelsError + "\"0\""},
    {"TooManyChannels", {"--channels", "65"}, "", 0, {}, {}, kChannelsError + "\"65\""},
    {"NegativeChannels", {"--channels=-1"}, "", 0, {}, {}, kChannelsError + "\"-1\""},
    {"TrailingJunk", {"--channels", "2x"}, "", 0, {}, {}, kChannelsError + "\"2x\""},
    {"HugeChannels",
     {"--channels", "99999999999999999999"},
     "",
     0,
     {},
     {},
     "--channels 99999999999999999999: out of range (a whole number from 1 to 64)"},
    {"MissingValue", {"--gui", "--connect"}, "", 0, {}, {}, "missing value for --connect"},
    {"EmptyName", {"--name="}, "", 0, {}, {}, "--name needs a client name"},
    {"EmptyPort", {"--connect="}, "", 0, {}, {}, "--connect needs a port name or pattern"},
    {"ColonInName", {"--name", "a:b"}, "", 0, {}, {}, "--name a:b: a JACK client name cannot hold ':'"},
};

INSTANTIATE_TEST_SUITE_P(Arguments, LiveOptionsTake, testing::ValuesIn(kOptions),
                         [](const auto& p) { return std::string(p.param.label); });

} // namespace
