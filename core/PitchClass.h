// SPDX-License-Identifier: MIT
// Pitch classes and note numbers: the one place for the pitch class and the octave of a note number, and for
// the octave a pitch class falls in when a temperament's tonic octave holds A4. Note number N = 12 x octave +
// pitch class, pitch class 0 = C ... 11 = B; A4 is 57. [any-thread]
#pragma once

#include <cstdint>

namespace quillane {

struct PitchClass {
    static constexpr int kCount = 12;
    static constexpr int kA = 9;                        // the reference pitch's class
    static constexpr std::int64_t kReferenceOctave = 4; // the reference pitch is A4
    static constexpr std::int64_t kReferenceNote = 57;  // A4
    // The last tonic whose tonic octave holding A4 starts in octave 4; for A sharp and B it starts in
    // octave 3.
    static constexpr int kLastTonicStartingInReferenceOctave = kA;

    // The pitch class of note number `note` (also of any whole number of semitones), 0 ... 11.
    static int of(std::int64_t note) {
        const int r = static_cast<int>(note % kCount);
        return r < 0 ? r + kCount : r;
    }
    // The octave of note number `note`, rounded toward minus infinity.
    static std::int64_t octaveOf(std::int64_t note) {
        return note >= 0 ? note / kCount : -((-note + kCount - 1) / kCount);
    }

    // How many octaves pitch class `pitchClass` of octave 4 lies above its place in the tonic octave that
    // holds A4 under tonic `tonic` (both 0 ... 11): -1, 0 or +1. The tonic octave of C ... A starts on the
    // tonic of octave 4, so classes below the tonic belong to the next one down; that of A sharp and B starts
    // in octave 3, so classes from the tonic up belong to the next one up.
    static int tonicOctaveOffset(int pitchClass, int tonic) {
        if (tonic <= kLastTonicStartingInReferenceOctave) return pitchClass >= tonic ? 0 : -1;
        return pitchClass >= tonic ? 1 : 0;
    }
};

} // namespace quillane
