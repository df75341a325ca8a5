// SPDX-License-Identifier: MIT
// [audio-thread]
#include "host/stage/ToneSynth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// A plucked string's harmonic k (1-based) starts at 1/k of the fundamental's amplitude and dies away in
// kDecaySeconds / k seconds (to 1/e); the sum is scaled so that its first peak stays below full scale.
constexpr double kDecaySeconds = 1.2;
constexpr double kPluckScale = 0.45;

} // namespace

void ToneSynth::setTimbre(Timbre timbre) {
    if (timbre != timbre_) sincePluck_ = 0;
    timbre_ = timbre;
}

void ToneSynth::render(float* out, std::size_t frames) noexcept {
    const double step = frequency_ / sampleRate_;
    const double glide = 1.0 / (kGlideSeconds * sampleRate_);
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    for (std::size_t i = 0; i < frames; ++i) {
        // Glide towards the volume asked for.
        if (volume_ < targetVolume_) volume_ = std::min(targetVolume_, volume_ + glide);
        if (volume_ > targetVolume_) volume_ = std::max(targetVolume_, volume_ - glide);
        double sample = 0;
        if (timbre_ == Timbre::Sine) {
            sample = std::sin(kTwoPi * phase_);
        } else {
            for (int k = 1; k <= kHarmonics; ++k)
                sample += std::sin(kTwoPi * phase_ * k) * std::exp(-sincePluck_ * k / kDecaySeconds) / k;
            sample *= kPluckScale;
            sincePluck_ += 1.0 / sampleRate_;
            if (sincePluck_ >= kPluckSeconds) sincePluck_ = 0;
        }
        out[i] = static_cast<float>(sample * volume_);
        phase_ += step;
        phase_ -= std::floor(phase_);
    }
}
