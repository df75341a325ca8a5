// SPDX-License-Identifier: MIT
// QuillaneLv2Outputs: what the plug-in's output ports show. Each delivered block goes through the editor
// view's display cycle (quillane::DisplayCycle) with the media time (the block's last frame over the sample
// rate) as its clock, under the four parameters, exactly as the view refreshes its readout: when the held
// frequency changes and at each parameter set. "Locked" follows the view's centre LED (lit green or blue by a
// readout that names a note, dark when the pitch timed out), and reads 0 until the first block. The estimate
// comes from the faithful estimator, as the view's, unless the estimator port chooses the precise one: then
// the same cycle runs from the precise estimate, and the outputs no longer equal what the view shows.
// prepare() allocates (host thread); everything else runs on the audio thread without allocation.
#pragma once

#include "core/DisplayCycle.h"
#include "core/EstimatorChoice.h"
#include "core/Temperaments.h"
#include "core/TunerParameters.h"

#include <cstdint>
#include <optional>

class QuillaneLv2Outputs {
  public:
    struct Values {
        float frequency = 0.0f; // the held frequency, Hz
        float note = 0.0f;      // MIDI number of the named note, as written after transposition
        float deviation = 0.0f; // cents of the held frequency from the ideal pitch, unrounded
        float ideal = 0.0f;     // the ideal pitch, Hz
        float level = 0.0f;     // the latest block's level on the meter's 0 ... 96 scale
        bool locked = false;    // the centre LED is lit (green in tune, blue out of tune): a live reading
    };

    void prepare(double sampleRate, quillane::Temperaments temperaments);
    // Back to the state before the first block, at media time 0; the parameters stay.
    void reset();
    // One parameter set, as the view hears of it: the readout is shown anew under the parameters, even when
    // they read as the ones in force.
    void setParameters(const quillane::TunerParameters& parameters);
    void analyse(const float* samples, std::uint32_t frames);
    // The estimator whose estimates drive the cycle from the next block on; a newly chosen precise one starts
    // afresh. Allocates nothing.
    void choose(quillane::EstimatorChoice::Kind kind) noexcept { estimator_.choose(kind); }
    const Values& values() const { return values_; }
    const quillane::Temperaments& temperaments() const { return temperaments_; }

  private:
    // The ports' values from what the view would show now.
    void updateValues();

    float sampleRate_ = 44100.0f;
    double rate64_ = 44100.0;
    std::uint64_t frames_ = 0; // frames of media up to the end of the latest block
    const float* table() const noexcept { return temperaments_.table(parameters_.tuning); }

    quillane::Temperaments temperaments_ = quillane::Temperaments::load(std::nullopt);
    quillane::TunerParameters parameters_;
    quillane::DisplayCycle cycle_;
    quillane::EstimatorChoice estimator_; // prepared for the precise one whichever is chosen
    Values values_;
};
