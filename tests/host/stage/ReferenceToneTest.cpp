// SPDX-License-Identifier: MIT
// The reference tone, heard where a listener would hear it: the stage window plays it through Qt Multimedia
// to the default output of a PulseAudio daemon of the test's own, `parec` records that output's monitor,
// and `quillane analyze` measures the recording: the target's pitch under the reference and temperament in
// force, the sine within 0.1 cent. The daemon's default input is a source over that same monitor, so the
// window must also say that the tone feeds the input. And R, its key, starts and stops it. [test-thread]
#include "host/stage/StageWindow.h"

#include "host/QuillaneProgram.h"
#include "host/listen/InputDevices.h"
#include "host/listen/PulseTestSupport.h"

#include "core/Interval.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <regex>

namespace {

namespace test = quillane::test;
using quillane::test::pulse::Child;
using quillane::test::pulse::PulseServer;
using namespace std::chrono_literals;

struct ToneCase {
    const char* label;
    float reference;
    const float* table; // null: equal temperament
    std::int64_t note;
    ToneSynth::Timbre timbre;
    double hertz;     // what the note should sound at, worked out by hand
    double tolerance; // cents
};

void PrintTo(const ToneCase& c, std::ostream* os) {
    *os << c.label;
}

// A temperament with a just major third over C and a just minor sixth for A: under A4 = 480 Hz, C4 is
// 300 Hz and E4 375 Hz, 73 cents from where equal temperament puts it.
constexpr float kTable[12] = {1.0f,     1.05946f, 1.12246f, 1.18921f, 1.25f,   1.33484f,
                              1.41421f, 1.49831f, 1.5874f,  1.6f,     1.7818f, 1.88775f};

// One daemon and one application for the whole program: Qt's sound connects to one server, once.
class ToneServer : public testing::Environment {
  public:
    void SetUp() override {
        if (!PulseServer::installed() || test::findOnPath("parec").empty())
            FAIL() << "pulseaudio, paplay, pactl or parec is not installed (Debian packages pulseaudio and "
                      "pulseaudio-utils; scripts/deps installs them)";
        std::string error;
        ASSERT_TRUE(server.start(&error)) << error;
        // Qt's sound and this process's own listing go to the test's daemon, and nowhere else.
        for (const std::string& variable : server.environment()) {
            const std::size_t eq = variable.find('=');
            setenv(variable.substr(0, eq).c_str(), variable.substr(eq + 1).c_str(), 1);
        }
        static int argc = 1;
        static char name[] = "QuillaneReferenceToneTest";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override {
        app_.reset();
        server.stop();
    }
    PulseServer server;

  private:
    std::unique_ptr<QApplication> app_;
};

ToneServer* const gServer = static_cast<ToneServer*>(testing::AddGlobalTestEnvironment(new ToneServer));

class ReferenceToneTest : public testing::TestWithParam<ToneCase> {
  protected:
    void SetUp() override { ASSERT_NE(QApplication::instance(), nullptr); }
    test::pulse::Folder files_;
};

// The mean of the pitches analyze found in the blocks of a recording, the first and last half second left
// out (the tone starting and stopping), and of the rest those more than 2 cents from their median (the
// blocks a new pluck starts in); 0 when there is none. kept: the blocks the mean is of.
double meanPitch(const std::string& log, int* kept, int* blocks) {
    static const std::regex pitch("\"pitch\":([0-9.]+)");
    std::vector<double> pitches;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, pitch) && std::stod(m[1]) > 0) pitches.push_back(std::stod(m[1]));
    }
    constexpr std::ptrdiff_t kEdgeBlocks = 10;
    if (pitches.size() <= 2 * kEdgeBlocks) return 0;
    std::vector<double> middle(pitches.begin() + kEdgeBlocks, pitches.end() - kEdgeBlocks);
    std::vector<double> sorted = middle;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    double sum = 0;
    *kept = 0;
    for (const double p : middle)
        if (std::abs(quillane::Interval::cents(p / median)) <= 2.0) {
            sum += p;
            ++*kept;
        }
    *blocks = static_cast<int>(middle.size());
    return sum / *kept;
}

TEST_P(ReferenceToneTest, SoundsTheTargetOnTheOutputWithinATenthOfACentAndSaysItFeedsTheInput) {
    const ToneCase& c = GetParam();
    StageModel model;
    model.setParameters({c.reference, c.table ? 1 : 0, 0, 0}, c.table);
    model.target().lock(c.note);
    StageWindow window(model, [] { return 0.0; });
    window.setFeedbackCheck([](const std::string& output) {
        for (const InputDevice& d : inputDevices())
            if (d.isDefault && d.fedBy == output) return true;
        return false;
    });
    window.tone().setTimbre(c.timbre);

    const std::string recorded = files_.file("tone.wav");
    Child parec;
    ASSERT_TRUE(
        parec.spawn({test::findOnPath("parec"), std::string("--device=") + PulseServer::kSink + ".monitor",
                     "--rate=48000", "--channels=1", "--format=float32le", "--file-format=wav", recorded},
                    gServer->server.environment()));
    std::this_thread::sleep_for(300ms); // recording before the tone starts
    ASSERT_TRUE(window.playTone());
    EXPECT_TRUE(window.toneFeedsInput());
    EXPECT_NE(window.content().tone.toStdString().find("feeds the input"), std::string::npos)
        << window.content().tone.toStdString();
    QEventLoop loop;
    // The null sink holds up to two seconds before its monitor hears them: five seconds of tone leave three.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    window.stopTone();
    std::this_thread::sleep_for(200ms);
    parec.signal(SIGINT);
    ASSERT_TRUE(parec.waitFor(10s).has_value()) << parec.err();

    const test::ProgramRun analyzed = test::runQuillane({"analyze", recorded, "--no-settings"});
    ASSERT_EQ(analyzed.exitCode, 0) << analyzed.err;
    int kept = 0, blocks = 0;
    const double mean = meanPitch(analyzed.out, &kept, &blocks);
    // Three seconds of tone are 55 blocks, the edges left out; a pluck every two seconds spoils one or two.
    EXPECT_GE(blocks, 30) << analyzed.out.substr(0, 2000);
    EXPECT_GE(kept, blocks - 4);
    EXPECT_NEAR(quillane::Interval::cents(mean / c.hertz), 0.0, c.tolerance)
        << mean << " Hz over " << kept << " blocks";
}

INSTANTIATE_TEST_SUITE_P(
    Tones, ReferenceToneTest,
    testing::Values(
        // Pitches whose periods are whole numbers of samples at 48 kHz, which the period estimator measures
        // exactly: a tone off by a tenth of a cent moves its peaks by a sample within a few blocks.
        // A2 under A4 = 480 Hz: two octaves down, 120 Hz, 400 samples.
        ToneCase{"SineA2At480", 480.0f, nullptr, 33, ToneSynth::Timbre::Sine, 120.0, 0.1},
        // E4 under the table: A4 over A's ratio is C4, times E's ratio: 375 Hz, 128 samples.
        ToneCase{"SineE4Tempered", 480.0f, kTable, 52, ToneSynth::Timbre::Sine,
                 480.0 / double(1.6f) * double(1.25f), 0.1},
        // The plucked tone's harmonics are exact multiples, but they die away at different rates: its
        // waveform, and so where its peaks fall, changes from period to period, which the peak-to-peak
        // estimator reads as a fraction of a cent.
        ToneCase{"PluckedE4Tempered", 480.0f, kTable, 52, ToneSynth::Timbre::Plucked,
                 480.0 / double(1.6f) * double(1.25f), 1.0}),
    [](const auto& p) { return std::string(p.param.label); });

// R, the tone's key on the help overlay, starts the target's tone on the daemon's output and stops it.
TEST(ReferenceToneKeyTest, RStartsTheTargetsToneThenStopsIt) {
    ASSERT_NE(QApplication::instance(), nullptr);
    StageModel model;
    model.target().lock(45); // A3
    StageWindow window(model, [] { return 0.0; });
    const auto pressR = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier);
        QApplication::sendEvent(&window, &press);
    };
    pressR();
    EXPECT_TRUE(window.tone().playing());
    EXPECT_NEAR(window.tone().frequency(), 220.0, 1e-6);
    EXPECT_NE(window.content().tone.toStdString().find("tone A3 220.0 Hz"), std::string::npos)
        << window.content().tone.toStdString();
    pressR();
    EXPECT_FALSE(window.tone().playing());
}

} // namespace
