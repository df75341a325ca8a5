// SPDX-License-Identifier: MIT
// The precise estimator, after McLeod and Wyvill, "A smarter way to find pitch" (2005): the normalised
// square-difference function n(t) = 2 r(t) / m(t), r the autocorrelation of the window and m the energy of
// the two overlapping parts, peaks at every period with 1 for a perfectly periodic window; the first "key
// maximum" near the highest is the period. The autocorrelation comes from one forward and one inverse real
// FFT. [one thread at a time]
#include "PreciseEstimator.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quillane {

namespace {

// Peaks at lags shorter than this are refined at a multiple of the period instead: a parabola through three
// samples of a peak only a few samples wide is biased by a fraction of a sample, which at a lag of 10 is
// several cents; the same bias at ten times the lag is a tenth of it.
constexpr double kShortestRefinedLag = 80.0;
// The multiple's peak must keep this much of the first one's clarity to stand in for it.
constexpr double kMultipleClarity = 0.9;
// A held period and a new peak are the same note within this ratio (a quarter of a semitone).
constexpr double kSameNote = 1.0145;

// Four floats added and multiplied at once where the target can (the compiler's vector extension).
using Lanes = float __attribute__((vector_size(16)));

// A plan in memory the estimator owns: KissFFT tells the size it needs, then builds the plan there.
void makePlan(std::vector<unsigned char>& memory, int size, int inverse) {
    std::size_t length = 0;
    kiss_fftr_alloc(size, inverse, nullptr, &length);
    memory.assign(length, 0);
    kiss_fftr_alloc(size, inverse, memory.data(), &length);
}

kiss_fftr_cfg plan(std::vector<unsigned char>& memory) {
    return reinterpret_cast<kiss_fftr_cfg>(memory.data());
}

} // namespace

void PreciseEstimator::prepare(double sampleRate, std::uint32_t maxBlockFrames) {
    rate_ = 0.0;
    window_ = 0;
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate)) {
        history_.clear();
        return;
    }
    // Half the rate still holds every fundamental and the harmonics that matter from 32 kHz up, and halves
    // the transform.
    factor_ = sampleRate >= 32000.0 ? 2 : 1;
    sampleRate /= factor_;
    rate_ = sampleRate;
    // A windowed-sinc half-band filter: flat to about 0.35 of the analysis rate, below -70 dB from 0.65 on,
    // so that nothing folds into the range of the fundamentals and their strong harmonics. Its even taps
    // but the centre are 0; the odd ones are kept, the Blackman window applied.
    taps_.assign(factor_ == 2 ? kHalfTaps : 0, 0.0f);
    double gain = 0.5;
    std::vector<double> odd(taps_.size());
    for (std::size_t j = 0; j < taps_.size(); ++j) {
        const double n = 2.0 * j + 1.0, span = 2.0 * kHalfTaps;
        const double window = 0.42 + 0.5 * std::cos(M_PI * n / span) + 0.08 * std::cos(2.0 * M_PI * n / span);
        odd[j] = std::sin(M_PI * n / 2.0) / (M_PI * n) * window;
        gain += 2.0 * odd[j];
    }
    for (std::size_t j = 0; j < taps_.size(); ++j)
        taps_[j] = static_cast<float>(odd[j] / gain);
    centreTap_ = static_cast<float>(0.5 / gain);
    staging_.assign(kMemory + std::max<std::uint32_t>(maxBlockFrames, 1), 0.0f);
    chunk_ = std::max<std::uint32_t>(maxBlockFrames, 1);
    maxLag_ = static_cast<std::uint32_t>(std::ceil(sampleRate / kLowestPitch));
    minLag_ = std::max<std::uint32_t>(2, static_cast<std::uint32_t>(std::floor(sampleRate / kHighestPitch)));
    window_ = static_cast<std::uint32_t>(std::ceil(kWindowPeriods * sampleRate / kLowestPitch));
    // Zero padding of at least the longest lag makes the circular correlation the linear one there.
    fftSize_ = static_cast<std::uint32_t>(kiss_fftr_next_fast_size_real(static_cast<int>(window_ + maxLag_)));
    history_.assign(window_, 0.0f);
    frame_.assign(fftSize_, 0.0f);
    spectrum_.assign(2 * (fftSize_ / 2 + 1), 0.0f);
    nsdf_.assign(maxLag_ + 2, 0.0f);
    peaks_.assign(maxLag_ + 2, 0);
    decimated_.assign(chunk_ / 2 + 1, 0.0f);
    centres_.assign(chunk_ / 2 + 1, 0.0f);
    others_.assign(chunk_ / 2 + 1 + 2 * kHalfTaps, 0.0f);
    makePlan(forwardState_, static_cast<int>(fftSize_), 0);
    makePlan(inverseState_, static_cast<int>(fftSize_), 1);
    reset();
}

void PreciseEstimator::reset() noexcept {
    std::fill(history_.begin(), history_.end(), 0.0f);
    std::fill(staging_.begin(), staging_.end(), 0.0f);
    phase_ = 0;
    heldPeriod_ = 0.0;
    clarity_ = 0.0f;
}

void PreciseEstimator::push(const float* samples, std::uint32_t frames) noexcept {
    const std::uint32_t taken = std::min(frames, window_);
    const float* from = samples + (frames - taken);
    float* h = history_.data();
    std::memmove(h, h + taken, (window_ - taken) * sizeof(float));
    std::memcpy(h + (window_ - taken), from, taken * sizeof(float));
}

void PreciseEstimator::append(const float* samples, std::uint32_t frames) noexcept {
    if (samples == nullptr || frames == 0) return;
    const std::uint32_t memory = kMemory; // input samples the filter looks back at
    float* s = staging_.data();
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t n = std::min(chunk_, frames - done);
        // Anything not finite, or far beyond any full scale, would poison the sums of the whole window.
        for (std::uint32_t i = 0; i < n; ++i) {
            const float x = samples[done + i];
            s[memory + i] = std::isfinite(x) ? std::clamp(x, -1024.0f, 1024.0f) : 0.0f;
        }
        if (factor_ == 1) {
            push(s + memory, n);
        } else {
            // Every other input gives the filter centred kReach inputs back (a fixed delay of 0.34 ms at
            // 44.1 kHz). With the staging area split into the centres' samples (E) and the others' (O), the
            // output m is c E(m) + the sum over k of t(k) (O(m + kHalfTaps - 1 - k) + O(m + kHalfTaps + k)):
            // contiguous runs, four outputs at a time.
            const std::uint32_t outputs = n > phase_ ? (n - phase_ + 1) / 2 : 0;
            const std::uint32_t others = outputs + 2 * kHalfTaps;
            float* e = centres_.data();
            float* o = others_.data();
            for (std::uint32_t m = 0; m < outputs; ++m)
                e[m] = s[phase_ + kReach + 2 * m];
            for (std::uint32_t m = 0; m < others; ++m)
                o[m] = s[phase_ + 2 * m];
            float* y = decimated_.data();
            for (std::uint32_t m = 0; m < outputs; ++m)
                y[m] = centreTap_ * e[m];
            for (std::uint32_t k = 0; k < kHalfTaps; ++k) {
                const float tap = taps_[k];
                const float* before = o + (kHalfTaps - 1 - k);
                const float* after = o + (kHalfTaps + k);
                std::uint32_t m = 0;
                for (; m + 4 <= outputs; m += 4) {
                    Lanes a, b, sum;
                    std::memcpy(&a, before + m, sizeof a);
                    std::memcpy(&b, after + m, sizeof b);
                    std::memcpy(&sum, y + m, sizeof sum);
                    sum += tap * (a + b);
                    std::memcpy(y + m, &sum, sizeof sum);
                }
                for (; m < outputs; ++m)
                    y[m] += tap * (before[m] + after[m]);
            }
            push(y, outputs);
            const std::uint32_t i = phase_ + 2 * outputs;
            phase_ = i - n;
        }
        std::memmove(s, s + n, memory * sizeof(float));
        done += n;
    }
}

// The lag of the parabola's vertex through the peak at `lag` and its neighbours.
double PreciseEstimator::refinedPeak(std::uint32_t lag) const noexcept {
    const double a = nsdf_[lag - 1], b = nsdf_[lag], c = nsdf_[lag + 1];
    const double curve = a - 2.0 * b + c;
    if (!(curve < 0.0)) return lag;
    return lag + std::clamp(0.5 * (a - c) / curve, -0.5, 0.5);
}

float PreciseEstimator::estimate(const float* samples, std::uint32_t frames) noexcept {
    clarity_ = 0.0f;
    if (window_ == 0) return 0.0f;
    append(samples, frames);

    // 1. The level gate, on the window's RMS after its mean is taken away.
    const float* h = history_.data();
    double sum = 0.0;
    for (std::uint32_t i = 0; i < window_; ++i)
        sum += h[i];
    const float mean = static_cast<float>(sum / window_);
    float* x = frame_.data();
    double energy = 0.0;
    for (std::uint32_t i = 0; i < window_; ++i) {
        x[i] = h[i] - mean;
        energy += static_cast<double>(x[i]) * x[i];
    }
    std::fill(x + window_, x + fftSize_, 0.0f);
    if (!(energy > kLevelGate * kLevelGate * window_)) {
        heldPeriod_ = 0.0;
        return 0.0f;
    }

    // 2. The autocorrelation: the inverse transform of the power spectrum, scaled by the transform's size.
    auto* bins = reinterpret_cast<kiss_fft_cpx*>(spectrum_.data());
    kiss_fftr(plan(forwardState_), x, bins);
    for (std::uint32_t k = 0; k <= fftSize_ / 2; ++k) {
        bins[k].r = bins[k].r * bins[k].r + bins[k].i * bins[k].i;
        bins[k].i = 0.0f;
    }
    float* r = frame_.data(); // the window is read again from history_ below
    kiss_fftri(plan(inverseState_), bins, r);

    // 3. n(t) = 2 r(t) / m(t), m(t) = the sum of x(j)^2 + x(j + t)^2 over the overlap, one step per lag.
    const auto centred = [&](std::uint32_t i) { return static_cast<double>(h[i] - mean); };
    const double scale = 1.0 / fftSize_;
    double m = 2.0 * energy;
    nsdf_[0] = 1.0f;
    for (std::uint32_t t = 1; t <= maxLag_ + 1; ++t) {
        const double a = centred(t - 1), b = centred(window_ - t);
        m -= a * a + b * b;
        nsdf_[t] = m > 0.0 ? static_cast<float>(2.0 * r[t] * scale / m) : 0.0f;
    }

    // 4. The key maxima: the highest point of each positive stretch after the function first goes negative.
    std::uint32_t count = 0, current = 0;
    bool negative = false;
    float best = 0.0f;
    for (std::uint32_t t = 1; t <= maxLag_; ++t) {
        const float v = nsdf_[t];
        if (!negative) {
            negative = v < 0.0f;
            continue;
        }
        if (v > 0.0f) {
            if (current == 0 || v > nsdf_[current]) current = t;
        } else if (current != 0) {
            if (current >= minLag_) {
                peaks_[count++] = current;
                best = std::max(best, nsdf_[current]);
            }
            current = 0;
        }
    }
    // A stretch still rising at the longest lag has no maximum inside the range.
    if (current != 0 && current >= minLag_ && current < maxLag_ && nsdf_[current] >= nsdf_[current + 1]) {
        peaks_[count++] = current;
        best = std::max(best, nsdf_[current]);
    }
    if (count == 0 || best < kClarityGate) {
        heldPeriod_ = 0.0;
        return 0.0f;
    }

    // 5. The period: the held one while its peak stays near the best, else the first that nearly reaches it.
    std::uint32_t chosen = 0;
    if (heldPeriod_ > 0.0) {
        for (std::uint32_t p = 0; p < count; ++p) {
            const double ratio = peaks_[p] / heldPeriod_;
            if (ratio < kSameNote && ratio > 1.0 / kSameNote && nsdf_[peaks_[p]] >= kHoldFraction * best) {
                chosen = peaks_[p];
                break;
            }
        }
    }
    for (std::uint32_t p = 0; chosen == 0 && p < count; ++p)
        if (nsdf_[peaks_[p]] >= kFirstPeakFraction * best) chosen = peaks_[p];
    const float clarity = nsdf_[chosen];
    if (clarity < kClarityGate) {
        heldPeriod_ = 0.0;
        return 0.0f;
    }

    // 6. Refinement: a parabola through the peak, or through the peak at a multiple of a short period.
    double period = refinedPeak(chosen);
    if (period < kShortestRefinedLag) {
        const auto multiple = static_cast<std::uint32_t>(std::ceil(kShortestRefinedLag / period));
        const double far = period * multiple;
        auto at = static_cast<std::uint32_t>(std::lround(far));
        if (at + 1 <= maxLag_) {
            // The highest sample within half a period of the expected place.
            const auto reach = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(period / 2));
            std::uint32_t top = at;
            for (std::uint32_t t = at - std::min(at - 1, reach); t <= std::min(maxLag_, at + reach); ++t)
                if (nsdf_[t] > nsdf_[top]) top = t;
            if (top > 1 && top < maxLag_ + 1 && nsdf_[top] >= kMultipleClarity * clarity)
                period = refinedPeak(top) / multiple;
        }
    }
    heldPeriod_ = period;
    clarity_ = clarity;
    return static_cast<float>(rate_ / period);
}

} // namespace quillane
