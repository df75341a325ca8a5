// SPDX-License-Identifier: MIT
// A Scala keyboard mapping (.kbm), as far as a tuner can follow one: the plain twelve-key mapping (every
// key in turn gets the next degree of a twelve-note scale, the pattern repeating at the octave), with the
// key the scale's unison sits on and one key's frequency. Comment lines start with '!'. [any-thread]
#pragma once

#include "host/scala/ScalaScale.h"

#include <string>
#include <string_view>

struct KeyboardMapping {
    int middleNote = 60;             // the MIDI key of the scale's unison
    int referenceNote = 69;          // the MIDI key whose frequency is given
    double referenceFrequency = 440; // hertz

    // Reads and checks a file; ScalaError naming the file and the line for a malformed one and for any
    // mapping other than the plain twelve-key one.
    static KeyboardMapping read(const std::string& path);
    static KeyboardMapping parse(std::string_view text, const std::string& fileName);

    // The pitch class of the scale's unison: the temperament's tonic.
    int tonic() const { return ((middleNote % 12) + 12) % 12; }
    // The frequency of A4 (key 69) when the scale is laid on the keys this way, in hertz.
    double a4Frequency(const ScalaScale& scale) const;
};
