// SPDX-License-Identifier: MIT
// DisplayCycle: the view's display cycle over the analysis step and the readout. [any-thread], one thread
// at a time.
#include "DisplayCycle.h"

namespace quillane {

void DisplayCycle::reset(const TunerParameters& parameters, const float* table) noexcept {
    *this = DisplayCycle{};
    show(parameters, table);
}

bool DisplayCycle::show(const TunerParameters& parameters, const float* table) noexcept {
    TuningReadout readout;
    if (!TuningReadout::compute(analysis.frequency, parameters, table, readout)) return false;
    shown = readout;
    showing = true;
    shownFrequency = analysis.frequency;
    centreLit = shown.meter.centre != LedColour::Off;
    return true;
}

DisplayCycle::Step DisplayCycle::analyse(const float* samples, std::uint32_t frames, float sampleRate,
                                         double now, const TunerParameters& parameters,
                                         const float* table) noexcept {
    Step step;
    step.analysis = analysis.analyse(samples, frames, sampleRate, now);
    finish(step, parameters, table);
    return step;
}

DisplayCycle::Step DisplayCycle::advance(float estimate, double now, const TunerParameters& parameters,
                                         const float* table) noexcept {
    Step step;
    step.analysis = analysis.advance(estimate, now);
    finish(step, parameters, table);
    return step;
}

void DisplayCycle::finish(Step& step, const TunerParameters& parameters, const float* table) noexcept {
    analysed = true;
    // 1. The readout follows a held frequency that differs from the shown one.
    step.refreshed = !(shownFrequency == analysis.frequency) && show(parameters, table);
    // 2. Then the centre LED goes dark if the pitch timed out.
    if (step.analysis.centreLedOff) centreLit = false;
}

} // namespace quillane
