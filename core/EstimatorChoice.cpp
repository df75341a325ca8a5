// SPDX-License-Identifier: MIT
// The estimator choice. [one thread at a time]
#include "EstimatorChoice.h"

#include "PeriodEstimator.h"

namespace quillane {

std::optional<EstimatorChoice::Kind> EstimatorChoice::kindNamed(std::string_view name) noexcept {
    if (name == "faithful") return Kind::Faithful;
    if (name == "precise") return Kind::Precise;
    return std::nullopt;
}

const char* EstimatorChoice::nameOf(Kind kind) noexcept {
    return kind == Kind::Precise ? "precise" : "faithful";
}

void EstimatorChoice::prepare(Kind kind, double sampleRate, std::uint32_t maxBlockFrames) {
    kind_ = kind;
    rate_ = static_cast<float>(sampleRate);
    // Prepared whichever is chosen, so that a switch on the audio thread (the LV2 control) allocates nothing.
    precise_.prepare(sampleRate, maxBlockFrames);
}

void EstimatorChoice::prepareFixed(Kind kind, double sampleRate, std::uint32_t maxBlockFrames) {
    kind_ = kind;
    rate_ = static_cast<float>(sampleRate);
    if (kind == Kind::Precise) precise_.prepare(sampleRate, maxBlockFrames);
}

void EstimatorChoice::choose(Kind kind) noexcept {
    if (kind == kind_) return;
    kind_ = kind;
    precise_.reset();
}

float EstimatorChoice::estimate(const float* samples, std::uint32_t frames) noexcept {
    if (kind_ == Kind::Faithful) return PeriodEstimator::detectPitch(samples, frames, rate_);
    return precise_.estimate(samples, frames);
}

} // namespace quillane
