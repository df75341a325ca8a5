// SPDX-License-Identifier: MIT
// [main-thread]
#include "host/stage/TargetNote.h"

#include "host/stage/NoteName.h"

#include "core/Interval.h"
#include "core/PitchClass.h"
#include "core/TuningReadout.h"

#include <algorithm>
#include <cmath>

using quillane::Interval;
using quillane::PitchClass;
using quillane::TuningReadout;

void TargetNote::strings(std::size_t preset) {
    mode_ = Mode::Strings;
    // Reduced here so that instrument() can index without a check: with 5 presets, 7 selects
    // number 2.
    preset_ = preset % InstrumentTuning::all().size();
}

void TargetNote::lock(std::int64_t note) {
    mode_ = Mode::Locked;
    // Clamped on entry, so noteFor() and text() can use the stored note as it is.
    note_ = std::clamp(note, TuningReadout::kLowestNote, TuningReadout::kHighestNote);
}

const InstrumentTuning& TargetNote::instrument() const {
    return InstrumentTuning::all()[preset_];
}

// Only the Strings mode computes anything; there the frequency becomes a fractional note number on
// the scale the strings are stored in.
std::int64_t TargetNote::noteFor(float frequency, float reference, std::int64_t nearest) const {
    switch (mode_) {
    case Mode::Automatic:
        return nearest;
    case Mode::Locked:
        return note_;
    case Mode::Strings:
        break;
    }
    // The string whose equal-tempered pitch lies fewest cents away: a string far off still finds its own.
    const double semitones =
        Interval::semitones(static_cast<double>(frequency) / static_cast<double>(reference)) +
        static_cast<double>(PitchClass::kReferenceNote);
    // Stays the answer when no comparison below succeeds: a preset without strings, or a distance
    // that is NaN or infinite.
    std::int64_t best = nearest;
    double bestDistance = INFINITY;
    for (const std::int64_t string : instrument().strings) {
        const double distance = std::abs(semitones - static_cast<double>(string));
        // The comparison is strict, so of two equally distant strings the one listed first wins.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = string;
        }
    }
    return best;
}

std::string TargetNote::text(std::int32_t transpose) const {
    switch (mode_) {
    case Mode::Automatic:
        return "automatic";
    case Mode::Strings:
        return std::string(instrument().name) + " (nearest string)";
    case Mode::Locked:
        break;
    }
    // The stored note is a sounding one: with a transpose of 2, note 57 is named as 55.
    return "locked to " + NoteName::of(note_ - transpose).whole();
}
