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
    refreshReadout();
}

void QuillaneLv2Readings::setParameters(const quillane::TunerParameters& p) {
    if (p.referencePitch == parameters_.referencePitch && p.tuning == parameters_.tuning &&
        p.tonic == parameters_.tonic && p.transpose == parameters_.transpose)
        return;
    parameters_ = p;
    refreshReadout();
}

void QuillaneLv2Readings::refreshReadout() {
    shownFrequency_ = analysis_.frequency;
    values_.frequency = analysis_.frequency;
    quillane::TuningReadout r;
    if (quillane::TuningReadout::compute(analysis_.frequency, parameters_,
                                         temperaments_.table(parameters_.tuning), r)) {
        values_.note = float(r.midiNote);
        values_.deviation = float(r.centsFromIdeal);
        values_.ideal = r.idealFrequency;
        values_.locked = r.locked;
    } else {
        // No note for this frequency: nothing to be in tune with.
        values_.note = 0.0f;
        values_.deviation = 0.0f;
        values_.ideal = 0.0f;
        values_.locked = false;
    }
}

void QuillaneLv2Readings::analyse(const float* samples, std::uint32_t frames) {
    frames_ += frames;
    const double now = double(frames_) / rate64_;
    const quillane::TunerAnalysis::Step step = analysis_.analyse(samples, frames, sampleRate_, now);
    // Not-a-number counts as a change, as in the view.
    if (!(analysis_.frequency == shownFrequency_)) refreshReadout();
    if (step.centreLedOff) values_.locked = false;
    values_.level = float(std::clamp(analysis_.level, 0, 96));
}
