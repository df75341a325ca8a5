// SPDX-License-Identifier: MIT
// quillane listen end to end against a PulseAudio daemon of the test's own: recordings are played
// into its null sink, quillane records what comes out of it, and the readout must name the note played.
// Also the device list, the channel choice, the kept settings and the endings: a source pulled away, the
// server gone, no server at all. [test-thread]
#include "host/QuillaneProgram.h"
#include "host/completion/BashCompletion.h"
#include "host/listen/PulseTestSupport.h"
#include "support/Recordings.h"
#include "support/VirtualDisplay.h"

#include <sndfile.h>

#include <map>

namespace {

using namespace std::chrono_literals;
using quillane::test::pulse::Child;
using quillane::test::pulse::PulseServer;
namespace pulse = quillane::test::pulse;
namespace test = quillane::test;

// A stereo WAV with one recording (named by its stem) on each channel.
void writeStereo(const std::string& path, const std::string& left, const std::string& right) {
    std::vector<float> channels[2];
    SF_INFO info{};
    for (int c = 0; c < 2; ++c) {
        SF_INFO in{};
        SNDFILE* f = sf_open(test::recording(c == 0 ? left : right).c_str(), SFM_READ, &in);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        ASSERT_EQ(in.channels, 1);
        channels[c].resize(std::size_t(in.frames));
        sf_readf_float(f, channels[c].data(), in.frames);
        sf_close(f);
        info.samplerate = in.samplerate;
    }
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
    const std::size_t frames = std::min(channels[0].size(), channels[1].size());
    for (std::size_t i = 0; i < frames; ++i) {
        const float frame[2] = {channels[0][i], channels[1][i]};
        sf_writef_float(out, frame, 1);
    }
    sf_close(out);
}

// The note of the readout lines (plain, one per change) in which the tuning meter shows a pitch, the most
// frequent first: "   2.144 s  G3     196.1Hz  ideal ... tuning .....G.....  level ...".
std::string noteHeardMost(const std::string& out) {
    std::map<std::string, int> count;
    for (const std::string& line : test::ProgramRun::lines(out)) {
        std::istringstream words(line);
        std::string time, unit, note, word;
        if (!(words >> time >> unit >> note) || unit != "s") continue;
        while (words >> word && word != "tuning") {
        }
        std::string meter;
        if (words >> meter && meter.find_first_not_of('.') != std::string::npos) ++count[note];
    }
    std::string best;
    for (const auto& [note, n] : count)
        if (best.empty() || n > count[best]) best = note;
    return best;
}

class ListenTest : public testing::Test {
  protected:
    void SetUp() override {
        // A tool missing is something the user can install: the test fails and says what, never skips.
        if (!PulseServer::installed())
            FAIL() << "pulseaudio, paplay or pactl is not installed (Debian packages pulseaudio and "
                      "pulseaudio-utils; scripts/deps installs them)";
        std::string error;
        ASSERT_TRUE(server_.start(&error)) << error;
    }

    // Starts quillane listen with the arguments; waits for it to say what it listens to.
    void startListening(Child& quillane, std::vector<std::string> args) {
        args.insert(args.begin(), {test::programPath(), "listen"});
        ASSERT_TRUE(quillane.spawn(args, server_.environment()));
        ASSERT_TRUE(quillane.waitForOutput("listening to", 20s)) << quillane.out() << quillane.err();
    }

    // Plays the file while quillane listens, then stops it as Ctrl-C does; answers what it printed.
    std::string listenTo(const std::string& file, const std::vector<std::string>& args) {
        Child quillane, player;
        startListening(quillane, args);
        EXPECT_TRUE(server_.play(player, file));
        EXPECT_EQ(player.waitFor(20s), 0) << player.err();
        std::this_thread::sleep_for(200ms); // the last blocks on their way to the view
        quillane.signal(SIGINT);
        EXPECT_EQ(quillane.waitFor(10s), 128 + SIGINT) << quillane.err();
        EXPECT_EQ(quillane.err(), "");
        return quillane.out();
    }

    PulseServer server_;
    pulse::Folder files_;
};

struct HeardCase {
    const char* label;
    const char* file; // mono, or a stereo file made of the two
    const char* right;
    std::vector<std::string> args;
    const char* note;
};

void PrintTo(const HeardCase& c, std::ostream* os) {
    *os << c.label;
}

class ListenHearsTest : public ListenTest, public testing::WithParamInterface<HeardCase> {};

TEST_P(ListenHearsTest, ReadoutNamesTheNotePlayed) {
    const HeardCase& c = GetParam();
    std::string file = test::recording(c.file);
    if (c.right) {
        file = files_.file("stereo.wav");
        writeStereo(file, c.file, c.right);
    }
    const std::string out = listenTo(file, c.args);
    EXPECT_EQ(noteHeardMost(out), c.note) << out;
}

// Without --device the server's default input is heard, not the first one listed (silence). Guitar G3 on
// the left, harpsichord C4 on the right: a channel chosen is heard alone, never mixed.
INSTANTIATE_TEST_SUITE_P(
    Recordings, ListenHearsTest,
    testing::Values(
        HeardCase{"GuitarG3", "eguitar-clean-G3", nullptr, {}, "G3"},
        HeardCase{"HarpsichordC4", "harpsichord-C4-sharp10c", nullptr, {"--device", "test INPUT"}, "C4"},
        HeardCase{"StereoChannel1", "eguitar-clean-G3", "harpsichord-C4-sharp10c", {"--channel", "1"}, "G3"},
        HeardCase{"StereoChannel2", "eguitar-clean-G3", "harpsichord-C4-sharp10c", {"--channel", "2"}, "C4"},
        // The window (off screen here) runs the same capture; its readout goes to stdout too.
        HeardCase{"WindowStereoChannel2",
                  "eguitar-clean-G3",
                  "harpsichord-C4-sharp10c",
                  {"--gui", "--channel", "2"},
                  "C4"},
        // The line follows the precise estimator: the picked bass's A1, which the view's estimator reads in
        // no block of its own after the attack; in the window's run too.
        HeardCase{"PreciseBassA1", "ebass-pick-A1", nullptr, {"--estimator", "precise"}, "A1"},
        HeardCase{"PreciseWindowStereoChannel1",
                  "eguitar-clean-G3",
                  "harpsichord-C4-sharp10c",
                  {"--gui", "--estimator", "precise", "--channel", "1"},
                  "G3"}),
    [](const testing::TestParamInfo<HeardCase>& p) { return std::string(p.param.label); });

TEST_F(ListenTest, ListDevicesMarksTheServersDefault) {
    Child quillane;
    ASSERT_TRUE(quillane.spawn({test::programPath(), "listen", "--list-devices"}, server_.environment()));
    ASSERT_EQ(quillane.waitFor(20s), 0) << quillane.err();
    const std::string out = quillane.out();
    EXPECT_NE(out.find(std::string("*  1  ") + PulseServer::kSourceName + "  (2 channels, 48000 Hz)  " +
                       PulseServer::kSource),
              std::string::npos)
        << out;
}

struct RefusalCase {
    const char* label;
    std::vector<std::string> args;
    int status; // 2 for a usage error, 1 for what the sound server cannot give
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.label;
}

class ListenRefusesTest : public ListenTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(ListenRefusesTest, OneLineAndAStatus) {
    std::vector<std::string> args{test::programPath(), "listen"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    Child quillane;
    ASSERT_TRUE(quillane.spawn(args, server_.environment()));
    ASSERT_EQ(quillane.waitFor(20s), GetParam().status) << quillane.out();
    EXPECT_EQ(quillane.err(), std::string("quillane: ") + GetParam().message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Options, ListenRefusesTest,
    testing::Values(
        RefusalCase{"NoSuchIndex",
                    {"--device", "7"},
                    1,
                    "--device 7: no such device (there are 2, 0 to 1; quillane listen --list-devices)"},
        RefusalCase{"NoSuchName",
                    {"--device", "usb"},
                    1,
                    "--device usb: no input device has that in its name (quillane listen --list-devices)"},
        RefusalCase{"ChannelBeyondTheDevice",
                    {"--channel", "3"},
                    1,
                    "--channel 3: the input device \"Quillane Test Input\" has 2 channels"},
        RefusalCase{"ChannelNotANumber",
                    {"--channel", "left"},
                    2,
                    "--channel left: not a channel (mix, or 1 to 32)"}),
    [](const testing::TestParamInfo<RefusalCase>& p) { return std::string(p.param.label); });

// Tab after --device offers the names --list-devices shows, spaces and all, as the shell completes them.
TEST_F(ListenTest, CompletionOffersTheServersDevices) {
    test::EnvChanges env;
    for (const std::string& variable : server_.environment())
        env[variable.substr(0, variable.find('='))] = variable.substr(variable.find('=') + 1);
    const test::Completion all = test::completeLine({"listen", "--device", ""}, 2, env);
    ASSERT_EQ(all.run.exitCode, 0) << all.run.err;
    EXPECT_EQ(all.offered, (std::vector<std::string>{"Silence", PulseServer::kSourceName})) << all.run.err;
    const test::Completion some = test::completeLine({"listen", "--device", "Quillane\\ T"}, 2, env);
    EXPECT_EQ(some.offered, std::vector<std::string>{PulseServer::kSourceName});
}

// A device pulled away and a server that dies each end the run within a few seconds, with one line.
TEST_F(ListenTest, SourcePulledAwayEndsTheRunWithAMessage) {
    Child quillane;
    startListening(quillane, {});
    server_.unloadSource();
    ASSERT_EQ(quillane.waitFor(10s), 1) << quillane.err();
    EXPECT_EQ(quillane.err(), "quillane: the input device \"Quillane Test Input\" has gone away\n");
}

TEST_F(ListenTest, ServerGoneEndsTheRunWithAMessage) {
    Child quillane;
    startListening(quillane, {});
    server_.kill();
    ASSERT_EQ(quillane.waitFor(10s), 1) << quillane.err();
    const std::string err = quillane.err();
    EXPECT_EQ(err.rfind("quillane: the sound server has gone away (nothing answers at ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(ListenTest, SettingsOfOneRunAreRestoredByTheNext) {
    {
        Child first;
        startListening(first, {"--channel", "2", "--ref", "445"});
        first.signal(SIGTERM);
        ASSERT_EQ(first.waitFor(10s), 128 + SIGTERM) << first.err();
    }
    {
        Child second; // device and channel come back
        startListening(second, {});
        EXPECT_NE(second.out().find("listening to \"Quillane Test Input\" (channel 2 of 2) at 48000 Hz"),
                  std::string::npos)
            << second.out();
    }
    // ... and the reference pitch, in tune too: G3 at A4 = 445 Hz is 198.2 Hz, unless told to forget.
    const test::EnvChanges env{{"XDG_CONFIG_HOME", server_.configFolder()}};
    const auto ideal = [&](std::vector<std::string> extra) {
        std::vector<std::string> args{"tune", "--fast", test::recording("eguitar-clean-G3")};
        args.insert(args.end(), extra.begin(), extra.end());
        const test::ProgramRun run = test::runQuillane(args, env);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.out;
    };
    EXPECT_NE(ideal({}).find("ideal   198.2Hz"), std::string::npos);
    EXPECT_NE(ideal({"--no-settings"}).find("ideal   196.0Hz"), std::string::npos);
    EXPECT_NE(ideal({"--ref", "440"}).find("ideal   196.0Hz"), std::string::npos);
    // tune keeps listen's input as it found it.
    const std::string kept = test::readText(server_.configFolder() + "/quillane/settings.plist");
    EXPECT_NE(kept.find("<key>quillane-input-device</key>\n\t<string>quillane_input</string>"),
              std::string::npos)
        << kept;
    EXPECT_NE(kept.find("<key>quillane-input-channel</key>\n\t<integer>2</integer>"), std::string::npos)
        << kept;
}

// The window's input chooser, clicked as a user would, on an X server of the test's own (Xvfb, no window
// manager: the window stays where quillane puts it). The channel pop-up picks channel 2 of the stereo file;
// the device pop-up moves to the silent source, which the kept settings then name.
TEST_F(ListenTest, WindowChooserPicksTheChannelAndTheDevice) {
    if (!test::VirtualDisplay::installed() || pulse::findOnPath("xdotool").empty())
        FAIL() << "Xvfb, xwininfo or xdotool is not installed (Debian packages xvfb, x11-utils and xdotool; "
                  "scripts/deps installs them)";
    test::VirtualDisplay display;
    ASSERT_TRUE(display.start("800x600x24")) << display.state();
    std::vector<std::string> env = server_.environment();
    env.push_back("DISPLAY=" + display.name());
    env.push_back("QT_QPA_PLATFORM=xcb");
    const auto user = [&](std::vector<std::string> args) {
        args.insert(args.begin(), pulse::findOnPath("xdotool"));
        Child xdotool;
        ASSERT_TRUE(xdotool.spawn(args, env));
        ASSERT_EQ(xdotool.waitFor(10s), 0) << xdotool.err();
    };
    const std::string stereo = files_.file("stereo.wav");
    writeStereo(stereo, "eguitar-clean-G3", "harpsichord-C4-sharp10c");

    Child quillane, player;
    ASSERT_TRUE(quillane.spawn({test::programPath(), "listen", "--gui", "--view", "editor"}, env));
    ASSERT_TRUE(quillane.waitForOutput("listening to", 20s)) << quillane.err() << display.state();
    std::this_thread::sleep_for(1s); // the window mapped and drawn
    // The window's content starts at (120, 120); the chooser row lies under the 480 x 262 editor view, the
    // control that switches to the stage view at its right end.
    user({"mousemove", "400", "397", "click", "1"});
    std::this_thread::sleep_for(500ms);
    user({"key", "Down", "Down", "Return"}); // mix, channel 1, channel 2
    std::this_thread::sleep_for(300ms);
    const std::size_t before = quillane.out().size();
    ASSERT_TRUE(server_.play(player, stereo));
    EXPECT_EQ(player.waitFor(20s), 0) << player.err();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(noteHeardMost(quillane.out().substr(before)), "C4");

    user({"mousemove", "270", "397", "click", "1"});
    std::this_thread::sleep_for(500ms);
    user({"key", "Up", "Return"}); // the source listed before the default one
    EXPECT_TRUE(quillane.waitForOutput("listening to \"Silence\" (the mix of 2 channels)", 10s))
        << quillane.out();
    quillane.signal(SIGTERM);
    EXPECT_EQ(quillane.waitFor(10s), 128 + SIGTERM) << quillane.err();
    const std::string kept = test::readText(server_.configFolder() + "/quillane/settings.plist");
    EXPECT_NE(kept.find("<string>quillane_silence</string>"), std::string::npos) << kept;
}

TEST_F(ListenTest, NoInputAtAllIsOneLine) {
    server_.unloadSource();
    server_.pactl({"unload-module", "module-null-source"});
    Child quillane;
    ASSERT_TRUE(quillane.spawn({test::programPath(), "listen"}, server_.environment()));
    ASSERT_EQ(quillane.waitFor(20s), 1) << quillane.out();
    EXPECT_EQ(quillane.err(),
              "quillane: no input device: the sound server offers nothing to record from (plug in "
              "a microphone or an audio interface)\n");
}

// The kept settings without a sound server: tune keeps and restores them, --preset and the options win over
// them, analyze neither reads nor writes them, a damaged file is left out with one line and written anew.
TEST(KeptSettingsTest, TuneKeepsThemAnalyzeIgnoresThemADamagedFileIsReplaced) {
    pulse::Folder config;
    const test::EnvChanges env{{"XDG_CONFIG_HOME", config.path()}};
    const std::string g3 = test::recording("eguitar-clean-G3");
    const auto run = [&](std::vector<std::string> args) {
        const test::ProgramRun r = test::runQuillane(args, env);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r;
    };
    const std::string kept = config.file("quillane/settings.plist");
    EXPECT_EQ(run({"tune", "--fast", g3, "--no-settings", "--save-preset", config.file("a440.plist")}).err,
              "");
    EXPECT_FALSE(std::filesystem::exists(kept)); // --no-settings writes nothing either

    run({"tune", "--fast", g3, "--ref", "445"});
    EXPECT_NE(run({"tune", "--fast", g3}).out.find("ideal   198.2Hz"), std::string::npos);
    // A Scala scale is the run's own temperament: what the run keeps would name another one next time.
    run({"tune", "--fast", g3, "--scala",
         std::string(QUILLANE_SOURCE_DIR) + "/tests/host/scala/fixtures/just-5-limit.scl"});
    EXPECT_NE(run({"tune", "--fast", g3}).out.find("ideal   198.2Hz"), std::string::npos);
    EXPECT_NE(run({"tune", "--fast", g3, "--preset", config.file("a440.plist")}).out.find("ideal   196.0Hz"),
              std::string::npos);
    const test::ProgramRun analyzed = run({"analyze", g3});
    EXPECT_NE(analyzed.out.find("\"ideal\":\"196.0Hz\""), std::string::npos) << analyzed.out.substr(0, 400);

    test::writeText(kept, "<plist>broken");
    const test::ProgramRun damaged = run({"tune", "--fast", g3});
    EXPECT_EQ(damaged.err, "quillane: the kept settings in " + kept + " are left out: not a property list\n");
    EXPECT_NE(damaged.out.find("ideal   196.0Hz"), std::string::npos);
    EXPECT_EQ(run({"tune", "--fast", g3}).err, ""); // written anew at the end of the damaged run
}

// A source of the test's own with the channel positions an interface names: a null sink of that many channels
// and a plain source over its monitor with the same positions; paplay plays a file of as many channels into
// it one for one.
struct Interface {
    std::string sink, source, positions;
};

Interface addInterface(const PulseServer& server, const std::string& name, const std::string& positions) {
    const Interface i{name + "_out", name, positions};
    const int channels = int(std::count(positions.begin(), positions.end(), ',')) + 1;
    server.pactl({"load-module", "module-null-sink", "sink_name=" + i.sink, "rate=48000",
                  "channels=" + std::to_string(channels), "channel_map=" + positions});
    server.pactl({"load-module", "module-remap-source", "source_name=" + i.source,
                  "master=" + i.sink + ".monitor", "channels=" + std::to_string(channels),
                  "channel_map=" + positions, "master_channel_map=" + positions});
    return i;
}

std::string positionsOf(const std::string& prefix, int channels) {
    std::string list;
    for (int c = 0; c < channels; ++c)
        list += (c ? "," : "") + prefix + std::to_string(c);
    return list;
}

// A WAV of that many channels, silent but for the recordings on the channels named (1-based).
void writeChannels(const std::string& path, int channels, const std::map<int, std::string>& recordings) {
    SF_INFO info{};
    std::vector<std::vector<float>> tracks;
    std::size_t frames = 0;
    for (const auto& [channel, name] : recordings) {
        SF_INFO in{};
        SNDFILE* f = sf_open(test::recording(name).c_str(), SFM_READ, &in);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        ASSERT_EQ(in.channels, 1);
        info.samplerate = in.samplerate;
        tracks.emplace_back(std::size_t(in.frames));
        sf_readf_float(f, tracks.back().data(), in.frames);
        sf_close(f);
        frames = frames == 0 ? tracks.back().size() : std::min(frames, tracks.back().size());
    }
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
    std::vector<float> frame(static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        std::fill(frame.begin(), frame.end(), 0.0f);
        std::size_t t = 0;
        for (const auto& entry : recordings)
            frame[std::size_t(entry.first - 1)] = tracks[t++][i];
        sf_writef_float(out, frame.data(), 1);
    }
    sf_close(out);
}

struct InterfaceCase {
    const char* label;
    std::string positions;
    std::map<int, std::string> played; // input number: recording
    std::vector<std::string> args;
    const char* listening; // what the first line says it hears
    const char* note;
};

void PrintTo(const InterfaceCase& c, std::ostream* os) {
    *os << c.label;
}

class ListenInterfaceTest : public ListenTest, public testing::WithParamInterface<InterfaceCase> {};

// Input n is the n-th channel the server lists, whatever its position, on as many channels as it has.
TEST_P(ListenInterfaceTest, HearsTheInputAsTheServerNumbersIt) {
    const InterfaceCase& c = GetParam();
    const Interface interface = addInterface(server_, "quillane_interface", c.positions);
    const int channels = int(std::count(c.positions.begin(), c.positions.end(), ',')) + 1;
    const std::string file = files_.file("channels.wav");
    writeChannels(file, channels, c.played);
    std::vector<std::string> args{"--device", interface.source};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Child quillane, player;
    startListening(quillane, args);
    EXPECT_NE(quillane.out().find(c.listening), std::string::npos) << quillane.out();
    ASSERT_TRUE(player.spawn(
        {pulse::findOnPath("paplay"), "--device", interface.sink, "--channel-map=" + c.positions, file},
        server_.environment()));
    EXPECT_EQ(player.waitFor(20s), 0) << player.err();
    std::this_thread::sleep_for(200ms);
    quillane.signal(SIGINT);
    EXPECT_EQ(quillane.waitFor(10s), 128 + SIGINT) << quillane.err();
    EXPECT_EQ(quillane.err(), "");
    EXPECT_EQ(noteHeardMost(quillane.out()), c.note) << quillane.out();
}

INSTANTIATE_TEST_SUITE_P(
    Positions, ListenInterfaceTest,
    testing::Values(InterfaceCase{"ThirtyTwoAuxChannel30",
                                  positionsOf("aux", 32),
                                  {{2, "harpsichord-C4-sharp10c"}, {30, "eguitar-clean-G3"}},
                                  {"--channel", "30"},
                                  "(channel 30 of 32)",
                                  "G3"},
                    InterfaceCase{"ProAudioEightChannel4",
                                  positionsOf("aux", 8),
                                  {{2, "eguitar-clean-G3"}, {4, "harpsichord-C4-sharp10c"}},
                                  {"--channel", "4"},
                                  "(channel 4 of 8)",
                                  "C4"},
                    InterfaceCase{"ProAudioEightMix",
                                  positionsOf("aux", 8),
                                  {{7, "eguitar-clean-G3"}},
                                  {},
                                  "(the mix of 8 channels)",
                                  "G3"},
                    // Surround positions in the server's order, not another library's.
                    InterfaceCase{"SurroundChannel4",
                                  "front-left,front-right,front-center,lfe,rear-left,rear-right",
                                  {{2, "harpsichord-C4-sharp10c"}, {4, "eguitar-clean-G3"}},
                                  {"--channel", "4"},
                                  "(channel 4 of 6)",
                                  "G3"}),
    [](const testing::TestParamInfo<InterfaceCase>& p) { return std::string(p.param.label); });

// A server that takes the stream and never starts it (a source suspended by the user stands in for PipeWire
// without its session manager): one line and exit 1 within seconds, and Ctrl-C or SIGTERM while it waits end
// the run as they always do.
TEST_F(ListenTest, StreamNeverStartedEndsTheRunAndSignalsStillWork) {
    server_.pactl({"suspend-source", PulseServer::kSource, "1"});
    {
        Child quillane;
        ASSERT_TRUE(quillane.spawn({test::programPath(), "listen"}, server_.environment()));
        ASSERT_EQ(quillane.waitFor(15s), 1) << quillane.out() << quillane.err();
        EXPECT_EQ(quillane.err(), "quillane: the input device \"Quillane Test Input\" delivers nothing: the "
                                  "sound server took the stream but did not start it within 3 s\n");
    }
    Child quillane;
    ASSERT_TRUE(quillane.spawn({test::programPath(), "listen"}, server_.environment()));
    std::this_thread::sleep_for(1s);
    quillane.signal(SIGTERM);
    EXPECT_EQ(quillane.waitFor(5s), 128 + SIGTERM) << quillane.out() << quillane.err();
    EXPECT_EQ(quillane.err(), "");
}

// A server stopped (SIGSTOP) still takes connections and says nothing: listen says so within seconds, and
// Ctrl-C ends its wait.
TEST_F(ListenTest, ServerThatDoesNotAnswerIsOneLine) {
    server_.signal(SIGSTOP);
    Child quillane, interrupted;
    ASSERT_TRUE(quillane.spawn({test::programPath(), "listen"}, server_.environment()));
    ASSERT_TRUE(interrupted.spawn({test::programPath(), "listen", "--list-devices"}, server_.environment()));
    std::this_thread::sleep_for(1500ms); // within the 3 s it waits
    interrupted.signal(SIGINT);
    const std::optional<int> interruptedStatus = interrupted.waitFor(5s);
    const std::optional<int> status = quillane.waitFor(15s);
    server_.signal(SIGCONT);
    ASSERT_EQ(status, 1) << quillane.out();
    const std::string err = quillane.err();
    EXPECT_EQ(err.rfind("quillane: the sound server does not answer (it took the connection at ", 0), 0u)
        << err;
    EXPECT_NE(err.find("said nothing for 3 s"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(interruptedStatus, 128 + SIGINT) << interrupted.err();
}

// The X server ending under the window ends the run as every other ending does: one line, exit status 1, and
// the device, the channel and the settings kept.
TEST_F(ListenTest, WindowSystemGoneSaysSoAndKeepsTheSettings) {
    if (!test::VirtualDisplay::installed())
        FAIL() << "Xvfb or xwininfo is not installed (scripts/deps installs them: xvfb, x11-utils)";
    test::VirtualDisplay display;
    ASSERT_TRUE(display.start()) << display.state();
    std::vector<std::string> env = server_.environment();
    env.push_back("DISPLAY=" + display.name());
    env.push_back("QT_QPA_PLATFORM=xcb");
    Child quillane;
    ASSERT_TRUE(quillane.spawn(
        {test::programPath(), "listen", "--gui", "--device", "Silence", "--channel", "2"}, env));
    ASSERT_TRUE(quillane.waitForOutput("listening to", 20s)) << quillane.err() << display.state();
    display.stop();
    ASSERT_EQ(quillane.waitFor(10s), 1) << quillane.err();
    const std::string err = quillane.err();
    EXPECT_EQ(err.rfind("quillane: the window system has gone away: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    const std::string kept = test::readText(server_.configFolder() + "/quillane/settings.plist");
    EXPECT_NE(kept.find("<key>quillane-input-device</key>\n\t<string>quillane_silence</string>"),
              std::string::npos)
        << kept;
}

// The device listened to last unplugged: this run says so and takes the default, and the device and its
// channel stay kept for the run after it.
TEST_F(ListenTest, RememberedDeviceMissingTakesTheDefaultAndKeepsIt) {
    {
        Child first;
        startListening(first, {"--device", "Silence", "--channel", "2"});
        first.signal(SIGTERM);
        ASSERT_EQ(first.waitFor(10s), 128 + SIGTERM) << first.err();
    }
    server_.pactl({"unload-module", "module-null-source"});
    {
        Child second;
        startListening(second, {});
        EXPECT_NE(second.out().find("listening to \"Quillane Test Input\" (the mix of 2 channels)"),
                  std::string::npos)
            << second.out();
        second.signal(SIGTERM);
        ASSERT_EQ(second.waitFor(10s), 128 + SIGTERM) << second.err();
        EXPECT_EQ(second.err(),
                  "quillane: the input device \"Silence\" listened to last is not there; listening "
                  "to \"Quillane Test Input\" this time (the next run looks for it again)\n");
    }
    const std::string kept = test::readText(server_.configFolder() + "/quillane/settings.plist");
    EXPECT_NE(kept.find("<key>quillane-input-device</key>\n\t<string>quillane_silence</string>"),
              std::string::npos)
        << kept;
    EXPECT_NE(kept.find("<key>quillane-input-channel</key>\n\t<integer>2</integer>"), std::string::npos)
        << kept;
}

// Without a daemon at all: one line, at once.
TEST(ListenWithoutServerTest, SaysSoInOneLine) {
    pulse::Folder nowhere;
    const test::ProgramRun run = test::runQuillane(
        {"listen"}, {{"PULSE_SERVER", "unix:" + nowhere.file("native")}, {"XDG_RUNTIME_DIR", nowhere.path()}},
        30);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "quillane: no sound server is running (nothing answers at " + nowhere.file("native") +
                           "; start PulseAudio, or PipeWire with its PulseAudio service)\n");
}

} // namespace
