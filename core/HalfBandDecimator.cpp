// SPDX-License-Identifier: MIT
// The half-band decimator. Split into the samples at the outputs' centres and those between them, the
// filter reads contiguous runs, and four outputs are computed at once. [one thread at a time]
#include "HalfBandDecimator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillane {

namespace {

// Four floats added and multiplied at once where the target can (the compiler's vector extension).
using Lanes = float __attribute__((vector_size(16)));

} // namespace

void HalfBandDecimator::prepare(std::uint32_t maxFrames, bool sharp) {
    maxFrames_ = std::max<std::uint32_t>(maxFrames, 1);
    halfTaps_ = sharp ? kSharpHalfTaps : kWideHalfTaps;
    memory_ = 2 * (2 * halfTaps_ - 1);
    // The sinc of a half-band filter under a Blackman window as long as the filter, scaled to unit gain.
    double odd[kSharpHalfTaps];
    double gain = 0.5;
    for (std::uint32_t j = 0; j < halfTaps_; ++j) {
        const double n = 2.0 * j + 1.0, span = 2.0 * halfTaps_;
        const double window = 0.42 + 0.5 * std::cos(M_PI * n / span) + 0.08 * std::cos(2.0 * M_PI * n / span);
        odd[j] = std::sin(M_PI * n / 2.0) / (M_PI * n) * window;
        gain += 2.0 * odd[j];
    }
    for (std::uint32_t j = 0; j < halfTaps_; ++j)
        taps_[j] = static_cast<float>(odd[j] / gain);
    centre_ = static_cast<float>(0.5 / gain);
    // Spare room after the inputs for the split's last reads (see process()).
    staging_.assign(kMaxMemory + maxFrames_ + 8, 0.0f);
    centres_.assign(maxFrames_ / 2 + 2 * kSharpHalfTaps + 8, 0.0f);
    others_.assign(maxFrames_ / 2 + 2 * kSharpHalfTaps + 8, 0.0f);
    reset();
}

void HalfBandDecimator::reset() noexcept {
    std::fill(staging_.begin(), staging_.end(), 0.0f);
    phase_ = 0;
}

std::uint32_t HalfBandDecimator::process(const float* in, std::uint32_t frames, float* out) noexcept {
    frames = std::min(frames, maxFrames_);
    const std::uint32_t h = halfTaps_, memory = memory_;
    float* s = staging_.data();
    std::memcpy(s + memory, in, frames * sizeof(float));
    // Input i (at s[memory + i]) with i = phase_, phase_ + 2, ... gives the output centred 2h - 1 inputs
    // back. Output m is c E(m) + the sum over k of t(k) (O(m + h - 1 - k) + O(m + h + k)), E the centres'
    // samples s[phase_ + 2h - 1 + 2m] and O the others, s[phase_ + 2m]: E and O are the
    // two interleaved halves of the staging area from phase_ on.
    const std::uint32_t outputs = frames > phase_ ? (frames - phase_ + 1) / 2 : 0;
    // O(j) and the odd members beside them for j < others; E(m) is the odd member of pair h - 1 + m. The
    // last odd member read lies one past this call's inputs, inside the staging area's spare room, and is
    // never used.
    const std::uint32_t others = outputs + 2 * h - 1;
    const float* from = s + phase_;
    float* o = others_.data();
    float* odd = centres_.data();
    std::uint32_t j = 0;
#if defined(__SSE2__)
    for (; j + 4 <= others; j += 4) {
        const __m128 a = _mm_loadu_ps(from + 2 * j), b = _mm_loadu_ps(from + 2 * j + 4);
        _mm_storeu_ps(o + j, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(odd + j, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
#endif
    for (; j < others; ++j) {
        o[j] = from[2 * j];
        odd[j] = from[2 * j + 1];
    }
    const float* e = odd + (h - 1);
    // Four outputs at a time, each held in a register through every tap pair: the same products added in
    // the same order (the centre first, then the pairs outwards) as one output at a time would add them, so
    // the sums are the same to the bit, without storing and reloading them once per tap.
    float taps[kSharpHalfTaps];
    std::memcpy(taps, taps_, sizeof taps);
    const float centre = centre_;
    std::uint32_t m = 0;
    for (; m + 8 <= outputs; m += 8) {
        Lanes low, high, a, b;
        std::memcpy(&low, e + m, sizeof low);
        std::memcpy(&high, e + m + 4, sizeof high);
        low *= centre;
        high *= centre;
        for (std::uint32_t k = 0; k < h; ++k) {
            const float* before = o + (h - 1 - k) + m;
            const float* after = o + (h + k) + m;
            std::memcpy(&a, before, sizeof a);
            std::memcpy(&b, after, sizeof b);
            low += taps[k] * (a + b);
            std::memcpy(&a, before + 4, sizeof a);
            std::memcpy(&b, after + 4, sizeof b);
            high += taps[k] * (a + b);
        }
        std::memcpy(out + m, &low, sizeof low);
        std::memcpy(out + m + 4, &high, sizeof high);
    }
    for (; m < outputs; ++m) {
        float sum = centre * e[m];
        for (std::uint32_t k = 0; k < h; ++k)
            sum += taps[k] * (o[m + h - 1 - k] + o[m + h + k]);
        out[m] = sum;
    }
    phase_ = phase_ + 2 * outputs - frames;
    // The last `memory` inputs (some of them from earlier calls when this one was short) stay for the next.
    std::memmove(s, s + frames, memory * sizeof(float));
    return outputs;
}

} // namespace quillane
