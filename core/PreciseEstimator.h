// SPDX-License-Identifier: MIT
// The precise estimator: a fundamental frequency per block from a normalised square-difference function (the
// McLeod pitch method) over a window of the latest samples, long enough for several periods of the lowest
// note, at a rate brought down by half-band filters to 10 ... 20 kHz, computed through a real FFT (KissFFT),
// refined by a parabola through the chosen peak. The
// alternative to PeriodEstimator for whoever wants accuracy. One object per stream of blocks, one thread at
// a time: prepare() allocates; estimate() allocates nothing, takes no lock and makes no system call, so a
// render thread may call it per block.
#pragma once

#include "HalfBandDecimator.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillane {

class PreciseEstimator {
  public:
    // The pitch range it looks in (hertz): the analysis step's accepted range, about 50 cents beyond A0 and
    // C8, with a little room on both sides so that a note at the edge still has a peak to refine.
    static constexpr double kLowestPitch = 26.0;
    static constexpr double kHighestPitch = 4500.0;
    // The window holds this many periods of the lowest pitch: enough for the normalised function to have a
    // clear peak at the longest lag (and about four periods of a bass's E1).
    static constexpr double kWindowPeriods = 2.6;
    // Level gate on the window's RMS, linear full scale 1.0: 90 dB below full scale, so a note played at
    // -40 dBFS peak still reads after it has decayed by 45 dB; digital silence and 16-bit dither (about
    // -101 dBFS) stay below it, and the clarity gate, not the level, keeps noise from naming a note.
    static constexpr double kLevelGate = 3.0e-5;
    // A peak of the normalised function is a pitch only when it reaches this clarity (1 is a perfectly
    // periodic window): white or pink noise stays far below it, a tone 6 dB above white noise reaches 0.8.
    static constexpr double kClarityGate = 0.6;
    // The first peak that reaches this fraction of the highest is the period: a later, higher peak at a
    // multiple of it is the same pitch an octave or more lower.
    static constexpr double kFirstPeakFraction = 0.9;
    // A held note's period is kept while its peak stays within this fraction of the best one, so that one
    // block whose second harmonic stands out does not jump an octave.
    static constexpr double kHoldFraction = 0.8;

    PreciseEstimator() = default;
    PreciseEstimator(const PreciseEstimator&) = delete;
    PreciseEstimator& operator=(const PreciseEstimator&) = delete;

    // Prepares for `sampleRate` hertz (any positive rate up to twice the tuner's highest) and blocks of at
    // most `maxBlockFrames`; forgets what was heard. Allocates. Any other rate (not a number, 0, negative,
    // far too high) leaves it unprepared: estimate() then answers 0.
    void prepare(double sampleRate, std::uint32_t maxBlockFrames);
    // Forgets the samples and the held note, as after prepare(). Allocates nothing.
    void reset() noexcept;

    // The frequency in hertz of the latest samples with this block appended, or 0 for no pitch (below the
    // level or the clarity gate, unprepared). Null samples are an empty block; a block longer than the one
    // prepared for is taken whole (only its latest window counts). Non-finite samples count as 0.
    float estimate(const float* samples, std::uint32_t frames) noexcept;

    // The clarity of the latest estimate's peak (0 ... 1), 0 when there was none.
    float clarity() const noexcept { return clarity_; }
    // The window's length in frames at the prepared rate.
    std::uint32_t windowFrames() const noexcept { return window_; }

  private:
    // Half-band stages bring the analysis rate down to between 10 and 20 kHz: every fundamental and its
    // strong harmonics stay, and the transform's cost no longer depends on the rate.
    static constexpr double kLowestAnalysisRate = 10000.0;
    // The input samples kept at their own rate for the shortest periods' refinement, and how far from the
    // coarse period's multiple it looks (input samples).
    static constexpr std::uint32_t kRecent = 1536;
    static constexpr std::int64_t kFullRateReach = 3;
    // Blocks a held note may be confirmed at its own period between two full analyses.
    static constexpr std::uint32_t kQuickBlocks = 5;

    // The steps of estimate(), in the order it takes them; noPitch() ends it at a gate.
    float noPitch() noexcept;
    double centreWindow() noexcept;
    void overlapEnergies(double energy) noexcept;
    void powerSpectrum() noexcept;
    void normalisedDifference() noexcept;
    std::uint32_t keyMaxima(float& best) noexcept;
    std::uint32_t choosePeak(std::uint32_t count, float best) const noexcept;
    std::uint32_t correctOctave(std::uint32_t chosen, std::uint32_t count) const noexcept;

    void push(const float* samples, std::uint32_t frames) noexcept;
    void append(const float* samples, std::uint32_t frames) noexcept;
    void correlationAt(double lag, double& value, double& slope, double& curve) const noexcept;
    double overlapEnergyAt(double lag) const noexcept;
    float heightOf(std::uint32_t lag) const noexcept;
    double shareOffMultiples(double hertz, std::uint32_t multiple) const noexcept;
    double refinedPeriod(std::uint32_t lag) const noexcept;
    float answer(double period, float clarity) noexcept;
    bool confirmHeld(const float* x, double& period, float& height) const noexcept;
    double inputRatePeak(double full, double span, std::int64_t reach) const noexcept;
    double fullRatePeriod(double period) const noexcept;

    double rate_ = 0.0;         // the analysis rate, after decimation
    std::uint32_t window_ = 0;  // frames in the analysis window
    std::uint32_t minLag_ = 0;  // shortest period looked at, frames
    std::uint32_t maxLag_ = 0;  // longest period looked at, frames
    std::uint32_t fftSize_ = 0; // zero-padded length: linear, not circular, correlation up to maxLag_
    std::uint32_t chunk_ = 1;   // input samples taken at a time: the longest block
    std::vector<HalfBandDecimator> stages_; // none below 20 kHz, one per halving above
    std::vector<float> input_, halved_;     // one chunk after the sanitising and after each stage
    std::vector<float> recent_;             // the latest kRecent input samples, oldest first
    std::vector<float> history_;            // the latest window_ analysis samples, oldest first
    std::vector<float> frame_;              // the window without its mean, zero-padded to fftSize_
    std::vector<float> spectrum_;           // fftSize_ / 2 + 1 complex bins, interleaved
    std::vector<float> nsdf_;               // the normalised square-difference function, lags 0 ... maxLag_
    std::vector<double> cumulative_;        // the power below each bin, bins 0 ... fftSize_ / 2 + 1
    float pole_ = 0.0f;                     // the analysis low-pass's pole
    float lowpass_ = 0.0f;                  // and its state
    std::vector<float> overlap_;       // m(t), the energy of the overlapping parts, lags 0 ... maxLag_ + 1
    std::vector<std::uint32_t> peaks_; // the key maxima of nsdf_, by lag
    std::vector<float> heights_;       // their interpolated heights
    std::vector<unsigned char> forwardState_, inverseState_; // KissFFT's plans, in memory we own
    double heldPeriod_ = 0.0;              // the period of the latest estimate, frames; 0 when none
    double recentPeriods_[2] = {0.0, 0.0}; // the two before it, oldest first; 0 when none
    float clarity_ = 0.0f;
    float heldClarity_ = 0.0f;    // the clarity the latest full analysis found the held note at
    std::uint32_t quickLeft_ = 0; // blocks that may still confirm it without one
};

} // namespace quillane
