// SPDX-License-Identifier: MIT
// quillane listen --gui end to end, on an X server (Xvfb, no window manager) and a PulseAudio daemon of the
// test's own: the stage view's title, which says what the window shows, reads "listening..." before any
// sound, the note and its cents while a recording plays, and "no signal" within 0.6 s after it ends; a
// device loaded mid-run appears in either window's chooser and can be chosen there. [test-thread]
#include "host/QuillaneProgram.h"
#include "host/listen/PulseTestSupport.h"
#include "support/Recordings.h"
#include "support/VirtualDisplay.h"

#include <chrono>
#include <regex>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quillane::test::pulse::Child;
using quillane::test::pulse::PulseServer;
namespace pulse = quillane::test::pulse;
namespace test = quillane::test;

class StageListenTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!PulseServer::installed() || !test::VirtualDisplay::installed() ||
            pulse::findOnPath("xdotool").empty())
            FAIL()
                << "pulseaudio, pactl, paplay, Xvfb, xwininfo or xdotool is not installed (Debian packages "
                   "pulseaudio, pulseaudio-utils, xvfb, x11-utils and xdotool; scripts/deps installs them)";
        std::string error;
        ASSERT_TRUE(server_.start(&error)) << error;
        ASSERT_TRUE(display_.start("1280x800x24")) << display_.state();
        env_ = server_.environment();
        env_.push_back("DISPLAY=" + display_.name());
        env_.push_back("QT_QPA_PLATFORM=xcb");
    }

    // xdotool with the arguments; answers what it printed.
    std::string xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), pulse::findOnPath("xdotool"));
        Child child;
        if (!child.spawn(args, env_) || !child.waitFor(10s)) return {};
        return child.out();
    }

    // The titles of the stage window, its first part left out.
    std::string stageTitle() {
        const std::string ids = xdotool({"search", "--name", "stage"});
        if (ids.empty()) return {};
        std::string title = xdotool({"getwindowname", ids.substr(0, ids.find('\n'))});
        if (!title.empty() && title.back() == '\n') title.pop_back();
        const std::size_t at = title.rfind(" \u2014 ");
        return at == std::string::npos ? title : title.substr(at + 5);
    }

    void startListening(Child& quillane, const std::vector<std::string>& args) {
        std::vector<std::string> argv{test::programPath(), "listen", "--gui"};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_TRUE(quillane.spawn(argv, env_));
        ASSERT_TRUE(quillane.waitForOutput("listening to", 20s)) << quillane.err() << display_.state();
    }

    PulseServer server_;
    test::VirtualDisplay display_;
    std::vector<std::string> env_;
};

TEST_F(StageListenTest, TitleSaysListeningThenTheNoteAndItsCentsThenNoSignal) {
    Child quillane, player;
    startListening(quillane, {});
    // Before any sound: "listening...", never a made-up A4.
    std::string title;
    for (int i = 0; i < 100 && title.empty(); ++i) {
        title = stageTitle();
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(title, "listening\u2026") << quillane.err() << xdotool({"search", "--name", "."});

    // The guitar's A string 20 cents flat: the note and a cents reading of about -20.
    ASSERT_TRUE(server_.play(player, test::recording("eguitar-clean-A2-flat20c")));
    static const std::regex reading("A2 \u2212([0-9]+\\.[0-9]) cents");
    std::vector<double> cents;
    Clock::time_point lastNote{}, ended{}, noSignal{};
    while (noSignal == Clock::time_point{} &&
           Clock::now() - (ended == Clock::time_point{} ? Clock::now() : ended) < 3s) {
        const std::string now = stageTitle();
        const Clock::time_point at = Clock::now();
        std::smatch m;
        if (std::regex_search(now, m, reading)) {
            cents.push_back(-std::stod(m[1]));
            lastNote = at;
        }
        if (now == "no signal" && lastNote != Clock::time_point{} && ended != Clock::time_point{})
            noSignal = at;
        if (ended == Clock::time_point{} && player.waitFor(0ms)) ended = Clock::now();
        std::this_thread::sleep_for(30ms);
    }
    ASSERT_FALSE(cents.empty()) << "the title never showed A2";
    std::sort(cents.begin(), cents.end());
    EXPECT_NEAR(cents[cents.size() / 2], -20.0, 5.0);
    ASSERT_NE(noSignal, Clock::time_point{}) << "the title never said no signal after the sound";
    // Within 0.6 s of the sound's end (the recorder's drain marks it), the polling's own steps included.
    EXPECT_LE(std::chrono::duration<double>(noSignal - ended).count(), 0.6);
    quillane.signal(SIGTERM);
    EXPECT_EQ(quillane.waitFor(10s), 128 + SIGTERM) << quillane.err();
}

struct ChooserCase {
    const char* label;
    std::vector<std::string> args;
    std::vector<std::vector<std::string>> steps; // xdotool commands that open the chooser and pick
};

void PrintTo(const ChooserCase& c, std::ostream* os) {
    *os << c.label;
}

class StageListenChooserTest : public StageListenTest, public testing::WithParamInterface<ChooserCase> {};

TEST_P(StageListenChooserTest, ADeviceLoadedMidRunCanBeChosen) {
    Child quillane;
    startListening(quillane, GetParam().args);
    std::this_thread::sleep_for(1s); // the window mapped and drawn
    // An interface plugged in: a sink of its own and a source over its monitor, listed after the others.
    server_.pactl({"load-module", "module-null-sink", "sink_name=late_out", "rate=48000", "channels=2"});
    server_.pactl({"load-module", "module-remap-source", "source_name=late_in", "master=late_out.monitor",
                   "source_properties='device.description=\"Late Input\"'"});
    std::this_thread::sleep_for(500ms); // the server's event on its way to the chooser
    for (const std::vector<std::string>& step : GetParam().steps) {
        xdotool(step);
        std::this_thread::sleep_for(400ms);
    }
    EXPECT_TRUE(quillane.waitForOutput("listening to \"Late Input\"", 10s))
        << quillane.out() << quillane.err();
    quillane.signal(SIGTERM);
    EXPECT_EQ(quillane.waitFor(10s), 128 + SIGTERM) << quillane.err();
}

// The devices: Silence, Quillane Test Input (heard), Late Input. The stage view's list opens on I with no
// item active: three steps down reach the third. The editor's pop-up opens on the device heard: one down.
INSTANTIATE_TEST_SUITE_P(
    Windows, StageListenChooserTest,
    testing::Values(ChooserCase{"Stage", {}, {{"key", "i"}, {"key", "Down", "Down", "Down", "Return"}}},
                    ChooserCase{"Editor",
                                {"--view", "editor"},
                                {{"mousemove", "270", "397", "click", "1"}, {"key", "Down", "Return"}}}),
    [](const auto& p) { return std::string(p.param.label); });

} // namespace
