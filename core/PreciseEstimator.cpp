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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillane {

namespace {

// Peaks at lags shorter than this are refined at a multiple of the period instead: a parabola through three
// samples of a peak only a few samples wide is biased by a fraction of a sample, which at a lag of 10 is
// several cents; the exact peak of r(t) at ten times the lag, found from the spectrum, divides what is left
// of any error by ten.
constexpr double kShortestRefinedLag = 80.0;
// Rates above this leave the estimator unprepared (hertz): twice the tuner's highest.
constexpr double kHighestRate = 1536000.0;

// A held period and a new peak are the same note within this ratio (a quarter of a semitone).
constexpr double kSameNote = 1.0145;
// The peak at a multiple of the period must keep this much of the first one's height to stand in for it.
constexpr double kMultipleClarity = 0.9;
// Periods shorter than this many analysis samples (above 1.4 kHz at 11 kHz) are refined at the input's rate.
constexpr double kFullRateLag = 8.0;
// There the peak is looked for at a multiple of the period at least this many input samples long, within
// this many samples of where the coarse period puts it.
constexpr double kFullRateSpan = 64.0;

// Key maxima at shorter lags are measured on the spectrum's exact r(t): at the analysis rate a peak only a
// few samples wide is sampled well below its top, which would hide the first period behind a later one.
constexpr std::uint32_t kExactLag = 12;
// A period whose harmonics off the multiples of 2 or 3 hold less than this share of the power is that
// multiple of the pitch's period.
constexpr double kSubharmonicShare = 0.015;
// A period's multiple is the pitch when the harmonics of that lower pitch off the multiples hold at least
// this share: well above the leakage of the window's edges, well below what a real low note keeps.
constexpr double kLowerShare = 0.3;

// A full analysis whose peak reached this clarity lets the next kQuickBlocks blocks confirm the note at its
// own period, as long as each keeps this fraction of that clarity.
constexpr float kQuickClarity = 0.9f;
constexpr double kQuickFraction = 0.97;

// Periods within this many octaves of each other (a third of a semitone) belong to one held note.
constexpr double kSameStretch = 1.0 / 36.0;

// The analysis signal goes through a one-pole low-pass with this corner (hertz), its power falling as
// 1 / (1 + (f / corner)^2) above it: the lower partials decide the period, as the ear and a string's
// stretched upper partials would have it.
constexpr double kWeightCorner = 1600.0;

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

// n(t) of the `window` samples from `x` (the centred window, or the latest input) at the Count lags from
// `first` on: the same sums the transform gives. The lags are summed together while every lag's overlap
// lasts, each window sample loaded and squared once for all of them and no sum waiting on the one before;
// each lag's sums take their products in the same order as a lag summed alone, so its value is the same to
// the bit.
template <std::uint32_t Count>
void nsdfRun(const float* x, std::uint32_t window, std::uint32_t first, double (&values)[Count]) noexcept {
    Lanes r4[Count], m4[Count];
#pragma GCC unroll 8
    for (std::uint32_t i = 0; i < Count; ++i)
        r4[i] = m4[i] = Lanes{0.0f, 0.0f, 0.0f, 0.0f};
    const std::uint32_t shared = window - (first + Count - 1);
    std::uint32_t j = 0;
    for (; j + 4 <= shared; j += 4) {
        Lanes a;
        std::memcpy(&a, x + j, sizeof a);
        const Lanes aa = a * a;
#pragma GCC unroll 8
        for (std::uint32_t i = 0; i < Count; ++i) {
            Lanes b;
            std::memcpy(&b, x + j + first + i, sizeof b);
            r4[i] += a * b;
            m4[i] += aa + b * b;
        }
    }
    for (std::uint32_t i = 0; i < Count; ++i) {
        const std::uint32_t t = first + i, n = window - t;
        std::uint32_t k = j;
        for (; k + 4 <= n; k += 4) {
            Lanes a, b;
            std::memcpy(&a, x + k, sizeof a);
            std::memcpy(&b, x + k + t, sizeof b);
            r4[i] += a * b;
            m4[i] += a * a + b * b;
        }
        double r = double(r4[i][0]) + r4[i][1] + r4[i][2] + r4[i][3];
        double m = double(m4[i][0]) + m4[i][1] + m4[i][2] + m4[i][3];
        for (; k < n; ++k) {
            r += double(x[k]) * x[k + t];
            m += double(x[k]) * x[k] + double(x[k + t]) * x[k + t];
        }
        values[i] = m > 0.0 ? 2.0 * r / m : 0.0;
    }
}

} // namespace

void PreciseEstimator::prepare(double sampleRate, std::uint32_t maxBlockFrames) {
    rate_ = 0.0;
    window_ = 0;
    // The tuner runs at 768 kHz at most; far beyond, the stages would only pile up.
    if (!(sampleRate > 0.0) || !(sampleRate <= kHighestRate)) {
        history_.clear();
        return;
    }
    chunk_ = std::max<std::uint32_t>(maxBlockFrames, 1);
    stages_.clear();
    while (sampleRate >= 2.0 * kLowestAnalysisRate) {
        stages_.emplace_back();
        sampleRate /= 2.0;
    }
    // Only the last stage must keep its band clean; what the earlier ones fold lies above it.
    for (std::size_t k = 0; k < stages_.size(); ++k)
        stages_[k].prepare(chunk_, k + 1 == stages_.size());
    rate_ = sampleRate;
    input_.assign(chunk_, 0.0f);
    recent_.assign(kRecent, 0.0f);
    halved_.assign(chunk_ / 2 + 1, 0.0f);
    maxLag_ = static_cast<std::uint32_t>(std::ceil(sampleRate / kLowestPitch));
    minLag_ = std::max<std::uint32_t>(2, static_cast<std::uint32_t>(std::floor(sampleRate / kHighestPitch)));
    window_ = static_cast<std::uint32_t>(std::ceil(kWindowPeriods * sampleRate / kLowestPitch));
    // Zero padding of at least the longest lag makes the circular correlation the linear one there.
    fftSize_ = static_cast<std::uint32_t>(kiss_fftr_next_fast_size_real(static_cast<int>(window_ + maxLag_)));
    history_.assign(window_, 0.0f);
    frame_.assign(fftSize_, 0.0f);
    spectrum_.assign(2 * (fftSize_ / 2 + 1), 0.0f);
    cumulative_.assign(fftSize_ / 2 + 2, 0.0);
    nsdf_.assign(maxLag_ + 6, 0.0f);
    overlap_.assign(maxLag_ + 6, 0.0f);
    peaks_.assign(maxLag_ + 2, 0);
    heights_.assign(maxLag_ + 2, 0.0f);
    pole_ = static_cast<float>(std::exp(-2.0 * M_PI * kWeightCorner / sampleRate));
    makePlan(forwardState_, static_cast<int>(fftSize_), 0);
    makePlan(inverseState_, static_cast<int>(fftSize_), 1);
    reset();
}

void PreciseEstimator::reset() noexcept {
    std::fill(history_.begin(), history_.end(), 0.0f);
    for (HalfBandDecimator& stage : stages_)
        stage.reset();
    std::fill(recent_.begin(), recent_.end(), 0.0f);
    heldPeriod_ = 0.0;
    recentPeriods_[0] = recentPeriods_[1] = 0.0;
    clarity_ = 0.0f;
    lowpass_ = 0.0f;
    heldClarity_ = 0.0f;
    quickLeft_ = 0;
}

void PreciseEstimator::push(const float* samples, std::uint32_t frames) noexcept {
    const std::uint32_t taken = std::min(frames, window_);
    const float* from = samples + (frames - taken);
    float* h = history_.data();
    std::memmove(h, h + taken, (window_ - taken) * sizeof(float));
    // The low-pass runs over every sample, those the window no longer holds too, so that its state is the
    // same whatever the block lengths.
    float y = lowpass_;
    const float a = pole_, b = 1.0f - pole_;
    for (std::uint32_t i = 0; i < frames - taken; ++i)
        y = a * y + b * samples[i];
    float* to = h + (window_ - taken);
    for (std::uint32_t i = 0; i < taken; ++i)
        to[i] = y = a * y + b * from[i];
    lowpass_ = y;
}

void PreciseEstimator::append(const float* samples, std::uint32_t frames) noexcept {
    if (samples == nullptr || frames == 0) return;
    for (std::uint32_t done = 0; done < frames;) {
        std::uint32_t n = std::min(chunk_, frames - done);
        // Anything not finite, or far beyond any full scale, would poison the sums of the whole window: it
        // counts as 0.
        float* x = input_.data();
        std::uint32_t i = 0;
#if defined(__SSE2__)
        const __m128 limit = _mm_set1_ps(1024.0f), magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        for (; i + 4 <= n; i += 4) {
            const __m128 v = _mm_loadu_ps(samples + done + i);
            // Not-a-number compares false, so it is cleared with the infinities and the far too large.
            const __m128 keep = _mm_cmple_ps(_mm_and_ps(v, magnitude), limit);
            _mm_storeu_ps(x + i, _mm_and_ps(v, keep));
        }
#endif
        for (; i < n; ++i) {
            const float v = samples[done + i];
            x[i] = std::fabs(v) <= 1024.0f ? v : 0.0f; // not-a-number compares false
        }
        done += n;
        // The latest input samples at their own rate, for the refinement of the shortest periods.
        const std::uint32_t kept = std::min(n, kRecent);
        std::memmove(recent_.data(), recent_.data() + kept, (kRecent - kept) * sizeof(float));
        std::memcpy(recent_.data() + (kRecent - kept), x + (n - kept), kept * sizeof(float));
        // Each stage reads the previous one's output; the outputs only ever get shorter, so one buffer
        // beside the input serves every stage in turn.
        float* from = x;
        for (std::size_t k = 0; k < stages_.size(); ++k) {
            float* to = k % 2 == 0 ? halved_.data() : x;
            n = stages_[k].process(from, n, to);
            from = to;
        }
        push(from, n);
    }
}

// r(t) at a fractional lag from the power spectrum, with its first and second derivatives: the window is
// band-limited, so is its autocorrelation, and the inverse transform evaluated at t is exact there.
void PreciseEstimator::correlationAt(double t, double& value, double& slope, double& curve) const noexcept {
    const auto* bins = reinterpret_cast<const kiss_fft_cpx*>(spectrum_.data());
    const std::uint32_t half = fftSize_ / 2;
    const double w = 2.0 * M_PI * t / fftSize_, step = 2.0 * M_PI / fftSize_;
    // A rotating phasor e^{i k w}, one multiplication per bin instead of a cosine and a sine.
    const double dc = std::cos(w), ds = std::sin(w);
    double c = dc, s = ds;
    double v = bins[0].r, d1 = 0.0, d2 = 0.0;
    for (std::uint32_t k = 1; k < half; ++k) {
        const double p = 2.0 * bins[k].r, kk = k * step;
        v += p * c;
        d1 -= p * kk * s;
        d2 -= p * kk * kk * c;
        const double nc = c * dc - s * ds;
        s = s * dc + c * ds;
        c = nc;
    }
    const double last = bins[half].r * std::cos(M_PI * t);
    v += last;
    d2 -= last * M_PI * M_PI;
    d1 -= bins[half].r * M_PI * std::sin(M_PI * t);
    value = v / fftSize_;
    slope = d1 / fftSize_;
    curve = d2 / fftSize_;
}

// m(t) between integer lags, linearly.
double PreciseEstimator::overlapEnergyAt(double t) const noexcept {
    const auto i = static_cast<std::uint32_t>(std::clamp(t, 0.0, double(maxLag_)));
    const double f = t - i;
    return overlap_[i] * (1.0 - f) + overlap_[i + 1] * f;
}

// The height of the key maximum at integer lag `lag`: a parabola's vertex for long lags; for short ones,
// whose peaks are only a few samples wide, n(t) at the vertex computed exactly from the spectrum.
float PreciseEstimator::heightOf(std::uint32_t lag) const noexcept {
    const double a = nsdf_[lag - 1], b = nsdf_[lag], c = nsdf_[lag + 1];
    const double curve = a - 2.0 * b + c;
    const double shift = curve < 0.0 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0.0;
    if (lag >= kExactLag) return static_cast<float>(b - 0.25 * (a - c) * shift);
    double value = 0.0, slope = 0.0, bend = 0.0;
    correlationAt(lag + shift, value, slope, bend);
    const double m = overlapEnergyAt(lag + shift);
    return m > 0.0 ? static_cast<float>(2.0 * value / m) : 0.0f;
}

// The share of the harmonics of `hertz` that are not multiples of `multiple` in the power of all its
// harmonics below the band's top: near 0 when `hertz` is really a subharmonic of the pitch.
double PreciseEstimator::shareOffMultiples(double hertz, std::uint32_t multiple) const noexcept {
    const double* sums = cumulative_.data();
    const double binHertz = rate_ / fftSize_;
    const double top = 0.45 * rate_;
    double off = 0.0, all = 0.0;
    for (std::uint32_t h = 1; h * hertz < top; ++h) {
        const double centre = h * hertz / binHertz, reach = std::max(1.0, 0.3 * hertz / binHertz);
        const auto from = static_cast<std::uint32_t>(std::max(0.0, std::ceil(centre - reach)));
        const auto to = std::min(fftSize_ / 2, static_cast<std::uint32_t>(std::floor(centre + reach)));
        const double band = to >= from ? sums[to + 1] - sums[from] : 0.0;
        all += band;
        if (h % multiple != 0) off += band;
    }
    return all > 0.0 ? off / all : 1.0;
}

// The period in analysis samples at the key maximum `lag`, refined by a parabola through the peak: for long
// lags the peak itself; for shorter ones the peak at a multiple of the period at least kShortestRefinedLag
// long, which divides a fraction of a sample's bias by the multiple; for the shortest, a few samples at the
// analysis rate, the peak of n(t) at the input's own rate over its latest samples.
double PreciseEstimator::refinedPeriod(std::uint32_t lag) const noexcept {
    const auto vertex = [&](std::uint32_t t) {
        const double a = nsdf_[t - 1], b = nsdf_[t], c = nsdf_[t + 1];
        const double curve = a - 2.0 * b + c;
        return t + (curve < 0.0 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0.0);
    };
    const double period = vertex(lag);
    if (period >= kShortestRefinedLag) return period;
    if (period < kFullRateLag && !stages_.empty()) return fullRatePeriod(period);
    const double multiple = std::floor(std::min(kShortestRefinedLag, double(maxLag_)) / period);
    if (multiple < 2.0) return period;
    const auto at = static_cast<std::uint32_t>(std::lround(period * multiple));
    // The highest sample within a third of a period of the expected place.
    const auto reach = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(period / 3.0));
    std::uint32_t top = at;
    for (std::uint32_t t = at - std::min(at - 1, reach); t <= std::min(maxLag_, at + reach); ++t)
        if (nsdf_[t] > nsdf_[top]) top = t;
    if (top <= 1 || top > maxLag_ || nsdf_[top] < kMultipleClarity * nsdf_[lag]) return period;
    return vertex(top) / multiple;
}

// n(t) at the input's rate over its latest kRecent samples, at the lags within `reach` of a multiple of
// the input-rate period `full` at least `span` long: the period refined by a parabola through the highest,
// or 0 when the highest lies at the edge of the search.
double PreciseEstimator::inputRatePeak(double full, double span, std::int64_t reach) const noexcept {
    const double multiple = std::max(1.0, std::floor(span / full));
    const auto centre = static_cast<std::int64_t>(std::lround(full * multiple));
    const float* x = recent_.data();
    double values[2 * kFullRateReach + 1];
    // The lags summed together where none is clamped (the usual case), else one at a time.
    if (centre - reach >= 1 && centre + reach <= std::int64_t(kRecent / 2) && reach == kFullRateReach) {
        nsdfRun(x, kRecent, static_cast<std::uint32_t>(centre - reach), values);
    } else if (centre - reach >= 1 && centre + reach <= std::int64_t(kRecent / 2) && reach == 2) {
        double five[5];
        nsdfRun(x, kRecent, static_cast<std::uint32_t>(centre - reach), five);
        std::copy(five, five + 5, values);
    } else {
        for (std::int64_t d = -reach; d <= reach; ++d) {
            double one[1];
            nsdfRun(x, kRecent,
                    static_cast<std::uint32_t>(std::clamp<std::int64_t>(centre + d, 1, kRecent / 2)), one);
            values[d + reach] = one[0];
        }
    }
    std::int64_t top = -reach;
    for (std::int64_t d = -reach + 1; d <= reach; ++d)
        if (values[d + reach] > values[top + reach]) top = d;
    if (top == -reach || top == reach) return 0.0;
    const double a = values[top + reach - 1], b = values[top + reach], c = values[top + reach + 1];
    const double curve = a - 2.0 * b + c;
    const double lag =
        double(centre + top) + (curve < 0.0 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0.0);
    return lag / multiple;
}

// A short period refined at the input's rate: first near a multiple about kFullRateSpan long, found from the
// coarse period, then near one four times as long from that, which divides the parabola's bias by four
// again. The period back in analysis samples; the coarse one when a search misses.
double PreciseEstimator::fullRatePeriod(double period) const noexcept {
    const double factor = double(1u << stages_.size());
    const double first = inputRatePeak(period * factor, kFullRateSpan, kFullRateReach);
    if (first == 0.0) return period;
    const double second = inputRatePeak(first, 4.0 * kFullRateSpan, 2);
    return (second != 0.0 ? second : first) / factor;
}

float PreciseEstimator::estimate(const float* samples, std::uint32_t frames) noexcept {
    clarity_ = 0.0f;
    if (window_ == 0) return 0.0f;
    append(samples, frames);
    const double energy = centreWindow();
    if (!(energy > kLevelGate * kLevelGate * window_)) return noPitch();

    // A note held through a full analysis is confirmed at its own period for a few blocks, without the
    // transforms; the full analysis comes back at least every kQuickBlocks + 1 blocks, and at once when
    // anything is in doubt.
    if (quickLeft_ > 0 && heldPeriod_ > 0.0) {
        double period = 0.0;
        float height = 0.0f;
        if (confirmHeld(frame_.data(), period, height)) {
            --quickLeft_;
            return answer(period, height);
        }
    }
    quickLeft_ = 0;

    // The full analysis: n(t) over every lag, its key maxima, the one that is the period, its octave.
    std::fill(frame_.data() + window_, frame_.data() + fftSize_, 0.0f);
    overlapEnergies(energy);
    powerSpectrum();
    normalisedDifference();
    float best = 0.0f;
    const std::uint32_t count = keyMaxima(best);
    if (count == 0 || best < kClarityGate) return noPitch();
    std::uint32_t chosen = choosePeak(count, best);
    if (heights_[chosen] < kClarityGate) return noPitch();
    chosen = correctOctave(chosen, count);

    const double period = refinedPeriod(peaks_[chosen]);
    heldClarity_ = heights_[chosen];
    quickLeft_ = heldClarity_ >= kQuickClarity ? kQuickBlocks : 0;
    return answer(period, heights_[chosen]);
}

// No pitch in this block: the held note and its history are forgotten, so the next note answers at once.
float PreciseEstimator::noPitch() noexcept {
    heldPeriod_ = 0.0;
    quickLeft_ = 0;
    recentPeriods_[0] = recentPeriods_[1] = 0.0;
    return 0.0f;
}

// The window without its mean into frame_, and its energy for the level gate; four lanes of float sums are
// exact enough for a gate and a normalisation.
double PreciseEstimator::centreWindow() noexcept {
    const float* h = history_.data();
    float* x = frame_.data();
    const std::uint32_t lanes = window_ / 4 * 4;
    Lanes sum4 = {0.0f, 0.0f, 0.0f, 0.0f};
    for (std::uint32_t i = 0; i < lanes; i += 4) {
        Lanes v;
        std::memcpy(&v, h + i, sizeof v);
        sum4 += v;
    }
    float sum = sum4[0] + sum4[1] + sum4[2] + sum4[3];
    for (std::uint32_t i = lanes; i < window_; ++i)
        sum += h[i];
    const float mean = sum / static_cast<float>(window_);
    Lanes energy4 = {0.0f, 0.0f, 0.0f, 0.0f};
    for (std::uint32_t i = 0; i < lanes; i += 4) {
        Lanes v;
        std::memcpy(&v, h + i, sizeof v);
        v -= mean;
        std::memcpy(x + i, &v, sizeof v);
        energy4 += v * v;
    }
    double energy = double(energy4[0]) + energy4[1] + energy4[2] + energy4[3];
    for (std::uint32_t i = lanes; i < window_; ++i) {
        x[i] = h[i] - mean;
        energy += double(x[i]) * x[i];
    }
    return energy;
}

// m(t) = the sum of x(j)^2 + x(j + t)^2 over the overlap, one step per lag from the window's `energy`,
// before the window's samples make way for the correlation.
void PreciseEstimator::overlapEnergies(double energy) noexcept {
    const float* x = frame_.data();
    double m = 2.0 * energy;
    overlap_[0] = static_cast<float>(m);
    for (std::uint32_t t = 1; t <= maxLag_ + 1; ++t) {
        const double a = x[t - 1], b = x[window_ - t];
        m -= a * a + b * b;
        overlap_[t] = static_cast<float>(std::max(m, 0.0));
    }
}

// The power spectrum of the zero-padded window into spectrum_ (its real parts), and the power below each
// bin into cumulative_, so that a band's power is one subtraction (the octave checks add many).
void PreciseEstimator::powerSpectrum() noexcept {
    auto* bins = reinterpret_cast<kiss_fft_cpx*>(spectrum_.data());
    kiss_fftr(plan(forwardState_), frame_.data(), bins);
    for (std::uint32_t k = 0; k <= fftSize_ / 2; ++k) {
        bins[k].r = bins[k].r * bins[k].r + bins[k].i * bins[k].i;
        bins[k].i = 0.0f;
    }
    double below = 0.0;
    for (std::uint32_t k = 0; k <= fftSize_ / 2; ++k) {
        cumulative_[k] = below;
        below += bins[k].r;
    }
    cumulative_[fftSize_ / 2 + 1] = below;
}

// The autocorrelation r(t), the inverse transform of the power spectrum scaled by the transform's size, into
// frame_; then n(t) = 2 r(t) / m(t) into nsdf_.
void PreciseEstimator::normalisedDifference() noexcept {
    auto* bins = reinterpret_cast<kiss_fft_cpx*>(spectrum_.data());
    float* r = frame_.data();
    kiss_fftri(plan(inverseState_), bins, r);
    const double scale = 2.0 / fftSize_;
    // Four lags at a time; an overlap without energy (a window of a few samples) gives 0.
    const float scale32 = static_cast<float>(scale);
    const float* m32 = overlap_.data();
    float* n32 = nsdf_.data();
    std::uint32_t d = 0;
    for (; d + 4 <= maxLag_ + 2; d += 4) {
        Lanes rv, mv;
        std::memcpy(&rv, r + d, sizeof rv);
        std::memcpy(&mv, m32 + d, sizeof mv);
        const Lanes tiny = {1e-30f, 1e-30f, 1e-30f, 1e-30f};
        Lanes nv = rv * scale32 / (mv + tiny);
        std::memcpy(n32 + d, &nv, sizeof nv);
    }
    for (; d <= maxLag_ + 1; ++d)
        n32[d] = m32[d] > 0.0f ? r[d] * scale32 / m32[d] : 0.0f;
    nsdf_[0] = 1.0f;
}

// The key maxima into peaks_ and heights_: the highest point of each positive stretch after n(t) first goes
// negative, each with its interpolated height. Their number; `best` the highest height.
std::uint32_t PreciseEstimator::keyMaxima(float& best) noexcept {
    std::uint32_t count = 0, current = 0;
    bool negative = false;
    best = 0.0f;
    const auto keep = [&](std::uint32_t lag) {
        if (lag < minLag_) return;
        peaks_[count] = lag;
        heights_[count] = heightOf(lag);
        best = std::max(best, heights_[count]);
        ++count;
    };
    for (std::uint32_t t = 1; t <= maxLag_; ++t) {
        const float v = nsdf_[t];
        if (!negative) {
            negative = v < 0.0f;
            continue;
        }
        if (v > 0.0f) {
            if (current == 0 || v > nsdf_[current]) current = t;
        } else if (current != 0) {
            keep(current);
            current = 0;
        }
    }
    // A stretch still rising at the longest lag has no maximum inside the range.
    if (current != 0 && current < maxLag_ && nsdf_[current] >= nsdf_[current + 1]) keep(current);
    return count;
}

// The key maximum that is the period, of the `count` found, `best` the highest: the held one while its peak
// stays near the best and the spectrum still holds its own harmonics (not only those of an octave up, where
// a player may have gone), else the first that nearly reaches the best.
std::uint32_t PreciseEstimator::choosePeak(std::uint32_t count, float best) const noexcept {
    std::uint32_t chosen = count;
    if (heldPeriod_ > 0.0) {
        for (std::uint32_t p = 0; p < count; ++p) {
            const double ratio = peaks_[p] / heldPeriod_;
            if (ratio < kSameNote && ratio > 1.0 / kSameNote && heights_[p] >= kHoldFraction * best &&
                shareOffMultiples(rate_ / peaks_[p], 2) >= kSubharmonicShare) {
                chosen = p;
                break;
            }
        }
    }
    for (std::uint32_t p = 0; chosen == count && p < count; ++p)
        if (heights_[p] >= kFirstPeakFraction * best) chosen = p;
    return chosen;
}

// Octave checks on the spectrum, from the key maximum `chosen` of `count`. One at two or three times the
// period is the pitch when the harmonics of that lower pitch off the multiples hold a fair share of the
// power (a plucked string's fundamental dies before its octave does). A period whose own harmonics off the
// multiples of 2 or 3 hold almost none of it is that multiple of the pitch's (a sample whose waveform repeats
// over two or three periods, a 16-foot rank under an 8-foot one), when a key maximum stands at the shorter
// one. The key maximum that is the pitch.
std::uint32_t PreciseEstimator::correctOctave(std::uint32_t chosen, std::uint32_t count) const noexcept {
    const auto near = [&](double lag) {
        for (std::uint32_t p = 0; p < count; ++p)
            if (std::fabs(peaks_[p] - lag) <= std::max(1.0, 0.03 * lag) && heights_[p] >= kClarityGate)
                return p;
        return count;
    };
    bool lowered = false;
    for (std::uint32_t k = 2; k <= 3 && !lowered; ++k) {
        const std::uint32_t longer = near(peaks_[chosen] * double(k));
        if (longer != count && shareOffMultiples(rate_ / peaks_[longer], k) >= kLowerShare) {
            chosen = longer;
            lowered = true;
        }
    }
    for (std::uint32_t k = 3; k >= 2 && !lowered; --k) {
        const std::uint32_t shorter = near(peaks_[chosen] / double(k));
        if (shorter != count && shorter < chosen &&
            shareOffMultiples(rate_ / peaks_[chosen], k) <= kSubharmonicShare)
            chosen = shorter;
    }
    return chosen;
}

// The answer for a block whose period is `period`: a held note is steadied by the median of its latest
// three periods; a new note, or the first blocks of one, is answered at once.
float PreciseEstimator::answer(double period, float clarity) noexcept {
    heldPeriod_ = period;
    clarity_ = clarity;
    const double previous = recentPeriods_[1], before = recentPeriods_[0];
    recentPeriods_[0] = previous;
    recentPeriods_[1] = period;
    const auto same = [&](double other) {
        return other > 0.0 && std::fabs(std::log2(other / period)) < kSameStretch;
    };
    if (same(previous) && same(before)) {
        const double median =
            std::max(std::min(period, previous), std::min(std::max(period, previous), before));
        return static_cast<float>(rate_ / median);
    }
    return static_cast<float>(rate_ / period);
}

// The held period confirmed in the time domain: n(t) peaks within a sample or two of it, nearly as high as
// when the full analysis found it, and neither half nor a third of it comes near that height (the player
// went up an octave or a twelfth, which only the full analysis tells from the held note). The period
// refined as the full analysis refines it; false when anything is in doubt.
bool PreciseEstimator::confirmHeld(const float* x, double& period, float& height) const noexcept {
    const double held = heldPeriod_;
    if (held < kFullRateLag || held + 3.0 > maxLag_) return false;
    // The highest of n(t) at the five lags around `at`, refined by a parabola; false at the edge.
    const auto peakNear = [&](double at, double& lag, double& top) {
        const auto centre = static_cast<std::uint32_t>(std::lround(at));
        if (centre < 3 || centre + 2 > maxLag_) return false;
        double v[5];
        nsdfRun(x, window_, centre - 2, v);
        std::uint32_t best = 0;
        for (std::uint32_t i = 1; i < 5; ++i)
            if (v[i] > v[best]) best = i;
        if (best == 0 || best == 4) return false;
        const double a = v[best - 1], b = v[best], c = v[best + 1];
        const double curve = a - 2.0 * b + c;
        const double shift = curve < 0.0 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0.0;
        lag = centre - 2.0 + best + shift;
        top = b - 0.25 * (a - c) * shift;
        return true;
    };
    double lag = 0.0, top = 0.0;
    if (!peakNear(held, lag, top) || top < kQuickFraction * heldClarity_ || top < kClarityGate) return false;
    for (double k : {2.0, 3.0}) {
        const double shorter = lag / k;
        if (shorter < minLag_ + 2.0) continue;
        const auto at = static_cast<std::uint32_t>(std::lround(shorter));
        double around[3];
        nsdfRun(x, window_, at - 1, around);
        const double rival = std::max({around[0], around[1], around[2]});
        if (rival >= kFirstPeakFraction * top) return false;
    }
    period = lag;
    height = static_cast<float>(top);
    if (lag < kShortestRefinedLag) {
        const double multiple = std::floor(std::min(kShortestRefinedLag, double(maxLag_ - 3)) / lag);
        double far = 0.0, farTop = 0.0;
        if (multiple >= 2.0 && peakNear(lag * multiple, far, farTop) && farTop >= kMultipleClarity * top)
            period = far / multiple;
    }
    return true;
}

} // namespace quillane
