// SPDX-License-Identifier: MIT
// The quillane-jack-passthrough program as a user meets it: without a server, stopped by Ctrl-C, and left by
// a server that shuts down. [test-thread], the program and the server as child processes.
#include "JackTestSupport.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using namespace std::chrono_literals;

// The path is fixed at compile time, so both tests spawn this binary and not one that PATH would
// find.
const std::string kProgram = std::string(QUILLANE_BINARY_DIR) + "/bin/quillane-jack-passthrough";

TEST(PassthroughProgram, SaysInOneLineThatNoServerIsRunning) {
    // The unique tag keeps the name from matching a server that happens to run on the machine.
    const std::string server = "quillane-test-none-" + quillane::test::uniqueTag();
    quillane::test::ChildProcess program;
    // The server is chosen through libjack's environment variable, since the command line names
    // none.
    ASSERT_TRUE(program.spawn({kProgram}, {"JACK_DEFAULT_SERVER=" + server}));
    const auto exitCode = program.waitFor(10s);
    ASSERT_TRUE(exitCode.has_value()) << "it waited for a server";
    EXPECT_EQ(*exitCode, 1);
    // The whole of stderr is compared, so one extra line of output fails the test.
    EXPECT_EQ(program.err(), "quillane-jack-passthrough: no JACK server named \"" + server +
                                 "\" is running (start one with `jackd -d dummy` or use PipeWire's JACK "
                                 "support: `pw-jack quillane live`)\n");
    EXPECT_EQ(program.out(), "");
}

struct EndingCase {
    const char* label;
    bool serverStops; // else the user presses Ctrl-C
    int exitCode;
    std::string err;
};
// GoogleTest finds this by argument-dependent lookup and prints the label instead of the struct's
// bytes.
void PrintTo(const EndingCase& c, std::ostream* os) {
    *os << c.label;
}

class PassthroughProgramEnding : public testing::TestWithParam<EndingCase> {};

TEST_P(PassthroughProgramEnding, StopsCleanly) {
    const EndingCase& c = GetParam();
    if (!quillane::test::JackServer::installed())
        FAIL() << "jackd is not installed (Debian package jackd2; scripts/deps installs it): the live "
                  "tests need its dummy driver";
    quillane::test::JackServer server;
    std::string error;
    ASSERT_TRUE(server.start(48000, 256, &error)) << error;
    quillane::test::ChildProcess program;
    const std::string name = quillane::test::clientName("passthrough");
    ASSERT_TRUE(program.spawn({kProgram, "--name", name}, {"JACK_DEFAULT_SERVER=" + server.name()}));
    // Wait for the program's own word that it runs: a SIGINT before its handler is in place would
    // kill it by default action. The loop also ends early if the program exits, so that its stderr
    // is shown at once.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (program.out().find("running as " + name + ";") == std::string::npos && program.running() &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(program.running()) << program.err();
    // A period lasts 256 / 48000 s, about 5.3 ms, so this leaves time for some 18 cycles and the
    // call count below can be above zero.
    std::this_thread::sleep_for(100ms); // a few cycles

    if (c.serverStops)
        server.stop();
    else
        program.signal(SIGINT);
    const auto exitCode = program.waitFor(10s);
    ASSERT_TRUE(exitCode.has_value()) << "it did not stop; it printed: " << program.out() << program.err();
    EXPECT_EQ(*exitCode, c.exitCode);
    EXPECT_EQ(program.err(), c.err);
    // Kept in a named string because the match results point into it.
    const std::string out = program.out();
    EXPECT_NE(out.find("prepared: 48000 Hz, up to 256 frames, 2 channels\n"), std::string::npos) << out;
    std::smatch counts;
    ASSERT_TRUE(std::regex_search(out, counts, std::regex("rendered (\\d+) frames in (\\d+) calls\n")))
        << out;
    EXPECT_GT(std::stoull(counts[2]), 0u);
    // Group 1 is frames, group 2 calls. Each call must bring a whole period: 18 calls make 4608
    // frames.
    EXPECT_EQ(std::stoull(counts[1]), std::stoull(counts[2]) * 256);
}

const EndingCase kEndings[] = {
    {"Interrupted", false, 0, ""},
    {"ServerShutDown", true, 1,
     "quillane-jack-passthrough: the JACK server shut down; the live session has stopped\n"},
};

// The labels become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Endings, PassthroughProgramEnding, testing::ValuesIn(kEndings),
                         [](const auto& p) { return std::string(p.param.label); });

} // namespace
