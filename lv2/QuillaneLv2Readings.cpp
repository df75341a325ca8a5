// SPDX-License-Identifier: MIT
// QuillaneLv2Readings: the core's analysis step and readout, per delivered block.
#include "lv2/QuillaneLv2Readings.h"

#include "core/TuningReadout.h"

#include <algorithm>
#include <utility>

void QuillaneLv2Readings::prepare(double sampleRate, quillane::Temperaments temperaments) {
    sampleRate_ = float(sampleRate);
    rate64_ = sampleRate;
    temperaments_ = std::move(temperaments);
    reset();
}

void QuillaneLv2Readings::reset() {
    frames_ = 0;
    analysis_ = quillane::TunerAnalysis{};
    values_ = Values{};
    shownFrequency_ = 0.0f;
    // The view's meter is set to no deviation when it is bound: its centre LED is lit until the first
    // timeout.
    values_.locked = true;
    refreshReadout();
}

void QuillaneLv2Readings::setParameters(const quillane::TunerParameters& p) {
    if (p.referencePitch == parameters_.referencePitch && p.tuning == parameters_.tuning &&
        p.tonic == parameters_.tonic && p.transpose == parameters_.transpose)
        return;
    parameters_ = p;
    // Told the parameters, the view shows the readout of the frequency it holds, its centre LED lit anew.
    values_.locked = true;
    refreshReadout();
}

bool QuillaneLv2Readings::refreshReadout() {
    values_.frequency = analysis_.frequency;
    quillane::TuningReadout r;
    // No note for this frequency: the view leaves its readout as it was, and tries again with the next
    // block.
    if (!quillane::TuningReadout::compute(analysis_.frequency, parameters_,
                                          temperaments_.table(parameters_.tuning), r))
        return false;
    shownFrequency_ = analysis_.frequency;
    values_.note = float(r.midiNote);
    values_.deviation = float(r.centsFromIdeal);
    values_.ideal = r.idealFrequency;
    values_.locked = r.meter.centre != quillane::LedColour::Off;
    return true;
}

void QuillaneLv2Readings::analyse(const float* samples, std::uint32_t frames) {
    frames_ += frames;
    const double now = double(frames_) / rate64_;
    const quillane::TunerAnalysis::Step step = analysis_.analyse(samples, frames, sampleRate_, now);
    // Not-a-number counts as a change, as in the view.
    values_.frequency = analysis_.frequency;
    if (!(analysis_.frequency == shownFrequency_)) refreshReadout();
    if (step.centreLedOff) values_.locked = false;
    values_.level = float(std::clamp(analysis_.level, 0, 96));
}
