// SPDX-License-Identifier: MIT
// A note number as the stage view writes it: the letter, the accidental (U+266F or U+266D, as the editor's
// readout writes them) and the octave. [any-thread]
#pragma once

#include <cstdint>
#include <string>

struct NoteName {
    std::string letter, accidental, octave;

    // The name of note number `note` (12 x octave + pitch class): "E", "", "2"; a negative octave reads "-".
    static NoteName of(std::int64_t note);
    std::string whole() const { return letter + accidental + octave; }
};
