// SPDX-License-Identifier: MIT
// What the stage view shows of the tuner at one moment, as values: whether anything is heard, the target
// note and the deviation from it, and whether that lies in the in-tune band. [main-thread]
#pragma once

#include <cstdint>

struct StageReading {
    enum class Signal {
        Listening, // nothing heard yet since the start: no note is made up
        Heard,     // a pitch within the signal timeout
        Silent,    // nothing for longer: the last note stays, greyed, and the view says "no signal"
    };
    Signal signal = Signal::Listening;
    bool hasNote = false; // a note was heard: the fields below hold it

    std::int64_t note = 0;        // the target's sounding note number (A4 = 57)
    std::int64_t writtenNote = 0; // as written for a transposing instrument: note - transposition
    float frequency = 0;          // measured, hertz
    float targetFrequency = 0;    // the target's pitch under the reference, temperament and tonic, hertz
    double cents = 0;             // frequency against targetFrequency, unrounded
    double shownCents = 0;        // rounded to 0.1 cent, never -0.0
    bool inTune = false;          // |shownCents| within the in-tune band
};
