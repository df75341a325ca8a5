// SPDX-License-Identifier: MIT
// The precise estimator: accuracy in cents across A0 ... C8 and the rates, low bass notes with a weak
// fundamental, quiet playing, noise and silence, a held note and a new one, odd input, no allocation per
// block, and the repository's recordings. One thread.
#include "core/PreciseEstimator.h"
#include "support/AllocationCounter.h"
#include "support/Recordings.h"
#include "support/Signals.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using quillane::PreciseEstimator;
using quillane::test::AllocationCounter;

double hertz(double midi) {
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

double cents(double measured, double expected) {
    return 1200.0 * std::log2(measured / expected);
}

std::uint32_t blockFrames(double rate) {
    return static_cast<std::uint32_t>(rate * 0.05454545454545454); // 3/55 s, as the unit delivers them
}

// A phase-continuous tone: harmonic k at amplitudes[k - 1], those at or above 0.45 of the rate left out
// (a real instrument's top is filtered long before it reaches the converter).
class Tone {
  public:
    Tone(double frequency, double rate, std::vector<double> amplitudes, double peak)
        : frequency_(frequency), rate_(rate), amplitudes_(std::move(amplitudes)) {
        double sum = 0.0;
        for (double a : amplitudes_)
            sum += std::fabs(a);
        scale_ = peak / sum;
    }
    void fill(float* out, std::size_t frames) {
        for (std::size_t i = 0; i < frames; ++i, ++position_) {
            const double t = double(position_) / rate_;
            double v = 0.0;
            for (std::size_t k = 1; k <= amplitudes_.size(); ++k)
                if (k * frequency_ < 0.45 * rate_)
                    v += amplitudes_[k - 1] * std::sin(2.0 * M_PI * k * frequency_ * t);
            out[i] = float(scale_ * v);
        }
    }

  private:
    double frequency_, rate_;
    std::vector<double> amplitudes_;
    double scale_ = 1.0;
    std::size_t position_ = 0;
};

// Harmonics at 1/k, as a bowed string or a reed gives them; and a bass whose fundamental is weaker than its
// second and third harmonics, as a picked string heard through a small speaker.
const std::vector<double> kBright = {1.0, 0.5, 0.333, 0.25, 0.2, 0.167, 0.143, 0.125, 0.111, 0.1};
const std::vector<double> kWeakFundamental = {0.25, 1.0, 0.7, 0.5, 0.4, 0.3, 0.2, 0.15};

// Every estimate of `blocks` blocks of a tone, each block fed as the unit delivers it.
std::vector<float> estimates(PreciseEstimator& estimator, Tone& tone, double rate, int blocks) {
    const std::uint32_t n = blockFrames(rate);
    std::vector<float> block(n), out;
    for (int b = 0; b < blocks; ++b) {
        tone.fill(block.data(), n);
        out.push_back(estimator.estimate(block.data(), n));
    }
    return out;
}

struct ToneCase {
    const char* label;
    double midi;
    double rate;
    double peak; // linear full scale
    const std::vector<double>* harmonics;
};
void PrintTo(const ToneCase& c, std::ostream* os) {
    *os << c.label;
}

std::string toneName(const testing::TestParamInfo<ToneCase>& info) {
    return info.param.label;
}

class PreciseEstimatorTones : public testing::TestWithParam<ToneCase> {};

// Once the window has filled (two blocks), every block reads within one cent.
TEST_P(PreciseEstimatorTones, ReadWithinACent) {
    const ToneCase& c = GetParam();
    PreciseEstimator estimator;
    estimator.prepare(c.rate, blockFrames(c.rate));
    Tone tone(hertz(c.midi), c.rate, *c.harmonics, c.peak);
    const std::vector<float> got = estimates(estimator, tone, c.rate, 12);
    for (std::size_t b = 2; b < got.size(); ++b) {
        ASSERT_GT(got[b], 0.0f) << "block " << b;
        EXPECT_LT(std::fabs(cents(got[b], hertz(c.midi))), 1.0) << "block " << b << ": " << got[b] << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Range, PreciseEstimatorTones,
    testing::Values(
        ToneCase{"A0_44k", 21, 44100, 0.5, &kBright}, ToneCase{"E1_44k", 28, 44100, 0.5, &kBright},
        ToneCase{"E2_44k", 40, 44100, 0.5, &kBright}, ToneCase{"A3_44k", 57, 44100, 0.5, &kBright},
        ToneCase{"A4_44k", 69, 44100, 0.5, &kBright}, ToneCase{"C6_44k", 84, 44100, 0.5, &kBright},
        ToneCase{"A7_44k", 105, 44100, 0.5, &kBright}, ToneCase{"C8_44k", 108, 44100, 0.5, &kBright},
        ToneCase{"A2_48k", 45, 48000, 0.5, &kBright}, ToneCase{"C8_48k", 108, 48000, 0.5, &kBright},
        ToneCase{"A0_96k", 21, 96000, 0.5, &kBright}, ToneCase{"A4_96k", 69, 96000, 0.5, &kBright},
        ToneCase{"C8_192k", 108, 192000, 0.5, &kBright}, ToneCase{"A4_16k", 69, 16000, 0.5, &kBright},
        ToneCase{"E1_weak_fundamental", 28, 44100, 0.5, &kWeakFundamental},
        ToneCase{"A1_weak_fundamental", 33, 44100, 0.5, &kWeakFundamental},
        ToneCase{"E2_minus40dBFS", 40, 44100, 0.01, &kBright},
        ToneCase{"A4_minus40dBFS", 69, 44100, 0.01, &kBright},
        ToneCase{"E1_minus40dBFS_weak_fundamental", 28, 44100, 0.01, &kWeakFundamental}),
    toneName);

// A quiet take reads as the same take played loud: the estimator normalises, the gate is far below.
TEST(PreciseEstimator, QuietReadsLikeLoud) {
    for (double midi : {28.0, 45.0, 76.0}) {
        PreciseEstimator loud, quiet;
        loud.prepare(44100, 2405);
        quiet.prepare(44100, 2405);
        Tone a(hertz(midi), 44100, kBright, 0.7), b(hertz(midi), 44100, kBright, 0.007); // -3 and -43 dBFS
        const std::vector<float> x = estimates(loud, a, 44100, 10), y = estimates(quiet, b, 44100, 10);
        for (std::size_t i = 1; i < x.size(); ++i) {
            ASSERT_GT(y[i], 0.0f) << midi << " block " << i;
            EXPECT_LT(std::fabs(cents(y[i], x[i])), 0.05) << midi << " block " << i;
        }
    }
}

// A plucked low string decays and its fundamental dies first: the note stays put for two seconds, neither
// jumping to the octave nor wandering.
TEST(PreciseEstimator, PluckedBassHoldsItsNote) {
    for (double midi : {28.0, 33.0}) {
        PreciseEstimator estimator;
        estimator.prepare(44100, 2405);
        quillane::test::Plucked pluck(hertz(midi), 44100, 0.8f, 0.8);
        std::vector<float> block(2405);
        std::vector<double> readings;
        for (int b = 0; b < 37; ++b) {
            pluck.fill(block.data(), block.size());
            const float f = estimator.estimate(block.data(), 2405);
            if (b >= 2) {
                ASSERT_GT(f, 0.0f) << midi << " block " << b;
                readings.push_back(cents(f, hertz(midi)));
            }
        }
        const auto [low, high] = std::minmax_element(readings.begin(), readings.end());
        EXPECT_GT(*low, -2.0) << midi;
        EXPECT_LT(*high, 2.0) << midi;
    }
}

// Silence, DC and noise of every colour name no note, loud or quiet.
TEST(PreciseEstimator, NoPitchInNoiseOrSilence) {
    struct Case {
        const char* label;
        float amplitude;
        int colour; // 0 white, 1 pink-ish (one pole at 0.95), 2 brown (integrated), -1 DC
    };
    for (const Case c : {Case{"silence", 0.0f, 0}, Case{"DC", 0.3f, -1}, Case{"white", 0.5f, 0},
                         Case{"white_quiet", 0.003f, 0}, Case{"pink", 0.5f, 1}, Case{"brown", 0.5f, 2}}) {
        PreciseEstimator estimator;
        estimator.prepare(44100, 2405);
        quillane::test::Noise noise(20260102);
        std::vector<float> block(2405);
        double state = 0.0;
        int named = 0;
        for (int b = 0; b < 60; ++b) {
            noise.fill(block.data(), block.size());
            for (float& x : block) {
                if (c.colour == -1) x = 1.0f;
                if (c.colour == 1) x = float(state = 0.95 * state + 0.05 * x);
                if (c.colour == 2) x = float(state = std::clamp(state + 0.02 * x, -1.0, 1.0));
                x *= c.amplitude;
            }
            named += estimator.estimate(block.data(), 2405) > 0.0f;
        }
        EXPECT_EQ(named, 0) << c.label;
    }
}

// A note after silence reads by its second block, a new note after a held one by its second block too, an
// octave up as well, and a held note's readings stay within a tenth of a cent of each other.
TEST(PreciseEstimator, AttackIsQuickAndAHeldNoteSteady) {
    PreciseEstimator estimator;
    estimator.prepare(44100, 2405);
    std::vector<float> block(2405, 0.0f);
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(estimator.estimate(block.data(), 2405), 0.0f);
    Tone a3(hertz(57), 44100, kBright, 0.5), e4(hertz(64), 44100, kBright, 0.5);
    const std::vector<float> first = estimates(estimator, a3, 44100, 20);
    EXPECT_LT(std::fabs(cents(first[1], hertz(57))), 5.0) << first[1];
    const auto [low, high] = std::minmax_element(first.begin() + 4, first.end());
    EXPECT_LT(cents(*high, *low), 0.1);
    const std::vector<float> second = estimates(estimator, e4, 44100, 12);
    EXPECT_LT(std::fabs(cents(second[1], hertz(64))), 5.0) << second[1];
    // Up an octave from a held note, whose period the new one still repeats over: the new octave by its
    // second block too.
    Tone e5(hertz(76), 44100, kBright, 0.5);
    const std::vector<float> third = estimates(estimator, e5, 44100, 4);
    for (std::size_t b = 1; b < third.size(); ++b)
        EXPECT_LT(std::fabs(cents(third[b], hertz(76))), 5.0) << "block " << b << ": " << third[b];
}

// Not prepared, prepared for no rate, or fed samples that are not numbers: no pitch and no fault, and the
// tone after the bad samples reads again once they have left the window.
TEST(PreciseEstimator, OddInputGivesNoPitchAndRecovers) {
    std::vector<float> block(2405, 0.25f);
    PreciseEstimator unprepared;
    EXPECT_EQ(unprepared.estimate(block.data(), 2405), 0.0f);
    for (double rate : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), 1e300,
                        std::numeric_limits<double>::infinity()}) {
        PreciseEstimator estimator;
        estimator.prepare(rate, 2405);
        EXPECT_EQ(estimator.estimate(block.data(), 2405), 0.0f) << rate;
    }
    PreciseEstimator estimator;
    estimator.prepare(44100, 2405);
    EXPECT_EQ(estimator.estimate(nullptr, 2405), 0.0f);
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f}) {
        std::fill(block.begin(), block.end(), bad);
        EXPECT_EQ(estimator.estimate(block.data(), 2405), 0.0f) << bad;
    }
    Tone tone(hertz(69), 44100, kBright, 0.5);
    const std::vector<float> after = estimates(estimator, tone, 44100, 4);
    EXPECT_LT(std::fabs(cents(after.back(), hertz(69))), 1.0) << after.back();
}

// Prepared once, the estimator allocates nothing per block, whatever the sequence of block lengths: the
// first block, a short one after a long one, one frame, an empty or null block, the longest prepared for,
// one longer still (taken in pieces), and the tuner's longest block at its highest rate.
TEST(PreciseEstimator, AllocatesNothingPerBlock) {
    struct Case {
        double rate;
        std::uint32_t longest;
        std::vector<std::uint32_t> lengths;
    };
    for (const Case& c : {Case{44100, 2405, {2405, 2405, 2405}}, Case{44100, 2405, {2405, 1, 2405, 17}},
                          Case{44100, 2405, {0, 2405, 0, 1, 1, 1}}, Case{48000, 2618, {2618, 9000, 300}},
                          Case{22050, 1202, {1202, 5, 1202}}, Case{768000, 41890, {41890, 41890, 2}}}) {
        PreciseEstimator estimator;
        estimator.prepare(c.rate, c.longest);
        std::vector<float> samples(*std::max_element(c.lengths.begin(), c.lengths.end()) + 1);
        quillane::test::Sine(220.0, c.rate, 0.5f).fill(samples.data(), samples.size());
        const AllocationCounter::Scope scope;
        for (std::uint32_t n : c.lengths)
            estimator.estimate(n == 0 ? nullptr : samples.data(), n);
        EXPECT_EQ(scope.count(), 0u) << c.rate << " Hz, longest " << c.longest;
    }
}

// The repository's recordings of sampled instruments: the right note in nearly every block of the held
// part, within a few cents of the note as rendered (a sample's own tuning is off by a few).
TEST(PreciseEstimator, RecordingsReadTheirNotes) {
    struct Case {
        const char* stem;
        double midi;
        double detune; // cents
    };
    for (const Case c :
         {Case{"ebass-pick-E1", 28, 0}, Case{"ebass-pick-A1", 33, 0}, Case{"eguitar-clean-E2", 40, 0},
          Case{"eguitar-clean-A2-flat20c", 45, -20}, Case{"eguitar-clean-B3", 59, 0},
          Case{"harpsichord-C4-sharp10c", 60, 10}, Case{"oboe-A4", 69, 0}}) {
        SF_INFO info{};
        SNDFILE* file = sf_open(quillane::test::recording(c.stem).c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << c.stem;
        std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
        sf_readf_float(file, samples.data(), info.frames);
        sf_close(file);
        ASSERT_EQ(info.channels, 1) << c.stem;
        PreciseEstimator estimator;
        const std::uint32_t n = blockFrames(info.samplerate);
        estimator.prepare(info.samplerate, n);
        int held = 0, right = 0;
        std::vector<double> errors;
        for (std::size_t at = 0; at + n <= samples.size(); at += n) {
            const float f = estimator.estimate(samples.data() + at, n);
            const double end = double(at + n) / info.samplerate;
            if (end < 0.45 || end > 2.1) continue; // note on at 0.1 s, off at 2.1 s
            ++held;
            if (f > 0.0f && std::lround(12.0 * std::log2(f / hertz(c.midi))) == 0) {
                ++right;
                errors.push_back(cents(f, hertz(c.midi + c.detune / 100.0)));
            }
        }
        EXPECT_GE(right, held * 95 / 100) << c.stem << ": " << right << " of " << held;
        ASSERT_FALSE(errors.empty()) << c.stem;
        std::nth_element(errors.begin(), errors.begin() + long(errors.size() / 2), errors.end());
        EXPECT_LT(std::fabs(errors[errors.size() / 2]), 8.0) << c.stem;
    }
}

} // namespace
