// SPDX-License-Identifier: MIT
// The stage view's model driven with blocks and frames on a clock of the test's own: the note and cents of
// a sustained recording, "listening..." before any sound and "no signal" within 0.6 s after it, the target
// lock reading a string far off, the strobe's stillness and direction, the history's ten seconds and its
// median, and the settings line. [test-thread]
#include "host/stage/StageModel.h"
#include "host/stage/SettingsInForce.h"

#include "core/Interval.h"
#include "support/Recordings.h"
#include "support/Signals.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

namespace test = quillane::test;
using Signal = StageReading::Signal;

// The analysis block of the unit at 44.1 kHz: 3/55 s.
constexpr double kRate = 44100.0;
constexpr std::uint32_t kBlock = 2405;
constexpr double kBlockSeconds = kBlock / kRate;
constexpr double kFrameSeconds = 1.0 / 60.0;

// Plays blocks of a signal into the model at their media times, with frames at 60 Hz between them.
struct Player {
    StageModel& model;
    double now = 0;
    double nextFrame = 0;
    void play(const std::function<void(float*, std::size_t)>& fill, double seconds) {
        std::vector<float> block(kBlock);
        for (const double end = now + seconds; now + kBlockSeconds <= end + 1e-9;) {
            fill(block.data(), block.size());
            const double blockEnd = now + kBlockSeconds;
            framesUntil(blockEnd);
            model.analyse(block.data(), kBlock, static_cast<float>(kRate), blockEnd);
            now = blockEnd;
        }
    }
    void framesUntil(double t) {
        for (; nextFrame <= t; nextFrame += kFrameSeconds)
            model.frame(nextFrame);
    }
    void silence(double seconds) {
        play([](float* out, std::size_t n) { std::fill(out, out + n, 0.0f); }, seconds);
    }
    void sine(double hertz, double seconds) {
        test::Sine s(hertz, kRate);
        play([&](float* out, std::size_t n) { s.fill(out, n); }, seconds);
    }
};

// A recording's samples, mono.
std::vector<float> samplesOf(const std::string& stem, double* rate) {
    SF_INFO info{};
    SNDFILE* f = sf_open(test::recording(stem).c_str(), SFM_READ, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    if (!f) return {};
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    *rate = info.samplerate;
    return samples;
}

// The model's reading after the first `seconds` of a recording, played block by block.
StageReading readingOf(StageModel& model, const std::string& stem, double seconds) {
    double rate = 0;
    const std::vector<float> samples = samplesOf(stem, &rate);
    const auto block = static_cast<std::size_t>(std::lround(rate * 3.0 / 55.0));
    for (std::size_t at = 0; at + block <= samples.size() && (at + block) / rate <= seconds; at += block)
        model.analyse(samples.data() + at, static_cast<std::uint32_t>(block), static_cast<float>(rate),
                      (at + block) / rate);
    return model.reading();
}

double equalPitch(std::int64_t note, double reference = 440.0) {
    return reference * quillane::Interval::ratioOfSemitones(static_cast<double>(note - 57));
}

TEST(StageModelSignalTest, ListeningBeforeAnySoundNoSignalWithinTheTimeoutAfterIt) {
    StageModel model;
    Player player{model};
    // Silence at first is "listening...", with no note made up.
    player.silence(1.0);
    EXPECT_EQ(model.reading().signal, Signal::Listening);
    EXPECT_FALSE(model.reading().hasNote);

    player.sine(equalPitch(57), 1.0);
    EXPECT_EQ(model.reading().signal, Signal::Heard);
    EXPECT_EQ(model.reading().note, 57);
    const double stopped = player.now;

    // After the sound stops: heard until the timeout, then "no signal", the note kept for the greyed readout.
    double silentAt = -1;
    for (int i = 0; i < 60 && silentAt < 0; ++i) {
        player.silence(kBlockSeconds);
        if (model.reading().signal == Signal::Silent) silentAt = player.now;
    }
    ASSERT_GT(silentAt, 0) << "never said no signal";
    EXPECT_GE(silentAt - stopped, StageModel::kDefaultSignalTimeout);
    EXPECT_LE(silentAt - stopped, 0.6);
    EXPECT_TRUE(model.reading().hasNote);
    EXPECT_EQ(model.reading().note, 57);

    // A longer timeout, set from the keyboard, waits longer; a sound heard again ends "no signal".
    model.setSignalTimeout(1.0);
    player.sine(equalPitch(57), 0.5);
    const double again = player.now;
    player.silence(0.8);
    EXPECT_EQ(model.reading().signal, Signal::Heard) << player.now - again;
    player.silence(0.4);
    EXPECT_EQ(model.reading().signal, Signal::Silent);
}

struct SustainedCase {
    quillane::EstimatorChoice::Kind estimator;
    const char* stem;
    std::int64_t note;
    double cents, tolerance; // as the recording's README states it, and how far a plucked string wanders
};

class StageModelSustainedTest : public testing::TestWithParam<SustainedCase> {};

TEST_P(StageModelSustainedTest, NamesTheNoteAndItsCentsToATenth) {
    StageModel model;
    model.setEstimator(GetParam().estimator);
    const StageReading r = readingOf(model, GetParam().stem, 1.5);
    ASSERT_TRUE(r.hasNote);
    EXPECT_EQ(r.note, GetParam().note);
    EXPECT_NEAR(r.cents, GetParam().cents, GetParam().tolerance);
    // Rounded to a tenth, half away from zero.
    EXPECT_DOUBLE_EQ(r.shownCents, std::round(r.cents * 10) / 10);
    EXPECT_EQ(r.inTune, std::abs(r.shownCents) <= StageModel::kDefaultInTuneCents);
}

// Either estimator through the same seam: the faithful one the editor shows, the precise one the stage
// view reads with by default.
constexpr auto kFaithful = quillane::EstimatorChoice::Kind::Faithful;
constexpr auto kPrecise = quillane::EstimatorChoice::Kind::Precise;
INSTANTIATE_TEST_SUITE_P(Recordings, StageModelSustainedTest,
                         testing::Values(SustainedCase{kFaithful, "eguitar-clean-A2-flat20c", 33, -20, 5},
                                         SustainedCase{kFaithful, "harpsichord-C4-sharp10c", 48, 10, 3},
                                         SustainedCase{kFaithful, "oboe-A4", 57, 0, 3},
                                         SustainedCase{kPrecise, "eguitar-clean-A2-flat20c", 33, -20, 5},
                                         SustainedCase{kPrecise, "harpsichord-C4-sharp10c", 48, 10, 3},
                                         SustainedCase{kPrecise, "oboe-A4", 57, 0, 3}),
                         [](const auto& p) {
                             std::string name =
                                 std::string(quillane::EstimatorChoice::nameOf(p.param.estimator)) + "_" +
                                 p.param.stem;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(StageModelTargetTest, ALockedNoteReadsAStringFarOffWithItsSignAndAPresetFindsTheNearestString) {
    StageModel automatic;
    const StageReading heard = readingOf(automatic, "eguitar-clean-E2", 1.5);
    ASSERT_EQ(heard.note, 28); // E2

    // Locked to G2, the E2 string reads 300 cents flat, not as an in-tune E2.
    StageModel locked;
    locked.target().lock(31);
    const StageReading far = readingOf(locked, "eguitar-clean-E2", 1.5);
    EXPECT_EQ(far.note, 31);
    EXPECT_NEAR(far.cents, heard.cents - 300.0, 0.01);
    EXPECT_NEAR(far.targetFrequency, equalPitch(31), 0.01);
    EXPECT_FALSE(far.inTune);

    // Locking after the fact reads the held pitch again at once; so does going back to automatic.
    automatic.target().lock(25); // C sharp 2: 300 cents below E2
    automatic.retarget();
    EXPECT_NEAR(automatic.reading().cents, heard.cents + 300.0, 0.01);
    automatic.target().automatic();
    automatic.retarget();
    EXPECT_NEAR(automatic.reading().cents, heard.cents, 1e-9);

    // A preset's nearest string: a D3 played with the guitar's standard strings is the D string; with the
    // bass, whose highest string is G2, it reads against G2, 700 cents sharp.
    StageModel guitar, bass;
    guitar.target().strings(0);
    bass.target().strings(6);
    EXPECT_EQ(readingOf(guitar, "eguitar-clean-D3", 1.5).note, 38);
    const StageReading d3OnBass = readingOf(bass, "eguitar-clean-D3", 1.5);
    EXPECT_EQ(d3OnBass.note, 31);
    EXPECT_NEAR(d3OnBass.cents, 700, 10);
}

TEST(StageModelTargetTest, TheTargetFollowsTheTemperamentTheTransposedNameAndTheReference) {
    // A table a fifth of a comma off in two degrees: A (degree 9 over C) at 1.68 and E at 1.25.
    float table[12] = {1.0f,    1.0595f, 1.1225f, 1.1892f, 1.25f,   1.3348f,
                       1.4142f, 1.4983f, 1.5874f, 1.68f,   1.7818f, 1.8877f};
    StageModel model;
    model.setParameters({445.0f, 1, 0, 2}, table);
    model.target().lock(28); // E2, written as D2 on an instrument in D
    // E2 under the table: the reference over A's ratio, times E's, two octaves and one down.
    const double e2 = 445.0 / 1.68 * 1.25 / 4.0;
    EXPECT_NEAR(model.pitchOf(28), e2, 1e-3);
    const StageReading r = readingOf(model, "eguitar-clean-E2", 1.0);
    EXPECT_EQ(r.writtenNote, 26);
    EXPECT_NEAR(r.targetFrequency, e2, 1e-3);
    EXPECT_NEAR(r.cents, quillane::Interval::cents(r.frequency / e2), 1e-3);
    // The locked note stays within what the readout names.
    model.target().lock(200);
    EXPECT_EQ(model.target().lockedNote(), 96);
}

// Unwrapped: the strobe's phase drift over `seconds` of a sine, in periods of its pattern.
double strobeDrift(double hertz, double seconds) {
    StageModel model;
    Player player{model};
    player.sine(hertz, 0.5); // heard and settled
    double last = model.strobePhase(), drift = 0;
    for (const double end = player.now + seconds; player.now < end;) {
        player.sine(hertz, kBlockSeconds);
        double step = model.strobePhase() - last;
        step -= std::round(step); // the pattern moves less than half a period a block
        drift += step;
        last = model.strobePhase();
    }
    return drift;
}

TEST(StageModelStrobeTest, StillInTuneTurningEachWayOutOfTuneFasterFurtherOut) {
    const double a4 = equalPitch(57);
    const double inTune = strobeDrift(a4, 2.0);
    const double sharp = strobeDrift(a4 * quillane::Interval::ratioOfCents(10), 2.0);
    const double flat = strobeDrift(a4 * quillane::Interval::ratioOfCents(-10), 2.0);
    const double sharper = strobeDrift(a4 * quillane::Interval::ratioOfCents(20), 2.0);
    // In tune it stands still to the eye: less than a twentieth of a bar in two seconds.
    EXPECT_LT(std::abs(inTune), 0.05);
    // 10 cents is one period a second: two in two seconds, each way.
    EXPECT_NEAR(sharp, 2.0, 0.3);
    EXPECT_NEAR(flat, -2.0, 0.3);
    EXPECT_NEAR(sharper / sharp, 2.0, 0.2);
}

TEST(StageModelStrobeTest, StandsStillWhenNothingIsHeard) {
    StageModel model;
    Player player{model};
    player.sine(equalPitch(57) * quillane::Interval::ratioOfCents(20), 1.0);
    player.silence(1.0); // "no signal" after 0.4 s
    const double phase = model.strobePhase();
    player.silence(1.0);
    EXPECT_EQ(model.strobePhase(), phase);
}

TEST(DeviationHistoryTest, HoldsTheLastTenSecondsWithGapsAndTheMedianOfTheLastSecond) {
    StageModel model;
    Player player{model};
    player.sine(equalPitch(57), 6.0);
    player.silence(1.0);
    player.sine(equalPitch(57) * quillane::Interval::ratioOfCents(12), 5.0);
    const DeviationHistory& h = model.history();
    ASSERT_GT(h.size(), 0u);
    // Twelve seconds played: the oldest point kept lies within ten seconds of the newest, one block at most
    // short of them.
    const double span = h.at(h.size() - 1).time - h.at(0).time;
    EXPECT_LE(span, DeviationHistory::kSpanSeconds);
    EXPECT_GE(span, DeviationHistory::kSpanSeconds - kBlockSeconds);
    // The silence is a gap, the sound on each side of it is heard.
    std::size_t gaps = 0;
    for (std::size_t i = 0; i < h.size(); ++i)
        gaps += !h.at(i).heard();
    EXPECT_NEAR(static_cast<double>(gaps), 1.0 / kBlockSeconds, 3);
    double median = 0;
    ASSERT_TRUE(h.median(player.now, &median));
    EXPECT_NEAR(median, 12.0, 1.0);
}

TEST(DeviationHistoryTest, TheMedianOfAVibratoLiesBetweenItsSwings) {
    // A violin's vibrato swinging +13 ... +28 cents, with one wild block and a gap: the median stays within.
    DeviationHistory h;
    const double cents[] = {13, 18, 24, 28, 26, 20, 14, 13, 17, 23, 28, 27, 21, 15, NAN, 14, 90, 19};
    double t = 0;
    for (const double c : cents)
        h.add(t += kBlockSeconds, c);
    double median = 0;
    ASSERT_TRUE(h.median(t, &median));
    EXPECT_EQ(median, 20.0); // sorted heard values 13 ... 90, seventeen of them: the ninth
    // Nothing heard in the last second: no median.
    h.add(t + 2.0, NAN);
    EXPECT_FALSE(h.median(t + 2.0, &median));
    // A clock that starts over starts the history over.
    h.add(1.0, 5.0);
    EXPECT_EQ(h.size(), 1u);
}

struct SettingsCase {
    const char* label;
    SettingsInForce settings;
    const char* text;
};

class SettingsInForceTest : public testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsInForceTest, SaysWhatIsInForceAndWhatWasKept) {
    EXPECT_EQ(GetParam().settings.text(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SettingsInForceTest,
    testing::Values(SettingsCase{"Defaults", {}, "A4 = 440.0 Hz, equal temperament, transposition 0"},
                    SettingsCase{"KeptReference",
                                 {445.0f, "Werckmeister III", true, 0, 0, true, false, false, false},
                                 "A4 = 445.0 Hz (kept), Werckmeister III on C, transposition 0"},
                    SettingsCase{"KeptTonic",
                                 {440.0f, "Kirnberger III", true, 2, 0, false, false, true, false},
                                 "A4 = 440.0 Hz, Kirnberger III on D (kept), transposition 0"},
                    SettingsCase{"Transposed",
                                 {442.0f, "equal temperament", false, 5, -2, false, false, false, true},
                                 "A4 = 442.0 Hz, equal temperament, transposition C = A#/Bb (-2) (kept)"}),
    [](const auto& p) { return std::string(p.param.label); });

} // namespace
