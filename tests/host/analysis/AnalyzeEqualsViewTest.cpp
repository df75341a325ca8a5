// SPDX-License-Identifier: MIT
// quillane analyze computes what the view shows: every recording of tests/data at several settings, once
// through the real editor view (off screen, the unit rendered on the host's render thread, every block handed
// to the view through the main run loop and read back from it by name, as tune --fast runs it) and once
// through the analyzer analyze runs, compared field by field and block by block. The view's run renders one
// block per processing call, so that its clock reads each block's end, the time analyze gives the core;
// analyze runs at its default call size, so the test also shows that its log does not depend on it.
// [test-thread]
#include "host/analysis/OfflineAnalyzer.h"
#include "host/cli/HostOptionTable.h"
#include "host/engine/RunStart.h"
#include "host/session/Editor.h"
#include "host/session/TunerHost.h"
#include "support/Recordings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace {

struct SettingsCase {
    const char* label;
    std::vector<std::string> settings;
};
void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.label;
}

// A 12-note Scala scale (quarter-comma meantone), for the case that takes a run's temperament from one.
std::string scalaScale() {
    struct Removed {
        std::string path = std::filesystem::temp_directory_path() /
                           ("quillane-equality-" + std::to_string(::getpid()) + "-meantone.scl");
        ~Removed() { std::filesystem::remove(path); }
    };
    static const Removed file;
    const std::string& path = file.path;
    std::ofstream(path) << "! meantone.scl\nQuarter-comma test scale\n12\n76.049\n193.157\n310.265\n386.314\n"
                           "503.422\n579.471\n696.578\n772.627\n889.735\n1006.843\n1082.892\n2/1\n";
    return path;
}

HostOptions optionsFor(const std::string& file, const std::vector<std::string>& settings) {
    std::vector<std::string> args = {file};
    for (const std::string& s : settings)
        args.push_back(s == "{scl}" ? scalaScale() : s);
    HostOptions options = parseHostOptions("analyze", args, kOptionFileRequired);
    startRun(options);
    return options;
}

// The MIDI number of the note the readout names: "A", "♯" or "♭" or "", "4".
int midiOfReadout(const AnalysisRecord& r) {
    static const std::map<std::string, int> kLetters = {{"C", 0}, {"D", 2}, {"E", 4}, {"F", 5},
                                                        {"G", 7}, {"A", 9}, {"B", 11}};
    int pitchClass = kLetters.at(r.note);
    if (r.accidental == "\u266F") ++pitchClass;
    if (r.accidental == "\u266D") --pitchClass;
    return 12 * (std::stoi(r.octave) + 1) + pitchClass;
}

int centsOfReadout(const std::string& shown) {
    const auto digits = shown.find_first_of("0123456789");
    const int magnitude = std::atoi(shown.c_str() + digits);
    return shown[0] == '-' ? -magnitude : magnitude;
}

// The view's records: its state after it handled each block, read back by name.
std::vector<AnalysisRecord> throughTheView(const std::string& file,
                                           const std::vector<std::string>& settings) {
    HostOptions options = optionsFor(file, settings);
    options.fast = true;
    std::unique_ptr<AudioSource> probe = openSoundFile(file, 1);
    const auto blockFrames = static_cast<UInt32>(probe->sampleRate() * 0.05454545454545454);
    options.framesPerCall = blockFrames; // one block per call: the clock reads the block's end
    probe.reset();
    NSAutoreleasePool pool;
    TunerHost host(options, openSoundFile(file, options.framesPerCall));
    Editor& editor = host.editor();
    const double rate = host.source().sampleRate();
    std::vector<AnalysisRecord> records;
    auto shown = static_cast<Float32>(editor.number("mDisplayFrequency"));
    host.session().tapBlocks([&](const DeliveredBlock& block) {
        AnalysisRecord r;
        r.block = block.index;
        r.time = double(block.endFrame) / rate;
        r.level = static_cast<long>(editor.number("mPeak"));
        r.pitch = editor.detectPitch(block.samples.data(), static_cast<UInt32>(block.samples.size()));
        r.accepted = static_cast<Float32>(editor.number("mFrequency"));
        const auto display = static_cast<Float32>(editor.number("mDisplayFrequency"));
        r.refreshed = !(display == shown);
        shown = display;
        r.note = editor.text("uiNoteText");
        r.accidental = editor.text("uiAccidentalText");
        r.octave = editor.text("uiOctaveText");
        r.actual = editor.text("uiActualPitchText");
        r.ideal = editor.text("uiIdealPitchText");
        r.diff = editor.text("uiDiffPitchText");
        r.cents = editor.text("uiCentText");
        r.locked = editor.ledColour("mNatural") != LedColour::Gray;
        records.push_back(r);
    });
    host.session().start();
    host.session().runUntilFinished();
    EXPECT_EQ(host.session().failure(), "");
    return records;
}

std::vector<AnalysisRecord> byAnalyze(const std::string& file, const std::vector<std::string>& settings) {
    const HostOptions options = optionsFor(file, settings);
    std::unique_ptr<AudioSource> source = openSoundFile(file, OfflineAnalyzer::kReadFrames);
    OfflineAnalyzer analyzer(options, *source);
    std::vector<AnalysisRecord> records;
    analyzer.run([&](const AnalysisRecord& r) { records.push_back(r); });
    return records;
}

class AnalyzeEqualsView : public testing::TestWithParam<SettingsCase> {};

TEST_P(AnalyzeEqualsView, OnEveryBlockOfEveryRecording) {
    for (const std::string& file : quillane::test::recordings()) {
        SCOPED_TRACE(file);
        const std::vector<AnalysisRecord> view = throughTheView(file, GetParam().settings);
        const std::vector<AnalysisRecord> analyzed = byAnalyze(file, GetParam().settings);
        ASSERT_EQ(analyzed.size(), view.size());
        ASSERT_FALSE(view.empty());
        int refreshes = 0;
        for (std::size_t i = 0; i < view.size(); ++i) {
            const AnalysisRecord& v = view[i];
            const AnalysisRecord& a = analyzed[i];
            SCOPED_TRACE("block " + std::to_string(i));
            EXPECT_EQ(a.block, v.block);
            EXPECT_EQ(a.time, v.time);
            EXPECT_EQ(a.level, v.level);
            EXPECT_EQ(a.pitch, v.pitch);
            EXPECT_EQ(a.accepted, v.accepted);
            ASSERT_EQ(a.refreshed, v.refreshed);
            EXPECT_EQ(a.locked, v.locked);
            // The view's fields keep the last readout; analyze logs them when they change.
            if (a.refreshed) {
                ++refreshes;
                EXPECT_EQ(a.note, v.note);
                EXPECT_EQ(a.accidental, v.accidental);
                EXPECT_EQ(a.octave, v.octave);
                EXPECT_EQ(a.actual, v.actual);
                EXPECT_EQ(a.ideal, v.ideal);
                EXPECT_EQ(a.diff, v.diff);
                EXPECT_EQ(a.cents, v.cents);
            }
            // The fields analyze adds are those of the readout the view shows: its note as written, and the
            // deviation that the cents field shows truncated (the field truncates the meter's 32-bit
            // semitones, the deviation is the unrounded 64-bit one, so they may part at a whole cent).
            ASSERT_TRUE(a.midi.has_value());
            EXPECT_EQ(*a.midi, midiOfReadout(v));
            ASSERT_TRUE(std::isfinite(a.deviation));
            EXPECT_LE(std::abs(a.deviation - centsOfReadout(v.cents)), 1.001) << v.cents;
        }
        EXPECT_GT(refreshes, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, AnalyzeEqualsView,
    testing::Values(SettingsCase{"Defaults", {}},
                    SettingsCase{"Reference442TransposedUp2", {"--ref", "442", "--transpose", "2"}},
                    SettingsCase{"FirstTemperamentOnEb", {"--tuning", "1", "--tonic", "Eb"}},
                    SettingsCase{"TemperamentOnA430TransposedDown5",
                                 {"--ref", "430", "--tuning", "12", "--tonic", "9", "--transpose", "-5"}},
                    SettingsCase{"ScalaScaleOnD", {"--scala", "{scl}", "--tonic", "2"}}),
    [](const auto& p) { return std::string(p.param.label); });

} // namespace
