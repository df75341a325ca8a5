// SPDX-License-Identifier: MIT
// EstimatorChoice: which estimator a front end reads its blocks with, the faithful one (PeriodEstimator,
// the default, which the editor view always shows) or the precise one (PreciseEstimator), with the precise
// one's state. Its names are the ones the command line, the kept settings and the LV2 control use. One
// object per stream of blocks, one thread at a time: prepare() allocates; estimate() allocates nothing,
// takes no lock and makes no system call.
#pragma once

#include "PreciseEstimator.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillane {

class EstimatorChoice {
  public:
    // The values are the LV2 control's: a saved session keeps the number.
    enum class Kind : std::uint8_t { Faithful = 0, Precise = 1 };

    // "faithful" or "precise", exactly; nothing for any other text.
    static std::optional<Kind> kindNamed(std::string_view name) noexcept;
    static const char* nameOf(Kind kind) noexcept;

    // Chooses `kind` for blocks of at most `maxBlockFrames` at `sampleRate` hertz; forgets what the precise
    // estimator heard. Allocates.
    void prepare(Kind kind, double sampleRate, std::uint32_t maxBlockFrames);
    // As prepare(), for a stream whose choice never changes (a file analysed offline): the precise
    // estimator's tables are made only when it is the one chosen, which spares the faithful one's short runs
    // their cost and memory. choose(Precise) afterwards finds it unprepared, answering 0 for every block.
    void prepareFixed(Kind kind, double sampleRate, std::uint32_t maxBlockFrames);
    // Forgets what the precise estimator heard. Allocates nothing.
    void reset() noexcept { precise_.reset(); }
    // Switches to `kind` (the precise estimator starts afresh when it is newly chosen). Allocates nothing,
    // so the audio thread may follow a control with it.
    void choose(Kind kind) noexcept;
    Kind kind() const noexcept { return kind_; }

    // The chosen estimator's frequency for this block in hertz, 0 for no pitch.
    float estimate(const float* samples, std::uint32_t frames) noexcept;

  private:
    Kind kind_ = Kind::Faithful;
    float rate_ = 0.0f;
    PreciseEstimator precise_;
};

} // namespace quillane
