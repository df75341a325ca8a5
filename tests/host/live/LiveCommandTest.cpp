// SPDX-License-Identifier: MIT
// `quillane live` as a user meets it: in a dummy-driver JACK graph it passes a played G3 through bit for bit
// while its readout names the note, in the terminal and in a window, and stops on Ctrl-C or when the server
// goes; without a server, or with a bad option, it says so in one line. [test-thread], the program, the
// server and the player as child processes or JACK threads.
#include "JackTestSupport.h"
#include "RunAgainAfterAnXrun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;

const std::string kProgram = std::string(QUILLANE_BINARY_DIR) + "/bin/quillane";
constexpr unsigned kRate = 48000, kPeriod = 256;

// ---- without a server, or with a bad option: one line, a failing exit ----------------------------------

struct RefusalCase {
    const char* label;
    std::vector<std::string> args;
    int exitCode;    // 2 for a command line it cannot use, 1 for any other failure
    std::string err; // "{server}" stands for the server the environment names
};
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.label;
}

class QuillaneLiveRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(QuillaneLiveRefusal, IsOneClearLineAndAFailingExit) {
    const RefusalCase& c = GetParam();
    const std::string server = "quillane-test-none-" + quillane::test::uniqueTag();
    std::vector<std::string> argv = {kProgram, "live"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    quillane::test::ChildProcess program;
    ASSERT_TRUE(program.spawn(argv, {"JACK_DEFAULT_SERVER=" + server, "QT_QPA_PLATFORM=offscreen"}));
    const auto exitCode = program.waitFor(30s);
    ASSERT_TRUE(exitCode.has_value()) << "it waited for a server";
    EXPECT_EQ(*exitCode, c.exitCode);
    std::string err = c.err;
    if (const size_t at = err.find("{server}"); at != std::string::npos) err.replace(at, 8, server);
    EXPECT_EQ(program.err(), "quillane: " + err + "\n");
    EXPECT_EQ(program.out(), "");
}

const RefusalCase kRefusals[] = {
    {"NoServer",
     {"--name", "quillane-none"},
     1,
     "no JACK server named \"{server}\" is running (start one with `jackd -d dummy` or use PipeWire's JACK "
     "support: `pw-jack quillane live`)"},
    {"NoServerForTheWindow",
     {"--gui"},
     1,
     "no JACK server named \"{server}\" is running (start one with `jackd -d dummy` or use PipeWire's JACK "
     "support: `pw-jack quillane live`)"},
    {"ChannelsOutOfRange", {"--channels", "0"}, 2, "--channels takes a whole number from 1 to 64, not \"0\""},
    {"AFile", {"guitar.wav"}, 2, "live takes no FILE (\"guitar.wav\"): the audio comes in through JACK"},
    {"ColonInName", {"--name", "a:b"}, 2, "--name a:b: a JACK client name cannot hold ':'"},
    {"EmptyPresetName", {"--save-preset", ""}, 2, "--save-preset: the file name is empty"},
    // Refused before JACK's matcher could crash on it.
    {"DeeplyNestedPattern",
     {"--connect", std::string(20000, '(') + "system:capture_1" + std::string(20000, ')')},
     2,
     "--connect: a pattern of 40016 bytes is too long (at most 512; give the ports a --connect each)"},
};

INSTANTIATE_TEST_SUITE_P(Refusals, QuillaneLiveRefusal, testing::ValuesIn(kRefusals),
                         [](const auto& p) { return std::string(p.param.label); });

// ---- in a JACK graph -------------------------------------------------------------------------------------

// A G3 (196 Hz) with its second and third harmonics, a different mixture on each channel so that crossed
// channels show; never zero at the first sample, so that the recording can be aligned on it.
std::vector<std::vector<float>> g3Signals(size_t frames) {
    constexpr double kPi = 3.14159265358979323846;
    const double w = 2 * kPi * 196.0 / kRate;
    std::vector<std::vector<float>> signals(2, std::vector<float>(frames));
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i);
        signals[0][i] = float(0.4 * std::sin(w * t + 0.5) + 0.2 * std::sin(2 * w * t + 0.3) +
                              0.1 * std::sin(3 * w * t + 1.0));
        signals[1][i] = float(0.3 * std::sin(w * t + 1.1) + 0.25 * std::sin(2 * w * t + 2.0) +
                              0.15 * std::sin(3 * w * t + 0.2));
    }
    return signals;
}

uint32_t bits(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

struct LiveCase {
    const char* label;
    bool gui;
    int signal; // sent to the program to end it; 0: the server shuts down instead
    int exitCode;
    std::string err;
    std::vector<std::string> settings{}; // more options for the program
    const char* ideal = "196.0Hz";       // G3's ideal pitch under those settings
};
void PrintTo(const LiveCase& c, std::ostream* os) {
    *os << c.label;
}

class QuillaneLive : public testing::TestWithParam<LiveCase> {
  protected:
    void passesTheToneThroughAndNamesTheNote();
};

// A cycle JACK dropped on a loaded machine shows as a gap in the recording: that attempt runs again.
TEST_P(QuillaneLive, PassesTheToneThroughAndNamesTheNote) {
    quillane::test::runAgainAfterAnXrun([&] { passesTheToneThroughAndNamesTheNote(); });
}

void QuillaneLive::passesTheToneThroughAndNamesTheNote() {
    const LiveCase& c = GetParam();
    if (!quillane::test::JackServer::installed())
        FAIL() << "jackd is not installed (Debian package jackd2; scripts/deps installs it): the live "
                  "tests need its dummy driver";
    quillane::test::JackServer server;
    std::string error;
    ASSERT_TRUE(server.start(kRate, kPeriod, &error)) << error;

    constexpr size_t kFrames = kRate * 3 / 2, kRecordFrames = kFrames + 8 * kPeriod;
    const auto signals = g3Signals(kFrames);
    quillane::test::Player player;
    ASSERT_TRUE(player.open(server.name(), 2, signals, kRecordFrames));

    const std::string name = quillane::test::clientName("quillane");
    // The settings are saved however the session ends.
    const std::string preset = "/tmp/quillane-live-" + quillane::test::uniqueTag() + ".aupreset";
    std::vector<std::string> argv = {kProgram,        "live",
                                     "--name",        name,
                                     "--connect",     quillane::test::clientName("player") + ":play_.*",
                                     "--save-preset", preset};
    if (c.gui) argv.push_back("--gui");
    argv.insert(argv.end(), c.settings.begin(), c.settings.end());
    // A temporary folder of the run's own, to see that a --scala run leaves nothing in it.
    std::string tmp = (std::filesystem::temp_directory_path() / "quillane-live-tmp-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmp.data()), nullptr);
    struct Remove {
        std::string path;
        ~Remove() { std::filesystem::remove_all(path); }
    } removeTmp{tmp};
    quillane::test::ChildProcess program;
    ASSERT_TRUE(program.spawn(argv, {"JACK_DEFAULT_SERVER=" + server.name(), "QT_QPA_PLATFORM=offscreen",
                                     "TMPDIR=" + tmp, "XDG_DATA_HOME=/nonexistent/quillane-test-data"}));
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (program.out().find("live as " + name + " (inputs in_1, in_2) at 48000 Hz") == std::string::npos &&
           program.running() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(program.running()) << program.err();
    ASSERT_TRUE(player.recordFrom({name + ":out_1", name + ":out_2"}));
    std::this_thread::sleep_for(100ms); // a few cycles, so that the connections are in place

    player.arm();
    const auto played = std::chrono::steady_clock::now() + 30s;
    while (!player.done() && std::chrono::steady_clock::now() < played)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(player.done()) << "the player never finished";
    ASSERT_TRUE(program.running()) << program.err();

    if (c.signal == 0)
        server.stop();
    else
        program.signal(c.signal);
    const auto exitCode = program.waitFor(10s);
    ASSERT_TRUE(exitCode.has_value()) << "it did not stop";
    EXPECT_EQ(*exitCode, c.exitCode);
    EXPECT_EQ(program.err(), c.err);
    {
        std::ifstream saved(preset);
        std::stringstream xml;
        xml << saved.rdbuf();
        EXPECT_NE(xml.str().find("<key>data</key>"), std::string::npos) << "no preset saved at " << preset;
        std::remove(preset.c_str());
    }

    // Bit for bit, after the graph's latency of whole periods, the same on both channels.
    const auto& first = player.recorded(0);
    const size_t latency =
        size_t(std::find_if(first.begin(), first.end(), [](float x) { return x != 0; }) - first.begin());
    ASSERT_LT(latency, 4 * kPeriod) << "nothing came back";
    EXPECT_EQ(latency % kPeriod, 0u);
    for (size_t ch = 0; ch < 2; ++ch) {
        const auto& recorded = player.recorded(ch);
        for (size_t i = 0; i < latency; ++i)
            ASSERT_EQ(recorded[i], 0.0f) << "channel " << ch + 1 << " early at frame " << i;
        for (size_t i = 0; i < kFrames; ++i)
            ASSERT_EQ(bits(recorded[latency + i]), bits(signals[ch][i]))
                << "channel " << ch + 1 << ", frame " << i;
    }

    // The readout, one line per change after the media time, named G3 at its ideal pitch while it played.
    const std::string out = program.out();
    bool named = false;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        named = named || (line.find(" s  G3   ") != std::string::npos &&
                          line.find(std::string("ideal   ") + c.ideal) != std::string::npos);
    EXPECT_TRUE(named) << out;
    for (const auto& entry : std::filesystem::directory_iterator(tmp))
        EXPECT_FALSE(entry.path().filename().string().starts_with("quillane-scala-")) << entry.path();
}

const std::string kMeantoneScale =
    std::string(QUILLANE_SOURCE_DIR) + "/tests/host/scala/fixtures/meantone-quarter-comma.scl";

const LiveCase kLive[] = {
    {"InTheTerminalUntilCtrlC", false, SIGINT, 128 + SIGINT, ""},
    {"InAWindowUntilCtrlC", true, SIGINT, 128 + SIGINT, ""},
    {"InTheTerminalUntilSigterm", false, SIGTERM, 128 + SIGTERM, ""},
    {"UntilTheServerShutsDown", false, 0, 1,
     "quillane: the JACK server shut down; the live session has stopped\n"},
    {"InAWindowUntilTheServerShutsDown", true, 0, 1,
     "quillane: the JACK server shut down; the live session has stopped\n"},
    // Quarter-comma meantone on C puts G3 6.843 cents above equal temperament, A staying at 440 Hz.
    {"WithAScalaScaleUntilCtrlC", false, SIGINT, 128 + SIGINT, "", {"--scala", kMeantoneScale}, "196.8Hz"},
};

INSTANTIATE_TEST_SUITE_P(Endings, QuillaneLive, testing::ValuesIn(kLive),
                         [](const auto& p) { return std::string(p.param.label); });

} // namespace
