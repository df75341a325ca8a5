// SPDX-License-Identifier: MIT
// QuillaneLv2Outputs: the display cycle per delivered block, as the output ports' values.
#include "lv2/plugin/QuillaneLv2Outputs.h"

#include "core/LevelMeter.h"

#include <algorithm>
#include <utility>

void QuillaneLv2Outputs::prepare(double sampleRate, quillane::Temperaments temperaments) {
    sampleRate_ = float(sampleRate);
    rate64_ = sampleRate;
    // Must precede reset(), which reads the table of the current tuning from these temperaments.
    temperaments_ = std::move(temperaments);
    // The unit's blocks: rate x 3/55 s, truncated.
    estimator_.prepare(estimator_.kind(), sampleRate, std::uint32_t(sampleRate * 0.05454545454545454) + 1);
    reset();
}

void QuillaneLv2Outputs::reset() {
    // Media time restarts with the analysis, so the next block's time is its own length over the
    // rate.
    frames_ = 0;
    estimator_.reset();
    cycle_.reset(parameters_, table());
    updateValues();
}

void QuillaneLv2Outputs::setParameters(const quillane::TunerParameters& p) {
    // Stored first because table() picks its row by parameters_.tuning; the other order would pair
    // the new parameters with the old table.
    parameters_ = p;
    cycle_.show(parameters_, table());
    updateValues();
}

void QuillaneLv2Outputs::analyse(const float* samples, std::uint32_t frames) {
    // Counted before the division, so the time is that of the block's end: a first block of 2618
    // frames at 48000 Hz gives about 0.0545 s. Summing whole frames keeps rounding errors from
    // building up.
    frames_ += frames;
    const double now = double(frames_) / rate64_;
    if (estimator_.kind() == quillane::EstimatorChoice::Kind::Faithful) {
        cycle_.analyse(samples, frames, sampleRate_, now, parameters_, table());
    } else {
        // The analysis step's own level, then the cycle from the precise estimate.
        cycle_.analysis.level =
            quillane::LevelMeter::levelForPeak(quillane::LevelMeter::peakOf(samples, frames));
        cycle_.advance(estimator_.estimate(samples, frames), now, parameters_, table());
    }
    updateValues();
}

void QuillaneLv2Outputs::updateValues() {
    const quillane::BlockAnalysis& analysis = cycle_.analysis;
    values_.frequency = analysis.frequency;
    if (cycle_.showing) {
        const quillane::TuningReadout& shown = cycle_.shown;
        values_.note = float(shown.midiNote);
        values_.deviation = float(shown.centsFromIdeal);
        values_.ideal = shown.idealFrequency;
    } else {
        // With no readout showing, the three values derived from it read 0, while frequency and
        // level still come from the analysis.
        values_.note = values_.deviation = values_.ideal = 0.0f;
    }
    values_.level = float(std::clamp(analysis.level, 0, quillane::LevelMeter::kFullScaleLevel));
    values_.locked = cycle_.locked();
}
