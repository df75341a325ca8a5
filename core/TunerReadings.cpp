// SPDX-License-Identifier: MIT
// TunerReadings: the view's display cycle over the analysis step and the readout. [any-thread], one thread
// at a time.
#include "TunerReadings.h"

namespace quillane {

void TunerReadings::reset(const TunerParameters& parameters, const float* table) noexcept {
    *this = TunerReadings{};
    show(parameters, table);
}

bool TunerReadings::show(const TunerParameters& parameters, const float* table) noexcept {
    TuningReadout readout;
    if (!TuningReadout::compute(analysis.frequency, parameters, table, readout)) return false;
    shown = readout;
    showing = true;
    shownFrequency = analysis.frequency;
    centreLit = shown.meter.centre != LedColour::Off;
    return true;
}

TunerReadings::Step TunerReadings::analyse(const float* samples, std::uint32_t frames, float sampleRate,
                                           double now, const TunerParameters& parameters,
                                           const float* table) noexcept {
    Step step;
    step.analysis = analysis.analyse(samples, frames, sampleRate, now);
    finish(step, parameters, table);
    return step;
}

TunerReadings::Step TunerReadings::advance(float estimate, double now, const TunerParameters& parameters,
                                           const float* table) noexcept {
    Step step;
    step.analysis = analysis.advance(estimate, now);
    finish(step, parameters, table);
    return step;
}

void TunerReadings::finish(Step& step, const TunerParameters& parameters, const float* table) noexcept {
    analysed = true;
    // 1. The readout follows a held frequency that differs from the shown one.
    step.refreshed = !(shownFrequency == analysis.frequency) && show(parameters, table);
    // 2. Then the centre LED goes dark if the pitch timed out.
    if (step.analysis.centreLedOff) centreLit = false;
}

} // namespace quillane
