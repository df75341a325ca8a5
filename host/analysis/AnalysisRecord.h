// SPDX-License-Identifier: MIT
// What quillane analyze logs for one analysis block: the analysis state after the block and, when the block
// refreshed it, the readout as the view's text fields show it. Plain data, filled on the analysing thread.
#pragma once

#include "AudioUnit/CoreAudioTypes.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

struct AnalysisRecord {
    std::uint64_t block = 0; // 0 for the first block of the file
    double time = 0;         // seconds of media up to the block's last sample
    long level = 0;          // the stored level, 96 = full scale
    Float32 pitch = 0;       // the estimator's result for this block, 0 for none
    Float32 accepted = 0;    // the frequency the tuner holds after the block
    // The readout, as its fields show it; set only when this block refreshed it.
    bool refreshed = false;
    std::string note, accidental, octave, actual, ideal, diff, cents;
    // The exact deviation in cents of the shown pitch from its ideal pitch (not a number while there is
    // none), the note number of the named note as written, and whether the centre LED is lit.
    double deviation = std::nan("");
    std::optional<int> midi;
    bool locked = false;
};
