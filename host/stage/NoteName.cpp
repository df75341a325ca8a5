// SPDX-License-Identifier: MIT
// The names come from the readout's own texts, so that the stage view and the editor spell notes alike.
// [any-thread]
#include "host/stage/NoteName.h"

#include "core/PitchClass.h"
#include "core/TuningReadout.h"

using quillane::PitchClass;
using quillane::TuningReadout;

NoteName NoteName::of(std::int64_t note) {
    TuningReadout readout;
    readout.writtenPitchClass = PitchClass::of(note);
    readout.writtenOctave = PitchClass::octaveOf(note);
    return {readout.noteText(), readout.accidentalText(), readout.octaveText()};
}
