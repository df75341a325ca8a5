// SPDX-License-Identifier: MIT
// The half-band decimator. Split into the samples at the outputs' centres and those between them, the
// filter reads contiguous runs, and four outputs are computed at once. [one thread at a time]
#include "HalfBandDecimator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quillane {

namespace {

// Four floats added and multiplied at once where the target can (the compiler's vector extension).
using Lanes = float __attribute__((vector_size(16)));

} // namespace

void HalfBandDecimator::prepare(std::uint32_t maxFrames) {
    maxFrames_ = std::max<std::uint32_t>(maxFrames, 1);
    // The sinc of a half-band filter under a Blackman window as long as the filter, scaled to unit gain.
    double odd[kHalfTaps];
    double gain = 0.5;
    for (std::uint32_t j = 0; j < kHalfTaps; ++j) {
        const double n = 2.0 * j + 1.0, span = 2.0 * kHalfTaps;
        const double window = 0.42 + 0.5 * std::cos(M_PI * n / span) + 0.08 * std::cos(2.0 * M_PI * n / span);
        odd[j] = std::sin(M_PI * n / 2.0) / (M_PI * n) * window;
        gain += 2.0 * odd[j];
    }
    for (std::uint32_t j = 0; j < kHalfTaps; ++j)
        taps_[j] = static_cast<float>(odd[j] / gain);
    centre_ = static_cast<float>(0.5 / gain);
    staging_.assign(kMemory + maxFrames_, 0.0f);
    centres_.assign(maxFrames_ / 2 + 1, 0.0f);
    others_.assign(maxFrames_ / 2 + 1 + 2 * kHalfTaps, 0.0f);
    reset();
}

void HalfBandDecimator::reset() noexcept {
    std::fill(staging_.begin(), staging_.end(), 0.0f);
    phase_ = 0;
}

std::uint32_t HalfBandDecimator::process(const float* in, std::uint32_t frames, float* out) noexcept {
    frames = std::min(frames, maxFrames_);
    float* s = staging_.data();
    std::memcpy(s + kMemory, in, frames * sizeof(float));
    // Input i (at s[kMemory + i]) with i = phase_, phase_ + 2, ... gives the output centred kReach inputs
    // back. Output m is c E(m) + the sum over k of t(k) (O(m + kHalfTaps - 1 - k) + O(m + kHalfTaps + k)),
    // E the centres' samples s[phase_ + kReach + 2m] and O the others, s[phase_ + 2m].
    const std::uint32_t outputs = frames > phase_ ? (frames - phase_ + 1) / 2 : 0;
    const std::uint32_t others = outputs + 2 * kHalfTaps - 1;
    float* e = centres_.data();
    float* o = others_.data();
    for (std::uint32_t m = 0; m < outputs; ++m)
        e[m] = s[phase_ + kReach + 2 * m];
    for (std::uint32_t m = 0; m < others; ++m)
        o[m] = s[phase_ + 2 * m];
    for (std::uint32_t m = 0; m < outputs; ++m)
        out[m] = centre_ * e[m];
    for (std::uint32_t k = 0; k < kHalfTaps; ++k) {
        const float tap = taps_[k];
        const float* before = o + (kHalfTaps - 1 - k);
        const float* after = o + (kHalfTaps + k);
        std::uint32_t m = 0;
        for (; m + 4 <= outputs; m += 4) {
            Lanes a, b, sum;
            std::memcpy(&a, before + m, sizeof a);
            std::memcpy(&b, after + m, sizeof b);
            std::memcpy(&sum, out + m, sizeof sum);
            sum += tap * (a + b);
            std::memcpy(out + m, &sum, sizeof sum);
        }
        for (; m < outputs; ++m)
            out[m] += tap * (before[m] + after[m]);
    }
    phase_ = phase_ + 2 * outputs - frames;
    // The last kMemory inputs (some of them from earlier calls when this one was short) stay for the next.
    std::memmove(s, s + frames, kMemory * sizeof(float));
    return outputs;
}

} // namespace quillane
