// SPDX-License-Identifier: MIT
// DisplayCycle: the editor view's display cycle as values, the one rule for what the view shows block by
// block. Each block goes through the analysis step; the readout of the held frequency is shown anew when that
// frequency differs from the one shown (not-a-number counts as different); then the centre LED goes dark when
// the analysis step says the pitch timed out. Each parameter notification shows the readout anew, a repeated
// value too. A readout that names no note changes nothing: the readout and the centre LED stay as they were;
// one that names a note lights the centre LED (green or blue) or leaves it dark as its meter says.
// The state is public, like BlockAnalysis's, so that the view runs the rule over its own fields; the front
// ends without a view (the offline analyser, the LV2 plug-in) keep it here. One object per stream of blocks,
// one thread at a time; nothing allocates, locks or makes a system call.
#pragma once

#include "BlockAnalysis.h"
#include "TunerParameters.h"
#include "TuningReadout.h"

#include <cstdint>

namespace quillane {

class DisplayCycle {
  public:
    struct Step {
        BlockAnalysis::Step analysis;
        bool refreshed = false; // the readout was shown anew for this block
    };

    // The analysis step's state: the held frequency, the deadlines, the level and the hold.
    BlockAnalysis analysis;
    // The readout shown and the frequency it was computed for (the view's mDisplayFrequency); `showing` is
    // false until a readout named a note.
    TuningReadout shown;
    float shownFrequency = 0.0f;
    bool showing = false;
    // The centre LED is lit (green in tune, blue out of tune). The view lights it when it is bound.
    bool centreLit = true;
    // A block has been analysed since the start.
    bool analysed = false;

    // As the view is once bound to a unit and told its parameters: the initial frequency held, the analysis
    // deadlines at 0, the centre LED lit, and the readout of the held frequency shown if it names a note.
    void reset(const TunerParameters& parameters, const float* table) noexcept;

    // The readout of the held frequency under `parameters` and `table` (the twelve ratios of the temperament
    // parameters.tuning names, or null), as the view shows it after a parameter notification: shown, and the
    // centre LED set by its meter, when it names a note; false, changing nothing, when it names none.
    bool show(const TunerParameters& parameters, const float* table) noexcept;

    // One block of `frames` samples at `sampleRate` hertz, at time `now` seconds.
    Step analyse(const float* samples, std::uint32_t frames, float sampleRate, double now,
                 const TunerParameters& parameters, const float* table) noexcept;
    // The same cycle for a block whose level is already in analysis.level and whose estimate is `estimate`.
    Step advance(float estimate, double now, const TunerParameters& parameters, const float* table) noexcept;

    // The reading the front ends without a view report as "locked": the centre LED lit by the sound, so dark
    // until a block has been analysed (the view lights it at binding, before it has heard anything).
    bool locked() const noexcept { return analysed && centreLit; }

  private:
    // What follows the analysis step in every block: the readout, then the centre LED's timeout.
    void finish(Step& step, const TunerParameters& parameters, const float* table) noexcept;
};

} // namespace quillane
