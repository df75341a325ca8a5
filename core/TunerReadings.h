// SPDX-License-Identifier: MIT
// TunerReadings: what the editor view shows, block by block, as values, for front ends without a view (the
// offline analyser, the LV2 plug-in). Each block goes through the analysis step; the readout of the held
// frequency is computed again when that frequency differs from the one shown (not-a-number counts as
// different) and when a parameter changes; the centre LED is lit by each readout (green or blue) and goes
// dark when the analysis step says the pitch timed out. A readout that names no note leaves the one shown.
// One object per stream of blocks, one thread at a time; setTemperaments() allocates, nothing else does.
#pragma once

#include "Temperaments.h"
#include "TunerAnalysis.h"
#include "TunerParameters.h"
#include "TuningReadout.h"

#include <cstdint>

namespace quillane {

class TunerReadings {
  public:
    struct Step {
        TunerAnalysis::Step analysis;
        bool refreshed = false; // the readout was computed again for this block
    };

    TunerReadings();

    void setTemperaments(Temperaments temperaments);
    const Temperaments& temperaments() const noexcept { return temperaments_; }

    // As the view is once bound to a unit and told its parameters: the initial frequency held, the analysis
    // deadlines at 0, the centre LED lit, and the readout of the held frequency shown if it names a note.
    void reset() noexcept;
    // A change of any parameter shows the readout of the held frequency anew and lights the centre LED.
    void setParameters(const TunerParameters& parameters) noexcept;
    const TunerParameters& parameters() const noexcept { return parameters_; }

    // One block of `frames` samples at `sampleRate` hertz, at time `now` seconds.
    Step analyse(const float* samples, std::uint32_t frames, float sampleRate, double now) noexcept;

    const TunerAnalysis& analysis() const noexcept { return analysis_; }
    // The readout shown; null until one named a note.
    const TuningReadout* shown() const noexcept { return showing_ ? &shown_ : nullptr; }
    // The centre LED is lit (green in tune, blue out of tune).
    bool centreLit() const noexcept { return centreLit_; }

  private:
    // The readout of the held frequency; false, leaving the one shown, when it names no note.
    bool refresh() noexcept;

    Temperaments temperaments_;
    TunerParameters parameters_;
    TunerAnalysis analysis_;
    TuningReadout shown_;
    bool showing_ = false;
    float shownFrequency_ = 0.0f; // the frequency the shown readout was computed for
    bool centreLit_ = true;
};

} // namespace quillane
