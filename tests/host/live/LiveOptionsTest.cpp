// SPDX-License-Identifier: MIT
// takeLiveOptions: the live options come out of the command line, the host's own stay, bad values are named.
// [test-thread]
#include "host/live/LiveSession.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

// One row of the table. A non-empty error marks a command line that must be refused; the test then
// compares only the message, so the name, channel count and lists in such rows are fillers that
// nothing checks.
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
    // A copy, because takeLiveOptions edits the vector in place and the row is const; what is left
    // in the copy is compared with rest at the end.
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
    // Vector equality also checks order: from the mixed row, "--unit", "u", "--gui" must remain in
    // that sequence, with each taken option's value gone along with it.
    EXPECT_EQ(args, c.rest);
}

// Must stay defined above kOptions: both are initialized at run time in the order they appear, and
// the rows append the quoted value to this text.
const std::string kChannelsError = "--channels takes a whole number from 1 to 64, not ";

// Several rows sit right at a limit: 64 channels pass while 0 and 65 fail, and 17 nested groups
// are one more than the 16 allowed. A number too large to be read as a count has a message of its
// own.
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
    // Patterns JACK's matcher would crash or stall on are refused; the ones that name ports pass.
    {"PortPatterns",
     {"--connect", "(system|synth):(capture|out)_[0-9]{1,2}", "--connect", "a[(]{2}\\(x"},
     "quillane",
     2,
     {"(system|synth):(capture|out)_[0-9]{1,2}", "a[(]{2}\\(x"},
     {},
     ""},
    {"DeeplyNestedPattern",
     {"--connect", std::string(17, '(') + "a" + std::string(17, ')')},
     "",
     0,
     {},
     {},
     "--connect " + std::string(17, '(') + "a" + std::string(17, ')') + ": groups nested more than 16 deep"},
    {"ManyAlternatives",
     {"--connect", "a" +
                       [] {
                           std::string s;
                           // One "a" plus 50000 times the two bytes "|a" makes 1 + 2 * 50000 =
                           // 100001 bytes, the size named in the expected message; change the
                           // count and that number must follow.
                           for (int i = 0; i < 50000; ++i)
                               s += "|a";
                           return s;
                       }()},
     "",
     0,
     {},
     {},
     "--connect: a pattern of 100001 bytes is too long (at most 512; give the ports a --connect each)"},
    {"HugeRepetition",
     {"--connect", "a{0,32767}"},
     "",
     0,
     {},
     {},
     "--connect a{0,32767}: a repetition count above 16"},
    {"RepetitionsOfRepetitions",
     {"--connect", "((a{0,9}){0,9}){0,9}"},
     "",
     0,
     {},
     {},
     "--connect ((a{0,9}){0,9}){0,9}: more than 2 repetition counts {m,n}"},
};

// The label becomes part of the test's name, so it must be unique in the table and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Arguments, LiveOptionsTake, testing::ValuesIn(kOptions),
                         [](const auto& p) { return std::string(p.param.label); });

} // namespace
