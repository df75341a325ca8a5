// SPDX-License-Identifier: MIT
// End-to-end tests of the quillane program's tune, analyze and snapshot commands, run as child processes
// on the built bundles: notes named on real recordings and on the demo, the log's determinism, settings and
// presets reaching the view, the snapshot's LEDs against the view's images, and every bad input's one-line
// error. [test-thread], one child process per run.
#include "host/QuillaneProgram.h"
#include "host/engine/AudioSource.h"
#include "support/ChildProcess.h"
#include "support/Recordings.h"
#include "support/VirtualDisplay.h"

#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <thread>

using namespace quillane::test;

namespace {

std::string viewResource(const std::string& name) {
    return std::string(QUILLANE_BUNDLE_DIR) +
           "/QuillaneAU.component/Contents/Resources/QuillaneCocoaUI.bundle/Contents/Resources/" + name;
}

// The readouts of an analyze log: every line that carries the refreshed fields.
struct Readout {
    double time;
    std::string note; // letter, accidental and octave together: "B♭3"
    std::string cents;
};
std::vector<Readout> readouts(const ProgramRun& run) {
    std::vector<Readout> out;
    for (const std::string& line : run.outLines())
        if (auto note = jsonString(line, "note"))
            out.push_back({jsonNumber(line, "time").value_or(-1),
                           *note + jsonString(line, "accidental").value_or("?") +
                               jsonString(line, "octave").value_or("?"),
                           jsonString(line, "cents").value_or("")});
    return out;
}

int centsValue(const std::string& shown) {
    // "+12", "±0", "-7": the sign is one character of one to two bytes.
    const auto digits = shown.find_first_of("0123456789");
    if (digits == std::string::npos) return 9999;
    const int magnitude = std::atoi(shown.c_str() + digits);
    return shown[0] == '-' ? -magnitude : magnitude;
}

// ---- analyze names the note of real recordings -------------------------------------------------------

struct RecordingCase {
    const char* label;
    const char* file;
    const char* note;       // as the readout writes it
    int minCents, maxCents; // where the held note's deviation lies
};
void PrintTo(const RecordingCase& c, std::ostream* os) {
    *os << c.label;
}

class QuillaneAnalyzeRecording : public testing::TestWithParam<RecordingCase> {};

TEST_P(QuillaneAnalyzeRecording, NamesTheNoteWhileItSounds) {
    const RecordingCase& c = GetParam();
    ProgramRun run = runQuillane({"analyze", recording(c.file)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // One line for each whole block of 3/55 s (2405 frames at 44100 Hz).
    SF_INFO info{};
    SNDFILE* f = sf_open(recording(c.file).c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    EXPECT_EQ(run.outLines().size(), std::size_t(info.frames / (info.samplerate * 3 / 55)));
    // The logged estimate is the one the view acted on: a pitch in the accepted range becomes the accepted
    // frequency of that very block, any other leaves it as it was.
    double accepted = 440.0;
    for (const std::string& line : run.outLines()) {
        const double pitch = jsonNumber(line, "pitch").value_or(-1);
        if (pitch >= 26.716 && pitch <= 4308.669) accepted = pitch;
        EXPECT_EQ(jsonNumber(line, "accepted").value_or(-1), accepted) << line;
    }
    // While the note sounds (0.3 s to 2.0 s), the readout names it: every time on the guitar, the oboe and
    // the harpsichord; on the bass, whose period is long against the block, at least two refreshes in three.
    std::map<std::string, int> named;
    std::vector<int> cents;
    for (const Readout& r : readouts(run))
        if (r.time > 0.3 && r.time < 2.0) {
            ++named[r.note];
            cents.push_back(centsValue(r.cents));
        }
    ASSERT_FALSE(cents.empty()) << run.out;
    EXPECT_GE(3 * named[c.note], 2 * static_cast<int>(cents.size())) << run.out;
    if (!std::string_view(c.file).starts_with("ebass")) {
        EXPECT_EQ(named.size(), 1u) << run.out;
    }
    std::sort(cents.begin(), cents.end());
    const int median = cents[cents.size() / 2];
    EXPECT_GE(median, c.minCents) << run.out;
    EXPECT_LE(median, c.maxCents) << run.out;
    // Every line carries the readout's note number and exact deviation, and whether the centre LED is lit:
    // the number of the named note, the deviation the cents field truncates, lit on most blocks while the
    // note sounds (it goes dark 0.2 s after the last accepted pitch, and only a new pitch lights it again).
    static const std::map<std::string, int> kPitchClasses = {
        {"C", 0},       {"C\u266F", 1}, {"D\u266D", 1},  {"D", 2},        {"D\u266F", 3}, {"E\u266D", 3},
        {"E", 4},       {"F", 5},       {"F\u266F", 6},  {"G\u266D", 6},  {"G", 7},       {"G\u266F", 8},
        {"A\u266D", 8}, {"A", 9},       {"A\u266F", 10}, {"B\u266D", 10}, {"B", 11}};
    int midi = -1, sounding = 0, lit = 0, unlit = 0;
    double deviation = 0;
    for (const std::string& line : run.outLines()) {
        if (auto note = jsonString(line, "note")) {
            midi = kPitchClasses.at(*note + *jsonString(line, "accidental")) +
                   12 * (std::stoi(*jsonString(line, "octave")) + 1);
            deviation = jsonNumber(line, "deviation").value_or(1e9);
            EXPECT_LE(std::abs(deviation - centsValue(*jsonString(line, "cents"))), 1.001) << line;
        }
        if (midi >= 0) {
            EXPECT_EQ(jsonNumber(line, "midi"), midi) << line;
            EXPECT_EQ(jsonNumber(line, "deviation"), deviation) << line;
        }
        const double time = *jsonNumber(line, "time");
        if (time > 0.4 && time < 2.0) {
            ++sounding;
            lit += line.ends_with("\"locked\":true}");
        }
        unlit += line.ends_with("\"locked\":false}");
    }
    EXPECT_GE(2 * lit, sounding) << run.out;
    EXPECT_GT(unlit, 0) << run.out; // the silence before the note
    EXPECT_NE(run.out.find("\"midi\":" + std::to_string(midi)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, QuillaneAnalyzeRecording,
    testing::Values(RecordingCase{"GuitarE2", "eguitar-clean-E2", "E2", -8, 8},
                    RecordingCase{"GuitarA2", "eguitar-clean-A2", "A2", -8, 8},
                    RecordingCase{"GuitarA2Flat20", "eguitar-clean-A2-flat20c", "A2", -28, -12},
                    RecordingCase{"GuitarD3", "eguitar-clean-D3", "D3", -8, 8},
                    RecordingCase{"GuitarG3", "eguitar-clean-G3", "G3", -8, 8},
                    RecordingCase{"GuitarB3", "eguitar-clean-B3", "B3", -8, 8},
                    RecordingCase{"GuitarE4", "eguitar-clean-E4", "E4", -8, 8},
                    RecordingCase{"BassE1", "ebass-pick-E1", "E1", -12, 12},
                    RecordingCase{"BassA1", "ebass-pick-A1", "A1", -12, 12},
                    RecordingCase{"OboeA4", "oboe-A4", "A4", -8, 8},
                    RecordingCase{"HarpsichordC4Sharp10", "harpsichord-C4-sharp10c", "C4", 2, 18}),
    [](const auto& p) { return std::string(p.param.label); });

// ---- the log is the same on every run and for every call size ----------------------------------------

// Many channels are read fewer frames at a time than two (memory follows one call of every channel), the
// calls falling where they do for two.
TEST(QuillaneAnalyzeLog, IsTheSameForEveryRunAndEveryCallSize) {
    TempFolder tmp;
    for (const int channels : {2, 48}) {
        const std::string wav = tmp.file("sine-196Hz-1.5s-44100-" + std::to_string(channels) + ".wav");
        writeSineWav(wav, 196.0, 1.5, 44100, channels);
        const ProgramRun first = runQuillane({"analyze", wav});
        ASSERT_EQ(first.exitCode, 0) << first.err;
        ASSERT_EQ(first.outLines().size(), 27u); // 66150 frames / 2405
        EXPECT_NE(first.out.find("\"note\":\"G\",\"accidental\":\"\",\"octave\":\"3\""), std::string::npos)
            << first.out;
        for (const char* framesPerCall : {"512", "97", "4096"}) {
            const ProgramRun again = runQuillane({"analyze", wav, "--frames-per-call", framesPerCall});
            ASSERT_EQ(again.exitCode, 0) << again.err;
            EXPECT_EQ(again.out, first.out) << channels << " channels, --frames-per-call " << framesPerCall;
        }
    }
}

// ---- the unit runs at the file's rate and channel count --------------------------------------------------

struct FormatCase {
    const char* label;
    int rate, channels;
};
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.label;
}

class QuillaneAnalyzeFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(QuillaneAnalyzeFormat, BlocksLastThreeFiftyFifthsOfASecondAndNameTheNote) {
    const FormatCase& c = GetParam();
    TempFolder tmp;
    const std::string wav =
        tmp.file("sine-261.63Hz-1s-" + std::to_string(c.rate) + "-" + std::to_string(c.channels) + "ch.wav");
    writeSineWav(wav, 261.63, 1.0, c.rate, c.channels);
    const ProgramRun run = runQuillane({"analyze", wav});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = run.outLines();
    EXPECT_EQ(lines.size(), std::size_t(c.rate / (c.rate * 3 / 55)));
    ASSERT_FALSE(lines.empty());
    // The last block ends where its whole number of block lengths ends.
    const double blockSeconds = double(c.rate * 3 / 55) / c.rate;
    EXPECT_NEAR(*jsonNumber(lines.back(), "time"), double(lines.size()) * blockSeconds, 1e-6);
    ASSERT_FALSE(readouts(run).empty()) << run.out;
    EXPECT_EQ(readouts(run).back().note, "C4") << run.out;
}

INSTANTIATE_TEST_SUITE_P(Formats, QuillaneAnalyzeFormat,
                         testing::Values(FormatCase{"Mono8k", 8000, 1}, FormatCase{"Stereo44k", 44100, 2},
                                         FormatCase{"ThreeChannels48k", 48000, 3},
                                         FormatCase{"Mono96k", 96000, 1}),
                         [](const auto& p) { return std::string(p.param.label); });

// ---- settings and presets reach the view as a host's parameter changes ---------------------------------

struct SettingsCase {
    const char* label;
    std::vector<std::string> settings;
    const char* note;  // letter + accidental + octave of the 440 Hz tone as written
    const char* ideal; // the ideal pitch field, or null where a temperament decides it
};
void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.label;
}

class QuillaneSettings : public testing::TestWithParam<SettingsCase> {};

TEST_P(QuillaneSettings, ChangeTheReadoutOfA440) {
    const SettingsCase& c = GetParam();
    TempFolder tmp;
    const std::string wav = tmp.file("sine-440Hz-1s-44100-mono.wav");
    writeSineWav(wav, 440.0, 1.0, 44100, 1);
    std::vector<std::string> args = {"analyze", wav};
    args.insert(args.end(), c.settings.begin(), c.settings.end());
    const ProgramRun run = runQuillane(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<Readout> shown = readouts(run);
    ASSERT_FALSE(shown.empty()) << run.out;
    EXPECT_EQ(shown.back().note, c.note) << run.out;
    if (c.ideal) {
        EXPECT_NE(run.out.find(std::string("\"ideal\":\"") + c.ideal + "\""), std::string::npos) << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, QuillaneSettings,
    testing::Values(SettingsCase{"Defaults", {}, "A4", "440.0Hz"},
                    SettingsCase{"Reference442", {"--ref", "442"}, "A4", "442.0Hz"},
                    SettingsCase{"TransposeUp2", {"--transpose", "2"}, "G4", "440.0Hz"},
                    SettingsCase{"TransposeDown3", {"--transpose=-3"}, "C5", "440.0Hz"},
                    SettingsCase{
                        "TemperamentByNumberAndTonic", {"--tuning", "1", "--tonic", "Eb"}, "A4", nullptr},
                    SettingsCase{"FramesPerCall", {"--frames-per-call", "1"}, "A4", "440.0Hz"},
                    SettingsCase{"OlderEntryPoint", {"--legacy"}, "A4", "440.0Hz"}),
    [](const auto& p) { return std::string(p.param.label); });

TEST(QuillaneSettingsByName, ATemperamentIsFoundByItsMenuTitleInAnyCase) {
    // The names come from the view's tuning menu: the first loaded temperament is tuning 1.
    TempFolder tmp;
    const std::string wav = tmp.file("sine-440Hz-1s-44100-mono.wav");
    writeSineWav(wav, 440.0, 1.0, 44100, 1);
    const ProgramRun byNumber = runQuillane({"analyze", wav, "--tuning", "1", "--tonic", "3"});
    ASSERT_EQ(byNumber.exitCode, 0) << byNumber.err;
    // An unknown name lists the menu's names; the first after the equal temperament is tuning 1's.
    const ProgramRun unknown = runQuillane({"analyze", wav, "--tuning", "no such thing"});
    ASSERT_NE(unknown.exitCode, 0);
    const auto open = unknown.err.find("or one of \"");
    ASSERT_NE(open, std::string::npos) << unknown.err;
    const auto firstEnd = unknown.err.find('"', open + 11);
    const auto second = unknown.err.find('"', firstEnd + 1);
    const std::string name = unknown.err.substr(second + 1, unknown.err.find('"', second + 1) - second - 1);
    ASSERT_FALSE(name.empty()) << unknown.err;
    std::string shouted = name;
    for (char& ch : shouted)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const ProgramRun byName = runQuillane({"analyze", wav, "--tuning", shouted, "--tonic", "3"});
    ASSERT_EQ(byName.exitCode, 0) << byName.err;
    EXPECT_EQ(byName.out, byNumber.out);
}

TEST(QuillanePreset, SavedSettingsComeBackFromTheFile) {
    TempFolder tmp;
    const std::string wav = tmp.file("sine-440Hz-1s-44100-mono.wav");
    writeSineWav(wav, 440.0, 1.0, 44100, 1);
    const std::string preset = tmp.file("ref445-transpose2.aupreset");
    const ProgramRun set =
        runQuillane({"analyze", wav, "--ref", "445", "--transpose", "2", "--save-preset", preset});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    const std::string xml = readText(preset);
    EXPECT_NE(xml.find("<key>data</key>"), std::string::npos) << xml;
    const ProgramRun restored = runQuillane({"analyze", wav, "--preset", preset});
    ASSERT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_EQ(restored.out, set.out);
    EXPECT_NE(restored.out.find("\"ideal\":\"445.0Hz\""), std::string::npos) << restored.out;
    // A setting given beside the preset wins over it.
    const ProgramRun overridden = runQuillane({"analyze", wav, "--preset", preset, "--transpose", "0"});
    ASSERT_EQ(overridden.exitCode, 0) << overridden.err;
    ASSERT_FALSE(readouts(overridden).empty());
    EXPECT_EQ(readouts(overridden).back().note, "A4");
}

// ---- tune --fast on the demo shows each string -----------------------------------------------------------

TEST(QuillaneTuneDemo, ShowsEachStringWithItsDetuningTheSameOnEveryRun) {
    const ProgramRun run = runQuillane({"tune", "--fast"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Standard output is no terminal here: one plain line per change, "   1.234 s  E2 ..." .
    std::vector<std::pair<double, std::string>> lines;
    for (const std::string& line : run.outLines())
        lines.emplace_back(std::atof(line.c_str()), line);
    ASSERT_GT(lines.size(), 12u) << run.out;
    for (int k = 0; k < 6; ++k) {
        const DemoString& string = kDemoStrings[k];
        // The lines while the string rings (from 0.2 s after its pluck to 0.2 s before the next) all name it,
        // and their cents centre on how far the demo detunes it.
        const double from = kDemoLeadIn + k * kDemoStringSeconds + 0.2;
        const double to = from + kDemoStringSeconds - 0.4;
        std::vector<int> cents;
        for (const auto& [time, line] : lines) {
            if (time < from || time > to) continue;
            EXPECT_NE(line.find(std::string("  ") + string.note + " "), std::string::npos) << line;
            const auto at = line.find("cents ");
            ASSERT_NE(at, std::string::npos) << line;
            cents.push_back(centsValue(line.substr(line.find_first_not_of(' ', at + 6), 4)));
        }
        ASSERT_FALSE(cents.empty()) << "no line while " << string.note << " rang:\n" << run.out;
        std::sort(cents.begin(), cents.end());
        EXPECT_NEAR(cents[cents.size() / 2], string.cents, 2.0) << string.note << "\n" << run.out;
    }
    // Faster than real time the display is timed by the media clock alone: every run shows the same.
    const ProgramRun again = runQuillane({"tune", "--fast"});
    EXPECT_EQ(again.out, run.out);
}

TEST(QuillaneTuneWindow, PlaysThroughTheEditorInAnOffscreenWindow) {
    TempFolder tmp;
    const std::string wav = tmp.file("sine-330Hz-0.6s-44100-mono.wav");
    writeSineWav(wav, 329.63, 0.6, 44100, 1);
    const ProgramRun run = runQuillane({"tune", wav, "--gui", "--fast"}, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_FALSE(run.outLines().empty());
    EXPECT_NE(run.outLines().back().find("  E4 "), std::string::npos) << run.out;
}

TEST(QuillaneTuneWindow, PlaysThroughTheStageViewInAnOffscreenWindow) {
    TempFolder tmp;
    const std::string wav = tmp.file("sine-330Hz-0.6s-44100-mono.wav");
    writeSineWav(wav, 329.63, 0.6, 44100, 1);
    const ProgramRun run = runQuillane({"tune", wav, "--gui", "--fast", "--view", "stage", "--no-settings"},
                                       {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = run.outLines();
    ASSERT_GE(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines.front(), "A4 = 440.0 Hz, equal temperament, transposition 0");
    bool heard = false;
    for (const std::string& line : lines)
        heard = heard || line.find("  E4 ") != std::string::npos;
    EXPECT_TRUE(heard) << run.out;
}

// The window chosen by --view goes with the kept settings; a run that chooses none keeps what it found.
TEST(QuillaneTuneWindow, TheViewChosenIsKeptAndARunWithoutAChoiceLeavesIt) {
    TempFolder tmp;
    const std::string wav = tmp.file("sine-330Hz-0.3s-44100-mono.wav");
    writeSineWav(wav, 329.63, 0.3, 44100, 1);
    const EnvChanges env{{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_CONFIG_HOME", tmp.file("config")}};
    const auto keptView = [&](std::vector<std::string> extra) {
        std::vector<std::string> args{"tune", wav, "--gui", "--fast"};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProgramRun run = runQuillane(args, env);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::string kept = readText(tmp.file("config/quillane/settings.plist"));
        const std::size_t at = kept.find("<key>quillane-view</key>");
        if (at == std::string::npos) return std::string("none");
        const std::size_t open = kept.find("<string>", at) + 8;
        return kept.substr(open, kept.find("</string>", open) - open);
    };
    EXPECT_EQ(keptView({}), "none");
    EXPECT_EQ(keptView({"--view", "stage"}), "stage");
    EXPECT_EQ(keptView({}), "stage");
    EXPECT_EQ(keptView({"--view", "editor"}), "editor");
}

// The terminal readout of a note between two silences: "listening..." before it and never a made-up A4,
// the note while it sounds, "no signal" with the last note within 0.6 s of media time after it ends.
TEST(QuillaneTuneReadout, SaysListeningThenTheNoteThenNoSignal) {
    TempFolder tmp;
    const std::string wav = tmp.file("silence-E4-silence-44100-mono.wav");
    constexpr int kRate = 44100;
    constexpr double kStart = 0.5, kEnd = 1.5, kLength = 2.5;
    std::vector<float> samples(static_cast<std::size_t>(kLength * kRate), 0.0f);
    for (std::size_t i = static_cast<std::size_t>(kStart * kRate); i < static_cast<std::size_t>(kEnd * kRate);
         ++i)
        samples[i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 329.63 * double(i) / kRate));
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(wav.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(f);

    const ProgramRun run = runQuillane({"tune", "--fast", wav, "--no-settings"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // "   0.000 s  listening…", "   0.545 s  E4 ...", "   1.963 s  no signal (E4)".
    double firstNote = -1, noSignal = -1;
    bool listeningFirst = false, madeUp = false;
    for (const std::string& line : run.outLines()) {
        double time = 0;
        char unit = 0;
        if (std::sscanf(line.c_str(), "%lf %c", &time, &unit) != 2 || unit != 's') continue;
        const std::string rest = line.substr(line.find(" s  ") + 4);
        if (firstNote < 0 && rest == "listening\u2026") listeningFirst = true;
        if (firstNote < 0 && rest.rfind("A4 ", 0) == 0) madeUp = true;
        if (firstNote < 0 && rest.rfind("E4 ", 0) == 0) firstNote = time;
        if (firstNote >= 0 && noSignal < 0 && rest == "no signal (E4)") noSignal = time;
    }
    EXPECT_TRUE(listeningFirst) << run.out;
    EXPECT_FALSE(madeUp) << run.out;
    EXPECT_GE(firstNote, kStart) << run.out;
    ASSERT_GT(noSignal, 0) << run.out;
    EXPECT_GE(noSignal - kEnd, 0.4) << run.out;
    EXPECT_LE(noSignal - kEnd, 0.6) << run.out;
}

// ---- every ending of tune puts the run away alike
// ----------------------------------------------------------

enum class Ending { Signal, ClosedPipe, DisplayGone };

struct EndingCase {
    const char* label;
    Ending ending;
    int signal;   // Signal: the one sent
    int status;   // the exit status, or -1 for an end by SIGPIPE
    bool saysWhy; // one line on stderr, else none
};
void PrintTo(const EndingCase& c, std::ostream* os) {
    *os << c.label;
}

class QuillaneTuneEnding : public testing::TestWithParam<EndingCase> {};

// However the run ends, the preset asked for and the kept settings are written, and the folder of a --scala
// run's temperament is gone from $TMPDIR.
TEST_P(QuillaneTuneEnding, SavesThePresetAndTheSettingsAndLeavesNoTemporaryFolder) {
    const EndingCase& c = GetParam();
    if (c.ending == Ending::DisplayGone && !VirtualDisplay::installed())
        FAIL() << "Xvfb or xwininfo is not installed (scripts/deps installs them: xvfb, x11-utils)";
    TempFolder tmp;
    const std::string config = tmp.file("config"), temporary = tmp.file("tmp"), preset = tmp.file("p.plist");
    std::filesystem::create_directories(temporary);
    const std::string scala =
        std::string(QUILLANE_SOURCE_DIR) + "/tests/host/scala/fixtures/just-5-limit.scl";

    const auto end = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "tune"); // the demo, in real time
        args.insert(args.end(), {"--save-preset", preset});
        std::filesystem::remove(preset);
        if (c.ending == Ending::ClosedPipe) {
            const ProgramRun run = runQuillane(args, {{"XDG_CONFIG_HOME", config}, {"TMPDIR", temporary}}, 60,
                                               ChildSetup{{}, true, -1, {}});
            EXPECT_EQ(run.signal, SIGPIPE) << "exit " << run.exitCode << ": " << run.err;
            EXPECT_EQ(run.err, "");
            return;
        }
        std::vector<std::string> env{"XDG_CONFIG_HOME=" + config, "TMPDIR=" + temporary,
                                     "QT_QPA_PLATFORM=offscreen"};
        VirtualDisplay display;
        if (c.ending == Ending::DisplayGone) {
            ASSERT_TRUE(display.start()) << display.state();
            env = {"XDG_CONFIG_HOME=" + config, "TMPDIR=" + temporary, "QT_QPA_PLATFORM=xcb",
                   "DISPLAY=" + display.name()};
            args.push_back("--gui");
        }
        args.insert(args.begin(), programPath());
        ChildProcess quillane(ChildProcess::Config::Inherited);
        ASSERT_TRUE(quillane.spawn(args, env));
        ASSERT_TRUE(quillane.waitForOutput(" s  ", std::chrono::seconds(20))) << quillane.err();
        if (c.ending == Ending::Signal)
            quillane.signal(c.signal);
        else
            display.stop();
        EXPECT_EQ(quillane.waitFor(std::chrono::seconds(15)), c.status) << quillane.err();
        const std::string err = quillane.err();
        if (c.saysWhy) {
            EXPECT_EQ(err.rfind("quillane: the window system has gone away: ", 0), 0u) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        } else {
            EXPECT_EQ(err, "");
        }
    };

    end({"--scala", scala});
    EXPECT_TRUE(std::filesystem::exists(preset));
    for (const auto& entry : std::filesystem::directory_iterator(temporary))
        EXPECT_FALSE(entry.path().filename().string().starts_with("quillane-scala-")) << entry.path();
    end({"--ref", "445"});
    EXPECT_TRUE(std::filesystem::exists(preset));
    EXPECT_NE(readText(config + "/quillane/settings.plist").find("<key>data</key>"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Endings, QuillaneTuneEnding,
                         testing::Values(EndingCase{"Terminated", Ending::Signal, SIGTERM, 128 + SIGTERM,
                                                    false},
                                         EndingCase{"HungUp", Ending::Signal, SIGHUP, 128 + SIGHUP, false},
                                         EndingCase{"OutputCutByHead", Ending::ClosedPipe, 0, -1, false},
                                         EndingCase{"DisplayGone", Ending::DisplayGone, 0, 1, true}),
                         [](const auto& p) { return std::string(p.param.label); });

// ---- snapshot: the picture's LEDs are the view's images where the view says they are ---------------------

struct Rgb {
    int r, g, b;
};
Rgb pixel(const QImage& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    return {qRed(p), qGreen(p), qBlue(p)};
}

struct SnapshotCase {
    const char* label;
    double at;
    const char* centre; // the colour of mNatural
    int litLevelLeds;   // how many level LEDs are not gray
    // The user's data folder holds a damaged layout and damaged LED images under the view's resource names:
    // only the temperaments may come from there, so the view's own are drawn, and nothing is said of them.
    bool spoiltUserFolder = false;
};
void PrintTo(const SnapshotCase& c, std::ostream* os) {
    *os << c.label;
}

class QuillaneSnapshot : public testing::TestWithParam<SnapshotCase> {};

TEST_P(QuillaneSnapshot, DrawsTheLedsTheViewShows) {
    const SnapshotCase& c = GetParam();
    TempFolder tmp;
    // 0.5 s of silence, 1 s of A4 at -6 dBFS, 2 s of silence.
    const std::string wav = tmp.file("silence-A4-silence-3.5s-44100.wav");
    {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(wav.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        for (int i = 0; i < 44100 * 7 / 2; ++i) {
            const bool on = i >= 22050 && i < 66150;
            const float x = on ? 0.5f * float(std::sin(2.0 * M_PI * 440.0 * i / 44100.0)) : 0.0f;
            sf_writef_float(f, &x, 1);
        }
        sf_close(f);
    }
    const std::string png = tmp.file("view.png");
    EnvChanges env;
    if (c.spoiltUserFolder) {
        const std::string data = tmp.file("data/quillane/");
        std::filesystem::create_directories(data);
        for (const auto& entry : std::filesystem::directory_iterator(viewResource("")))
            if (entry.path().extension() == ".tif")
                writeText(data + entry.path().filename().string(), "II*\0no");
        writeText(data + "QuillaneUI.ui", "<ui version=\"4.0\"><widget class=");
        env["XDG_DATA_HOME"] = tmp.file("data");
    }
    const ProgramRun run = runQuillane({"snapshot", wav, "--at", std::to_string(c.at), "-o", png}, env);
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    QImage picture(QString::fromStdString(png));
    ASSERT_FALSE(picture.isNull()) << "no PNG at " << png;
    const std::string& json = run.out;
    EXPECT_EQ(picture.width(), static_cast<int>(jsonNumber(json, "width").value_or(-1)));
    EXPECT_EQ(picture.height(), static_cast<int>(jsonNumber(json, "height").value_or(-1)));

    int lit = 0;
    std::string centre;
    std::size_t leds = 0;
    for (auto at = json.find("{\"name\":"); at != std::string::npos; at = json.find("{\"name\":", at + 1)) {
        const std::string led = json.substr(at, json.find('}', at) - at + 1);
        const std::string name = *jsonString(led, "name"), colour = *jsonString(led, "colour");
        const std::string image = jsonString(led, "image").value_or("");
        ++leds;
        if (name.starts_with("mLevel") && colour != "gray") ++lit;
        if (name == "mNatural") centre = colour;
        ASSERT_FALSE(image.empty()) << led;
        // The picture's pixel at the LED's centre is the centre pixel of the image the view gave it.
        const QImage expected(QString::fromStdString(viewResource(image + ".tif")));
        ASSERT_FALSE(expected.isNull()) << image;
        const int x = static_cast<int>(*jsonNumber(led, "x") + *jsonNumber(led, "width") / 2);
        const int y = static_cast<int>(*jsonNumber(led, "y") + *jsonNumber(led, "height") / 2);
        const Rgb got = pixel(picture, x, y);
        const Rgb want = pixel(expected, expected.width() / 2, expected.height() / 2);
        EXPECT_NEAR(got.r, want.r, 8) << name << " shows " << image;
        EXPECT_NEAR(got.g, want.g, 8) << name << " shows " << image;
        EXPECT_NEAR(got.b, want.b, 8) << name << " shows " << image;
    }
    EXPECT_EQ(leds, 19u) << json;
    EXPECT_EQ(centre, c.centre) << json;
    EXPECT_EQ(lit, c.litLevelLeds) << json;
}

// At -6 dBFS the level is 89: five green LEDs and the held one yellow. 0.2 s after the tone the centre LED
// goes gray while the hold stays; 1 s after it the hold drops to the silence's level and every LED is dark.
INSTANTIATE_TEST_SUITE_P(Moments, QuillaneSnapshot,
                         testing::Values(SnapshotCase{"WhileTheToneSounds", 1.2, "green", 6},
                                         SnapshotCase{"JustAfterTheTone", 1.9, "gray", 1},
                                         SnapshotCase{"LongAfterTheTone", 3.2, "gray", 0},
                                         SnapshotCase{"WithTheViewsFilesInTheUserFolder", 1.2, "green", 6,
                                                      true}),
                         [](const auto& p) { return std::string(p.param.label); });

// ---- analyze: several files, standard input, CSV, names ------------------------------------------------

// The lines of a log with the "file" field each line of a log of several files begins with taken out.
std::vector<std::string> withoutFileField(const std::vector<std::string>& lines,
                                          const std::string& fileJson) {
    std::vector<std::string> out;
    const std::string field = "{\"file\":" + fileJson + ",";
    for (const std::string& line : lines) {
        if (!line.starts_with(field)) return {"a line of another file: " + line};
        out.push_back("{" + line.substr(field.size()));
    }
    return out;
}

TEST(QuillaneAnalyzeFiles, SeveralAtOnceAreLoggedInTheOrderGivenEachAsAlone) {
    TempFolder tmp;
    std::vector<std::string> files;
    std::vector<ProgramRun> alone;
    // Lengths differ so that the files finish out of order on their threads.
    const double seconds[] = {3.0, 0.5, 2.0, 1.0};
    const double hertz[] = {110.0, 196.0, 329.63, 440.0};
    for (int i = 0; i < 4; ++i) {
        files.push_back(
            tmp.file("sine-" + std::to_string(int(hertz[i])) + "Hz-" + std::to_string(i) + ".wav"));
        writeSineWav(files.back(), hertz[i], seconds[i], 44100, 1);
        alone.push_back(runQuillane({"analyze", files.back(), "--ref", "442"}));
        ASSERT_EQ(alone.back().exitCode, 0) << alone.back().err;
    }
    std::vector<std::string> args = {"analyze", "-j", "3", "--ref", "442"};
    args.insert(args.end(), files.begin(), files.end());
    const ProgramRun together = runQuillane(args);
    ASSERT_EQ(together.exitCode, 0) << together.err;
    EXPECT_EQ(together.err, "");
    const std::vector<std::string> lines = together.outLines();
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        const std::vector<std::string> own = alone[i].outLines();
        ASSERT_LE(at + own.size(), lines.size());
        const std::vector<std::string> part(lines.begin() + long(at), lines.begin() + long(at + own.size()));
        EXPECT_EQ(withoutFileField(part, "\"" + files[i] + "\""), own) << files[i];
        at += own.size();
    }
    EXPECT_EQ(at, lines.size());
}

// Each log waits in a temporary file until its turn, and the files analysed ahead of the output stay few:
// a long list runs under a low limit of open files, even while the first file holds the output back (a
// named pipe whose writer waits, so that the other worker would run through the whole list meanwhile).
TEST(QuillaneAnalyzeFiles, ManyFilesRunUnderALowLimitOfOpenFiles) {
    TempFolder tmp;
    const std::string first = tmp.file("first.wav"), source = tmp.file("source.wav"),
                      other = tmp.file("short.wav");
    writeSineWav(source, 220.0, 1.0, 44100, 1);
    writeSineWav(other, 330.0, 0.1, 44100, 1); // one block
    ASSERT_EQ(mkfifo(first.c_str(), 0600), 0);
    std::thread writer([&] {
        const std::string bytes = readText(source);
        int fd = -1;
        for (int tries = 0; fd < 0 && tries < 3000; ++tries) {
            fd = open(first.c_str(), O_WRONLY | O_NONBLOCK); // ENXIO until the program opens it
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (fd < 0) return;
        fcntl(fd, F_SETFL, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += std::size_t(n);
        }
        close(fd);
    });
    std::vector<std::string> args = {"analyze", "-j", "2", first};
    constexpr std::size_t kOthers = 150;
    for (std::size_t i = 0; i < kOthers; ++i)
        args.push_back(other);
    ChildSetup setup;
    setup.openFilesLimit = 64;
    const ProgramRun run = runQuillane(args, {}, 120, setup);
    writer.join();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.outLines().size(), std::size_t(44100 / 2405) + kOthers);
}

TEST(QuillaneAnalyzeFiles, AFailingFileIsReportedInItsPlaceAndTheOthersAreLogged) {
    TempFolder tmp;
    const std::string a = tmp.file("a.wav"), b = tmp.file("b.wav");
    writeSineWav(a, 220.0, 0.5, 44100, 1);
    writeSineWav(b, 330.0, 0.5, 44100, 1);
    const ProgramRun run = runQuillane({"analyze", a, tmp.file("missing.wav"), b});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errLines(),
              std::vector<std::string>{"quillane: " + tmp.file("missing.wav") + ": no such file"});
    const std::vector<std::string> lines = run.outLines();
    ASSERT_EQ(lines.size(), 18u); // 9 blocks of each good file
    EXPECT_TRUE(lines.front().starts_with("{\"file\":\"" + a + "\"")) << lines.front();
    EXPECT_TRUE(lines.back().starts_with("{\"file\":\"" + b + "\"")) << lines.back();
}

// A limit on the user's processes leaves the pool no thread to make beside the calling one: every file is
// still analysed, in order, as with threads to spare. Root is not held to the limit: such a run tests as
// nobody.
TEST(QuillaneAnalyzeFiles, ARunThatCanMakeNoThreadAnalysesEveryFile) {
    TempFolder tmp;
    const int user = userHeldToLimits();
    if (user >= 0) {
        ASSERT_EQ(::chown(tmp.file("").c_str(), uid_t(user), gid_t(-1)), 0);
    }
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i) {
        files.push_back(tmp.file("tone-" + std::to_string(i) + ".wav"));
        writeSineWav(files.back(), 220.0 * (i + 1), 0.5, 44100, 1);
    }
    std::vector<std::string> one = {"analyze", "-j", "1"}, four = {"analyze", "-j", "4"};
    one.insert(one.end(), files.begin(), files.end());
    four.insert(four.end(), files.begin(), files.end());
    const ProgramRun expected = runQuillane(one);
    ASSERT_EQ(expected.exitCode, 0) << expected.err;
    ChildSetup limited;
    limited.user = user;
    limited.processLimit = 1;
    // The leak checker of a sanitizer build needs a thread of its own at the end, which the limit refuses.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const EnvChanges noLeakCheck = {{"ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") +
                                                         (sanitizer ? ":" : "") + "detect_leaks=0"}};
    const ProgramRun run = runQuillane(four, noLeakCheck, 120, limited);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, expected.out);
}

TEST(QuillaneAnalyzeFiles, StandardInputIsReadAsAFileAndAsAStream) {
    TempFolder tmp;
    const std::string wav = tmp.file("sine-261.63Hz-1s-44100-stereo.wav");
    writeSineWav(wav, 261.63, 1.0, 44100, 2);
    const ProgramRun byName = runQuillane({"analyze", wav});
    ASSERT_EQ(byName.exitCode, 0) << byName.err;
    const ProgramRun redirected = runQuillane({"analyze", "-"}, {}, 120, ChildSetup{{}, false, -1, wav});
    EXPECT_EQ(redirected.exitCode, 0) << redirected.err;
    EXPECT_EQ(redirected.out, byName.out);
    // Through a pipe libsndfile cannot seek.
    const ProgramRun piped =
        runProgram("/bin/sh", {"-c", "cat \"$0\" | \"$1\" analyze -", wav, programPath()});
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out, byName.out);
}

// CSV carries what JSON carries: the same values in the columns of the header.
TEST(QuillaneAnalyzeFiles, CsvHoldsTheJsonFieldsUnderItsHeader) {
    TempFolder tmp;
    const std::string wav = tmp.file("sine-440Hz-1s-44100-mono.wav");
    writeSineWav(wav, 440.0, 1.0, 44100, 1);
    const ProgramRun json = runQuillane({"analyze", wav, "--transpose", "2"});
    const ProgramRun csv = runQuillane({"analyze", wav, "--transpose", "2", "--format", "csv"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    const std::vector<std::string> rows = csv.outLines(), objects = json.outLines();
    ASSERT_EQ(rows.size(), objects.size() + 1);
    auto split = [](const std::string& row) {
        std::vector<std::string> cells(1);
        for (char c : row) {
            if (c == ',')
                cells.emplace_back();
            else
                cells.back().push_back(c);
        }
        return cells;
    };
    const std::vector<std::string> header = split(rows[0]);
    EXPECT_EQ(rows[0],
              "block,time,level,pitch,accepted,note,accidental,octave,actual,ideal,diff,cents,deviation,"
              "midi,locked");
    int refreshed = 0;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const std::vector<std::string> cells = split(rows[i + 1]);
        ASSERT_EQ(cells.size(), header.size()) << rows[i + 1];
        for (std::size_t k = 0; k < header.size(); ++k) {
            const std::string& key = header[k];
            if (auto text = jsonString(objects[i], key)) {
                EXPECT_EQ(cells[k], *text) << key << " of " << objects[i];
                refreshed += key == "note";
            } else if (objects[i].find("\"" + key + "\":null") != std::string::npos) {
                EXPECT_EQ(cells[k], "") << key << " of " << objects[i];
            } else if (key == "locked") {
                EXPECT_NE(objects[i].find("\"locked\":" + cells[k]), std::string::npos) << objects[i];
            } else if (auto number = jsonNumber(objects[i], key)) {
                EXPECT_EQ(std::strtod(cells[k].c_str(), nullptr), *number) << key << " of " << objects[i];
            } else {
                EXPECT_EQ(cells[k], "") << key << " of " << objects[i]; // a readout field not refreshed
            }
        }
    }
    EXPECT_GT(refreshed, 0);
}

// A file name is bytes: quotes, backslashes and bytes that are no UTF-8 all work, and JSON stays valid UTF-8.
TEST(QuillaneAnalyzeFiles, NamesAreEscapedInTheLog) {
    TempFolder tmp;
    const std::string odd = tmp.file("say \"A\" \\ take \xFF\x01.wav");
    const std::string plain = tmp.file("plain.wav");
    writeSineWav(odd, 440.0, 0.5, 44100, 1);
    writeSineWav(plain, 440.0, 0.5, 44100, 1);
    const ProgramRun run = runQuillane({"analyze", odd, plain});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string escaped =
        "{\"file\":\"" + tmp.file("") + "say \\\"A\\\" \\\\ take \xEF\xBF\xBD\\u0001.wav\",";
    EXPECT_TRUE(run.out.starts_with(escaped)) << run.out.substr(0, 200);
    const ProgramRun csv = runQuillane({"analyze", odd, plain, "--format", "csv"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_NE(csv.out.find("\n\"" + tmp.file("") + "say \"\"A\"\" \\ take \xFF\x01.wav\",0,"),
              std::string::npos)
        << csv.out.substr(0, 300);
}

// ---- analyze: damaged audio and failing output -------------------------------------------------------

struct DamageCase {
    const char* label;
    std::vector<std::string> command; // "{file}" is the damaged file
    bool cut;                         // cut in half, else 2000 bytes overwritten in the middle
    const char* extension = "flac";   // and the format, libsndfile's
    int format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
};
void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.label;
}

class QuillaneDamagedAudio : public testing::TestWithParam<DamageCase> {};

// A short read is no end of the file: what came before the fault is logged, then one line says where it
// broke off, and the exit fails.
TEST_P(QuillaneDamagedAudio, EndsWithTheReadErrorAfterWhatWasAnalysed) {
    const DamageCase& c = GetParam();
    TempFolder tmp;
    const std::string flac = tmp.file(std::string("sine-220Hz-10s-44100.") + c.extension);
    writeSineWav(flac, 220.0, 10.0, 44100, 1, 0.5, c.format);
    std::string bytes = readText(flac);
    ASSERT_GT(bytes.size(), 10000u);
    if (c.cut)
        bytes.resize(bytes.size() / 2);
    else
        bytes.replace(bytes.size() / 2, 2000, 2000, '\0');
    writeText(flac, bytes);
    std::vector<std::string> args;
    for (const std::string& a : c.command)
        args.push_back(a == "{file}" ? flac : a);
    const ProgramRun run = runQuillane(args);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    ASSERT_EQ(run.errLines().size(), 1u) << run.err;
    const std::string prefix = "quillane: " + flac + ": read error at ";
    ASSERT_TRUE(run.err.starts_with(prefix)) << run.err;
    const double at = std::atof(run.err.c_str() + prefix.size());
    EXPECT_GT(at, 1.0) << run.err;
    EXPECT_LT(at, 10.0) << run.err;
    if (args[0] == "analyze") {
        ASSERT_FALSE(run.outLines().empty());
        EXPECT_NEAR(*jsonNumber(run.outLines().back(), "time"), at, 0.2) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Damage, QuillaneDamagedAudio,
    testing::Values(
        DamageCase{"AnalyzeCutInHalf", {"analyze", "{file}"}, true},
        DamageCase{"AnalyzeOverwritten", {"analyze", "{file}"}, false},
        DamageCase{"TuneCutInHalf", {"tune", "{file}", "--fast"}, true},
        // Read by path libsndfile takes these for shorter whole files:
        // their headers tell the length they promised.
        DamageCase{"WavCutInHalf", {"analyze", "{file}"}, true, "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        DamageCase{
            "WavCutInHalfForReport", {"report", "{file}"}, true, "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        DamageCase{"Rf64CutInHalf", {"analyze", "{file}"}, true, "rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24},
        DamageCase{"Wave64CutInHalf", {"analyze", "{file}"}, true, "w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT},
        DamageCase{"AiffCutInHalf", {"analyze", "{file}"}, true, "aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        DamageCase{"AuCutInHalf", {"analyze", "{file}"}, true, "au", SF_FORMAT_AU | SF_FORMAT_PCM_16},
        DamageCase{"OggCutInHalf", {"analyze", "{file}"}, true, "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        DamageCase{
            "OggCutInHalfForReport", {"report", "{file}"}, true, "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS}),
    [](const auto& p) { return std::string(p.param.label); });

// The headers that tell a cut file tell a whole one too: each container, whole, is analysed to its end.
TEST(QuillaneDamagedAudio, WholeFilesOfEachContainerAreNoReadError) {
    TempFolder tmp;
    const std::pair<const char*, int> formats[] = {
        {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},   {"rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24},
        {"w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT},    {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        {"au", SF_FORMAT_AU | SF_FORMAT_PCM_16},     {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16},   {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"wavx", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16}};
    for (const auto& [extension, format] : formats) {
        const std::string file = tmp.file(std::string("sine-1s.") + extension);
        writeSineWav(file, 220.0, 1.0, 44100, 1, 0.5, format);
        const ProgramRun run = runQuillane({"analyze", file});
        EXPECT_EQ(run.exitCode, 0) << extension << ": " << run.err;
        EXPECT_EQ(run.outLines().size(), std::size_t(44100 / 2405)) << extension;
    }
}

// A file-size limit that cuts the log is a failed write like any other, never an exit 0.
TEST(QuillaneAnalyzeOutput, ALogCutByAFileSizeLimitIsAnError) {
    TempFolder tmp;
    const std::string wav = tmp.file("sine-440Hz-10s-8000-mono.wav");
    writeSineWav(wav, 440.0, 10.0, 8000, 1);
    const std::string log = tmp.file("log.jsonl");
    const ProgramRun run = runQuillane({"analyze", wav}, {}, 120, ChildSetup{log, false, 3000, {}});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "quillane: standard output cannot be written (File too large)\n");
    EXPECT_EQ(readText(log).size(), 3000u);
}

// ---- bad input: one line on standard error and a failing exit, never a crash ----------------------------

struct BadInputCase {
    const char* label;
    // "{wav}" (a short tone), "{tmp}/name", "{unit-without-view}", "{huge-preset}" (over 1 MiB),
    // "{long-path}" (longer than the system allows), "{grown-name-preset}" (a small file whose name an entity
    // grows to 900000 characters) and "{preset ID VALUE}" (a preset of this unit with
    // parameter ID at VALUE) stand for files the test makes; "{tmp}/same-as-tone.wav" is the tone under a
    // second name.
    std::vector<std::string> args;
    const char* error; // a part of the one line
    int exitCode = 1;  // 2: a command line the program cannot use
    EnvChanges env = {};
};

// The class info this unit saves, its parameters at their defaults but one: its data holds the global
// scope's element 0 with the four parameters as (id, value) pairs, 32-bit big-endian.
std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// A preset of this unit at its defaults whose name is `part` written `times` times, after the prologue.
std::string presetNamed(const std::string& part, int times, const std::string& prologue = {});

std::string presetWith(std::uint32_t changed, float value) {
    const float values[4] = {440.0f, 0.0f, 0.0f, 0.0f};
    QByteArray blob;
    auto put = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            blob.append(char((v >> shift) & 0xFF));
    };
    put(0); // global scope
    put(0); // element 0
    put(4);
    for (std::uint32_t id = 0; id < 4; ++id) {
        const float v = id == changed ? value : values[id];
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        put(id);
        put(bits);
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>data</key><data>" +
           blob.toBase64().toStdString() +
           "</data><key>manufacturer</key><integer>1366060645</integer><key>name</key><string>Odd</string>"
           "<key>subtype</key><integer>1953853042</integer><key>type</key><integer>1635083896</integer>"
           "<key>version</key><integer>0</integer></dict></plist>\n";
}
std::string presetNamed(const std::string& part, int times, const std::string& prologue) {
    std::string preset = presetWith(0, 440.0f);
    preset.replace(preset.find("<string>Odd</string>"), 20, "<string>" + repeated(part, times) + "</string>");
    preset.insert(preset.find("<plist"), prologue);
    return preset;
}
// What the program writes of a preset it has read, it reads again.
TEST(QuillanePreset, TheLongestNameComesBackFromTheFileItIsSavedTo) {
    TempFolder tmp;
    const std::string wav = tmp.file("sine-440Hz-0.5s-44100-mono.wav");
    writeSineWav(wav, 440.0, 0.5, 44100, 1);
    // The longest name a preset may hold, of the character that grows most when written.
    const std::string longest = tmp.file("longest.aupreset"), saved = tmp.file("saved.aupreset");
    writeText(longest, presetNamed("&amp;", 4096));
    const ProgramRun first = runQuillane({"analyze", wav, "--preset", longest, "--save-preset", saved});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(readText(saved).find("<string>" + repeated("&amp;", 4096) + "</string>"), std::string::npos);
    const ProgramRun again = runQuillane({"analyze", wav, "--preset", saved, "--save-preset", saved});
    EXPECT_EQ(again.exitCode, 0) << again.err;
}

void PrintTo(const BadInputCase& c, std::ostream* os) {
    *os << c.label;
}

class QuillaneBadInput : public testing::TestWithParam<BadInputCase> {};

TEST_P(QuillaneBadInput, IsOneClearLineAndAFailingExit) {
    const BadInputCase& c = GetParam();
    TempFolder tmp;
    const std::string wav = tmp.file("sine-440Hz-0.5s-44100-mono.wav");
    writeSineWav(wav, 440.0, 0.5, 44100, 1);
    writeText(tmp.file("notes.txt"), "not a sound, not a preset\n");
    writeText(tmp.file("array.plist"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array/></plist>\n");
    writeText(tmp.file("other-unit.aupreset"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>version</key><integer>0</integer><key>type</key><integer>1635083896</integer>"
              "<key>subtype</key><integer>1</integer><key>manufacturer</key><integer>2</integer>"
              "</dict></plist>\n");
    {
        // A WAV header that claims no channels.
        std::string header = "RIFF____WAVEfmt ";
        const unsigned char fmt[] = {16, 0, 0, 0, 1, 0, 0, 0, 0x44, 0xAC, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0};
        header.append(reinterpret_cast<const char*>(fmt), sizeof fmt);
        header += "data";
        header.append("\0\0\0\0", 4);
        writeText(tmp.file("no-channels.wav"), header);
    }
    std::filesystem::create_hard_link(wav, tmp.file("same-as-tone.wav"));
    writeWavHeader(tmp.file("empty.wav"), 44100, 1, 0);
    writeWavHeader(tmp.file("rate-1Hz.wav"), 1, 1, 100);
    writeWavHeader(tmp.file("rate-2147483647Hz.wav"), 2147483647u, 1, 100);
    // Copies of the built unit bundle, each spoilt in one way.
    const auto spoiltUnit = [&](const std::string& name,
                                const std::function<void(const std::string&)>& spoil) {
        const std::string copy = tmp.file(name + ".component");
        std::filesystem::copy(std::string(QUILLANE_BUNDLE_DIR) + "/QuillaneAU.component", copy,
                              std::filesystem::copy_options::recursive);
        spoil(copy);
        return copy;
    };
    // An interrupted copy: the first 40000 bytes of a library whose headers promise far more.
    const auto cutShort = [](const std::string& library) {
        ASSERT_GT(std::filesystem::file_size(library), 40000u);
        std::filesystem::resize_file(library, 40000);
    };
    const std::map<std::string, std::function<void(const std::string&)>> spoilers = {
        {"{unit-without-view}",
         [](const std::string& b) {
             std::filesystem::remove_all(b + "/Contents/Resources/QuillaneCocoaUI.bundle");
         }},
        {"{unit-library-truncated}",
         [&](const std::string& b) { cutShort(b + "/Contents/x86_64-linux/QuillaneAU.so"); }},
        {"{view-library-truncated}",
         [&](const std::string& b) {
             cutShort(b +
                      "/Contents/Resources/QuillaneCocoaUI.bundle/Contents/x86_64-linux/QuillaneCocoaUI.so");
         }},
        {"{unit-information-folder}",
         [](const std::string& b) {
             std::filesystem::remove(b + "/Contents/Info.plist");
             std::filesystem::create_directory(b + "/Contents/Info.plist");
         }},
    };
    std::vector<std::string> args;
    for (std::string a : c.args) {
        if (auto spoiler = spoilers.find(a); spoiler != spoilers.end())
            a = spoiltUnit(a.substr(1, a.size() - 2), spoiler->second);
        if (a.starts_with("{preset ")) {
            std::istringstream spec(a.substr(8));
            std::uint32_t id = 0;
            std::string value;
            spec >> id >> value;
            a = tmp.file("odd.aupreset");
            writeText(a, presetWith(id, std::strtof(value.c_str(), nullptr)));
        }
        if (a == "{huge-preset}") {
            a = tmp.file("huge.aupreset");
            writeText(a, presetWith(0, 440.0f) + std::string(1 << 20, ' '));
        }
        if (a == "{grown-name-preset}") {
            a = tmp.file("grown.aupreset");
            writeText(a, presetNamed("&a;", 900,
                                     "<!DOCTYPE plist [<!ENTITY a \"" + repeated("&amp;", 1000) + "\">]>\n"));
        }
        if (a == "{long-path}") a = tmp.file(std::string(300, 'n') + ".wav");
        if (a == "{wav}") a = wav;
        if (a.starts_with("{tmp}/")) a = tmp.file(a.substr(6));
        args.push_back(a);
    }
    EnvChanges env = {
        {"QT_QPA_PLATFORM", std::nullopt}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
    for (const auto& [name, value] : c.env)
        env[name] = value;
    const ProgramRun run = runQuillane(args, env);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, c.exitCode) << "stderr: " << run.err; // -1 would be a signal
    ASSERT_EQ(run.errLines().size(), 1u) << run.err;
    EXPECT_TRUE(run.err.starts_with("quillane: ")) << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, QuillaneBadInput,
    testing::Values(
        BadInputCase{"MissingFile", {"analyze", "{tmp}/nothing.wav"}, "nothing.wav: no such file"},
        BadInputCase{"Folder", {"analyze", "{tmp}/"}, "is a folder, not a sound file"},
        BadInputCase{"NotASoundFile", {"analyze", "{tmp}/notes.txt"}, "not a sound file libsndfile can read"},
        BadInputCase{"NoChannels", {"analyze", "{tmp}/no-channels.wav"}, "Channel count is zero"},
        BadInputCase{"NoFileForAnalyze", {"analyze"}, "analyze needs a FILE", 2},
        BadInputCase{
            "MissingPreset", {"analyze", "{wav}", "--preset", "{tmp}/none.aupreset"}, "no such file"},
        BadInputCase{"PresetNotAPropertyList",
                     {"analyze", "{wav}", "--preset", "{tmp}/notes.txt"},
                     "not a preset (not a property list"},
        BadInputCase{"PresetNotADictionary",
                     {"analyze", "{wav}", "--preset", "{tmp}/array.plist"},
                     "not a preset (a property list, but no dictionary)"},
        BadInputCase{"PresetOfAnotherUnit",
                     {"analyze", "{wav}", "--preset", "{tmp}/other-unit.aupreset"},
                     "not a preset of this unit"},
        BadInputCase{"ReferenceTooLow", {"analyze", "{wav}", "--ref", "300"}, "349 to 499.9 Hz", 2},
        BadInputCase{"ReferenceTooHigh", {"tune", "--ref", "499.95"}, "--ref 499.95: out of range", 2},
        BadInputCase{"ReferenceNotANumber", {"analyze", "{wav}", "--ref", "A"}, "--ref A: not a number", 2},
        BadInputCase{"TuningTooHigh", {"analyze", "{wav}", "--tuning", "32"}, "the tuning is 0 to 31", 2},
        BadInputCase{
            "TuningUnknownName", {"analyze", "{wav}", "--tuning", "Nonesuch"}, "no such temperament", 2},
        BadInputCase{"TonicTooHigh", {"analyze", "{wav}", "--tonic", "12"}, "the tonic is 0 to 11", 2},
        BadInputCase{"TonicNotANote", {"analyze", "{wav}", "--tonic", "H"}, "the tonic is 0 to 11", 2},
        BadInputCase{"TransposeTooFar", {"analyze", "{wav}", "--transpose", "12"}, "-11 to 11 semitones", 2},
        BadInputCase{
            "FramesPerCallZero", {"analyze", "{wav}", "--frames-per-call", "0"}, "1 to 8192 frames", 2},
        BadInputCase{
            "SnapshotPastTheEnd", {"snapshot", "{wav}", "--at", "3", "-o", "{tmp}/v.png"}, "past the end"},
        // Output places are checked before any work, and say why they cannot be written; an input is never
        // written over, under any of its names.
        BadInputCase{"SnapshotIntoMissingFolder",
                     {"snapshot", "{wav}", "--at", "0.2", "-o", "{tmp}/none/v.png"},
                     "none/v.png: cannot be written (the folder "},
        BadInputCase{"SnapshotOutputCheckedBeforeTheInput",
                     {"snapshot", "{tmp}/notes.txt", "--at", "0.2", "-o", "{tmp}/none/v.png"},
                     "No such file or directory)"},
        BadInputCase{"SnapshotOutputIsAFolder",
                     {"snapshot", "{wav}", "--at", "0.2", "-o", "{tmp}/"},
                     "cannot be written (it is a folder)"},
        BadInputCase{"PresetUnwritable",
                     {"analyze", "{wav}", "--save-preset", "{tmp}/none/p.aupreset"},
                     "p.aupreset: cannot be written (the folder"},
        BadInputCase{"SnapshotOverItsInput",
                     {"snapshot", "{wav}", "--at", "0.2", "-o", "{wav}"},
                     "is the audio file being read",
                     2},
        BadInputCase{"SavePresetOverTheInputUnderAnotherName",
                     {"analyze", "{wav}", "--save-preset", "{tmp}/same-as-tone.wav"},
                     "is the audio file being read",
                     2},
        // Empty names and paths the system cannot hold are errors, never the demo or nothing at all.
        BadInputCase{"AnalyzeEmptyName", {"analyze", ""}, "analyze: FILE: the file name is empty", 2},
        BadInputCase{"SnapshotEmptyName",
                     {"snapshot", "", "--at", "1", "-o", "{tmp}/x.png"},
                     "snapshot: FILE: the file name is empty",
                     2},
        BadInputCase{
            "EmptyPresetName", {"analyze", "{wav}", "--preset", ""}, "--preset: the file name is empty", 2},
        BadInputCase{
            "EmptySavePresetName", {"tune", "--save-preset="}, "--save-preset: the file name is empty", 2},
        BadInputCase{"EmptyOutputName",
                     {"snapshot", "{wav}", "--at", "0.2", "-o", ""},
                     "-o: the file name is empty",
                     2},
        BadInputCase{
            "EmptyUnitName", {"analyze", "{wav}", "--unit", ""}, "--unit: the file name is empty", 2},
        BadInputCase{"InfoEmptyUnitName", {"info", "--unit", ""}, "--unit: the file name is empty", 2},
        BadInputCase{
            "PathTooLong", {"analyze", "{long-path}"}, "the path is longer than the system allows", 2},
        BadInputCase{"PresetPathTooLong",
                     {"analyze", "{wav}", "--preset", "{long-path}"},
                     "the path is longer than the system allows (File name too long)",
                     2},
        // Numbers outside their type are out of range, never a wrapped or zeroed value.
        BadInputCase{"TuningBeyondAnyInteger",
                     {"analyze", "{wav}", "--tuning", "-99999999999999999999"},
                     "--tuning -99999999999999999999: out of range",
                     2},
        BadInputCase{"TransposeBeyondAnyInteger",
                     {"analyze", "{wav}", "--transpose", "99999999999999999999"},
                     "out of range",
                     2},
        BadInputCase{"FramesPerCallBeyondAnyInteger",
                     {"analyze", "{wav}", "--frames-per-call", "18446744073709551617"},
                     "out of range",
                     2},
        BadInputCase{
            "SnapshotAtHuge", {"snapshot", "{wav}", "--at", "1e300", "-o", "{tmp}/v.png"}, "past the end"},
        BadInputCase{
            "SnapshotAtNegative", {"snapshot", "{wav}", "--at", "-1", "-o", "{tmp}/v.png"}, "not a time", 2},
        BadInputCase{"SnapshotAtNotANumber",
                     {"snapshot", "{wav}", "--at", "nan", "-o", "{tmp}/v.png"},
                     "not a time",
                     2},
        BadInputCase{
            "SnapshotAtInfinity", {"snapshot", "{wav}", "--at", "inf", "-o", "{tmp}/v.png"}, "not a time", 2},
        // A preset's values are checked against the parameters' ranges before any is applied.
        BadInputCase{"PresetReferenceZero",
                     {"analyze", "{wav}", "--preset", "{preset 0 0}"},
                     "odd.aupreset: Reference Pitch 0 is outside 349 to 499.9"},
        BadInputCase{"PresetReferenceNegative",
                     {"analyze", "{wav}", "--preset", "{preset 0 -5}"},
                     "Reference Pitch -5 is outside 349 to 499.9"},
        BadInputCase{"PresetReferenceInfinite",
                     {"analyze", "{wav}", "--preset", "{preset 0 inf}"},
                     "Reference Pitch inf is outside 349 to 499.9"},
        BadInputCase{"PresetReferenceHuge",
                     {"analyze", "{wav}", "--preset", "{preset 0 3e38}"},
                     "Reference Pitch 3e+38 is outside 349 to 499.9"},
        BadInputCase{"PresetReferenceNotANumber",
                     {"tune", "--fast", "--preset", "{preset 0 nan}"},
                     "Reference Pitch nan is outside 349 to 499.9"},
        BadInputCase{"PresetTranspositionHuge",
                     {"analyze", "{wav}", "--preset", "{preset 3 1e9}"},
                     "is outside -11 to 11"},
        // What the program would write of it could never be read again.
        BadInputCase{
            "PresetNameGrownByAnEntity",
            {"analyze", "{wav}", "--preset", "{grown-name-preset}", "--save-preset", "{tmp}/again.plist"},
            "not a preset (the string under the key \"name\" is 900000 characters long; a preset's "
            "strings hold at most 4096)"},
        BadInputCase{"PresetOverOneMebibyte",
                     {"analyze", "{wav}", "--preset", "{huge-preset}"},
                     "too large for a preset"},
        BadInputCase{"SnapshotWithoutOutput", {"snapshot", "{wav}", "--at", "0.2"}, "needs -o FILE.png", 2},
        BadInputCase{"MissingBundle",
                     {"analyze", "{wav}", "--unit", "{tmp}/QuillaneAU.component"},
                     "AudioComponentRegisterBundle"},
        BadInputCase{"MissingViewBundle",
                     {"analyze", "{wav}", "--unit", "{unit-without-view}"},
                     "the unit names no editor view"},
        // Damaged bundles: a library cut short is refused before the loader maps it.
        BadInputCase{"UnitLibraryTruncated",
                     {"analyze", "{wav}", "--unit", "{unit-library-truncated}"},
                     "QuillaneAU.so: the plug-in library is damaged (truncated)"},
        BadInputCase{"UnitLibraryTruncatedForInfo",
                     {"info", "--unit", "{unit-library-truncated}"},
                     "QuillaneAU.so: the plug-in library is damaged (truncated)"},
        // (analyze needs no view and loads no view library; snapshot shows the view.)
        BadInputCase{
            "ViewLibraryTruncated",
            {"snapshot", "{wav}", "--at", "0.2", "-o", "{tmp}/v.png", "--unit", "{view-library-truncated}"},
            "QuillaneCocoaUI.so: the plug-in library is damaged (truncated)"},
        BadInputCase{"UnitInformationIsAFolder",
                     {"info", "--unit", "{unit-information-folder}"},
                     "Info.plist: is a folder, not a file"},
        // A window needs a display; everything else runs off screen whatever the environment names.
        BadInputCase{"WindowWithoutDisplay", {"tune", "{wav}", "--gui"}, "--gui needs a display"},
        BadInputCase{"ViewWithoutWindow",
                     {"tune", "{wav}", "--view", "stage"},
                     "--view stage shows a window: give --gui too",
                     2},
        BadInputCase{
            "NoSuchView", {"live", "--gui", "--view", "big"}, "--view big: not a view (stage or editor)", 2},
        BadInputCase{"WindowOnWaylandWithoutOne",
                     {"tune", "{wav}", "--gui"},
                     "--gui needs a display",
                     1,
                     {{"QT_QPA_PLATFORM", "wayland"}}},
        BadInputCase{"WindowOnAPlatformQtLacks",
                     {"tune", "{wav}", "--gui"},
                     "the window system cannot be used",
                     1,
                     {{"QT_QPA_PLATFORM", "nosuchplatform"}}},
        BadInputCase{"InfoUnitWithoutValue", {"info", "--unit"}, "missing value for --unit", 2},
        BadInputCase{"InfoUnknownOption", {"info", "--loud"}, "info: unknown option \"--loud\"", 2},
        BadInputCase{"UnknownOption", {"analyze", "{wav}", "--loud"}, "unknown option \"--loud\"", 2},
        // What the unit cannot analyse says why, instead of an empty log.
        BadInputCase{"NoAudio", {"analyze", "{tmp}/empty.wav"}, "empty.wav: the file holds no audio", 1},
        BadInputCase{"RateWithoutBlocks",
                     {"analyze", "{tmp}/rate-1Hz.wav"},
                     "rate-1Hz.wav: no analysis blocks at 1 Hz: the tuner needs at least 18.4 Hz",
                     1},
        BadInputCase{"RateBeyondAnyInterface",
                     {"analyze", "{tmp}/rate-2147483647Hz.wav"},
                     "a sample rate of 2147483647 Hz is more than the tuner takes (768000 Hz at most)",
                     1},
        BadInputCase{"StandardInputNotSound", {"analyze", "-"}, "standard input: not a sound file", 1},
        BadInputCase{
            "StandardInputTwice", {"analyze", "-", "-"}, "standard input (-) can be read only once", 2},
        BadInputCase{
            "FormatUnknown", {"analyze", "{wav}", "--format", "xml"}, "--format xml: not a format", 2},
        BadInputCase{"JobsNone", {"analyze", "{wav}", "-j", "0"}, "-j 0: out of range", 2},
        BadInputCase{"UnknownTuningForSeveralFiles",
                     {"analyze", "{wav}", "{tmp}/same-as-tone.wav", "--tuning", "Nonesuch"},
                     "no such temperament",
                     2}),
    [](const auto& p) { return std::string(p.param.label); });

TEST(QuillaneBadInputAsUser, AnUnreadableFileSaysSo) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempFolder tmp;
    const std::string wav = tmp.file("sine-440Hz-0.5s-44100-mono.wav");
    writeSineWav(wav, 440.0, 0.5, 44100, 1);
    chmod(wav.c_str(), 0);
    const ProgramRun run = runQuillane({"analyze", wav});
    EXPECT_GT(run.exitCode, 0);
    EXPECT_NE(run.err.find("cannot be read"), std::string::npos) << run.err;
}

} // namespace
