// SPDX-License-Identifier: MIT
// The period estimator. The scan is written once for one sample at a time; where SSE2 exists, four samples
// are taken at once wherever that cannot change the result (see the comment at the loop). [any-thread]
#include "PeriodEstimator.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillane {

float PeriodEstimator::detectPitch(const float* samples, std::uint32_t n, float sampleRate) noexcept {
    // The block and the working state; nothing survives from the previous block.
    if (!samples) n = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(samples);
    float threshold = 0.0f; // height a positive sample must reach; 0.9 x the last recorded peak
    float amplitude = 0.0f; // largest magnitude among troughs and recorded peaks
    // A candidate other than 0 is set only inside a positive run and cleared when that run is recorded, so at
    // a non-positive sample "the previous sample was positive and there is a candidate" is just "candidate !=
    // 0": no separate run flag is needed.
    std::uint32_t candidate = 0;    // peak candidate of the current run; 0 is none
    std::uint32_t previousPeak = 0; // the block start until the first peak is recorded
    std::uint32_t intervals[kMaxIntervals];
    std::uint32_t count = 0;

    // One peak per positive half-wave that reaches the threshold; intervals between recorded peaks. The
    // threshold and the candidate change by selects, not branches: the rise and fall of a half-wave then cost
    // no mispredictions. Answers true when the scan stops.
    auto scan = [&](std::uint32_t j) {
        float x;
        std::memcpy(&x, bytes + 4 * static_cast<std::size_t>(j), sizeof x);
        const bool positive = x > 0.0f;
        // Ties go to the later sample: the candidate is the last sample of the run's maximum.
        const bool reaches = positive & (x >= threshold);
        candidate = reaches ? j : candidate;
        threshold = reaches ? x : threshold;
        // A non-positive sample (negative zero and not-a-number included) ends the run and records its peak.
        if (!positive & (candidate != 0)) {
            amplitude = std::max(amplitude, threshold); // the threshold holds the run's peak
            intervals[count++] = candidate - previousPeak;
            if (count == kMaxIntervals) return true;
            threshold = static_cast<float>(static_cast<double>(threshold) * kThresholdDecay);
            previousPeak = candidate;
            candidate = 0;
        }
        // A trough raises the amplitude (a positive sample cannot); not-a-number changes nothing.
        const float depth = -x;
        amplitude = depth > amplitude ? depth : amplitude;
        return false;
    };
#if defined(__SSE2__)
    // Four samples at a time where that changes nothing but speed: with no peak pending, four samples none of
    // which reaches the threshold record nothing and only deepen the trough (a positive sample's depth is
    // below zero, and the maximum keeps its second operand when the first is not a number), and four positive
    // ones inside a run leave the candidate at the last of their highest, if that reaches the threshold.
    // Anything else, a run's end with a candidate among the four, goes one sample at a time.
    const __m128 zero = _mm_setzero_ps();
    const __m128 signBit = _mm_set1_ps(-0.0f);
    __m128 depths = zero;
#endif
    for (std::uint32_t j = 0; j < n; ++j) {
#if defined(__SSE2__)
        if (j + 4 <= n) {
            const __m128 v =
                _mm_loadu_ps(reinterpret_cast<const float*>(bytes + 4 * static_cast<std::size_t>(j)));
            const __m128 positives = _mm_cmpgt_ps(v, zero);
            const int positive = _mm_movemask_ps(positives);
            const int reaching =
                _mm_movemask_ps(_mm_and_ps(positives, _mm_cmpge_ps(v, _mm_set1_ps(threshold))));
            if (reaching == 0 && candidate == 0) {
                depths = _mm_max_ps(_mm_xor_ps(v, signBit), depths);
                j += 3;
                continue;
            }
            if (positive == 0xF) {
                __m128 highest = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
                highest = _mm_max_ps(highest, _mm_shuffle_ps(highest, highest, _MM_SHUFFLE(1, 0, 3, 2)));
                const float top = _mm_cvtss_f32(highest);
                if (top >= threshold) {
                    const int at = _mm_movemask_ps(_mm_cmpeq_ps(v, highest));
                    candidate = j + static_cast<std::uint32_t>(31 - __builtin_clz(static_cast<unsigned>(at)));
                    threshold = top;
                }
                j += 3;
                continue;
            }
        }
#endif
        if (scan(j)) break;
    }
#if defined(__SSE2__)
    // The troughs met four at a time all lie before any stop, and a maximum does not depend on the order.
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, depths);
    for (float d : lanes)
        amplitude = d > amplitude ? d : amplitude;
#endif
    // A run still open at the end of the block records nothing.

    // The gate compares in 64 bits.
    if (!(static_cast<double>(amplitude) > kAmplitudeGate)) return 0.0f;
    const float period = averageDiffs(intervals, count, n);
    if (period == 0.0f) return 0.0f;
    return sampleRate / period;
}

float PeriodEstimator::averageDiffs(std::uint32_t* v, std::uint32_t c, std::uint32_t n) noexcept {
    // More intervals than the estimator records would overrun the fixed histogram: only the first 128 count.
    c = std::min(c, kMaxIntervals);
    // No period from fewer than two intervals.
    if (c < 2) return 0.0f;
    // Two or three intervals: the first one runs from the block start, so only the second is a period, and
    // only when it is longer than a third of the block.
    if (c <= 3) return v[1] > n / 3 ? static_cast<float>(v[1]) : 0.0f;

    std::sort(v, v + c);

    // Histogram of the distinct values; a tie for the highest count keeps the smaller value.
    std::uint32_t values[kMaxIntervals];
    std::uint32_t counts[kMaxIntervals];
    std::uint32_t buckets = 1;
    values[0] = v[0];
    counts[0] = 1;
    std::uint32_t best = 0, bestCount = 1;
    for (std::uint32_t i = 1; i < c; ++i) {
        if (v[i] == values[buckets - 1]) {
            if (++counts[buckets - 1] > bestCount) {
                best = buckets - 1;
                bestCount = counts[best];
            }
        } else {
            values[buckets] = v[i];
            counts[buckets] = 1;
            ++buckets;
        }
    }
    // Bucket 0, the shortest intervals, is never the reference, whether it holds the most intervals or no
    // value repeats at all: the largest value stands in for it.
    if (best == 0) best = buckets - 1;
    const std::uint32_t m = values[best];

    // The window around the reference in 32-bit unsigned arithmetic: the lower bound rounded down, the upper
    // one rounded to the nearest integer, halves up.
    const std::uint32_t low = kWindowLowPercent * m / 100u;
    const std::uint32_t high = (kWindowHighPercent * m + 50u) / 100u;

    std::uint32_t sum = 0, total = 0;
    for (std::uint32_t b = 0; b < buckets; ++b) {
        if (values[b] >= low && values[b] <= high) {
            sum += values[b] * counts[b];
            total += counts[b];
        }
    }
    // More than half of all intervals, the first one from the block start included, must agree.
    if (total > c / 2) return static_cast<float>(sum) / static_cast<float>(total);
    return 0.0f;
}

} // namespace quillane
