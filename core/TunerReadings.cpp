// SPDX-License-Identifier: MIT
// TunerReadings: the view's display cycle over the analysis step and the readout. [any-thread], one thread
// at a time.
#include "TunerReadings.h"

#include <optional>
#include <utility>

namespace quillane {

TunerReadings::TunerReadings() : temperaments_(Temperaments::load(std::nullopt)) {
    reset();
}

void TunerReadings::setTemperaments(Temperaments temperaments) {
    temperaments_ = std::move(temperaments);
}

void TunerReadings::reset() noexcept {
    analysis_ = TunerAnalysis{};
    showing_ = false;
    shownFrequency_ = 0.0f;
    // The view sets its meter to no deviation when it is bound: the centre LED is lit until the first
    // timeout.
    centreLit_ = true;
    refresh();
}

void TunerReadings::setParameters(const TunerParameters& p) noexcept {
    if (p.referencePitch == parameters_.referencePitch && p.tuning == parameters_.tuning &&
        p.tonic == parameters_.tonic && p.transpose == parameters_.transpose)
        return;
    parameters_ = p;
    centreLit_ = true;
    refresh();
}

bool TunerReadings::refresh() noexcept {
    TuningReadout readout;
    if (!TuningReadout::compute(analysis_.frequency, parameters_, temperaments_.table(parameters_.tuning),
                                readout))
        return false;
    shown_ = readout;
    showing_ = true;
    shownFrequency_ = analysis_.frequency;
    centreLit_ = shown_.meter.centre != LedColour::Off;
    return true;
}

TunerReadings::Step TunerReadings::analyse(const float* samples, std::uint32_t frames, float sampleRate,
                                           double now) noexcept {
    Step step;
    step.analysis = analysis_.analyse(samples, frames, sampleRate, now);
    // 1. The readout follows a held frequency that differs from the shown one.
    step.refreshed = !(shownFrequency_ == analysis_.frequency) && refresh();
    // 2. Then the centre LED goes dark if the pitch timed out.
    if (step.analysis.centreLedOff) centreLit_ = false;
    return step;
}

} // namespace quillane
