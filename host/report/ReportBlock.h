// SPDX-License-Identifier: MIT
// One analysis block as the report reads it: the part of the analysis log that segmenting into notes and the
// intonation figures need. Plain data. [any-thread]
#pragma once

#include <cmath>
#include <optional>

struct ReportBlock {
    double time = 0;    // seconds of media up to the block's last sample
    float pitch = 0;    // the estimator's own result for this block, 0 for none
    float accepted = 0; // the frequency the tuner holds after the block
    double deviation =
        std::nan("");        // exact cents of the held pitch from its ideal pitch, not a number for none
    std::optional<int> midi; // MIDI number of the held note as written, none while nothing is shown
    bool locked = false;     // the centre LED is lit: the tuner holds a live reading

    // The block names a note: the tuner holds a live reading of it.
    bool namesNote() const { return locked && midi.has_value(); }
    // The block's own estimate is what the tuner now holds: the block measured the pitch itself rather than
    // keeping an earlier reading. Only such blocks give the figures.
    bool ownEstimateAccepted() const { return pitch > 0 && accepted == pitch && std::isfinite(deviation); }
};
