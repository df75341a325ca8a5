// SPDX-License-Identifier: MIT
// The note and deviation readout as values: from a frequency, the four parameters and a temperament table,
// the nearest note (as written for a transposing instrument), the ideal pitch, the deviation and the tuning
// meter; and the texts the tuner shows, the tonic menu's titles and the transposition label.
// [any-thread]: compute() allocates nothing and takes no lock (a render thread may call it); the *Text and
// title functions build std::strings and so allocate.
#pragma once

#include "TunerParameters.h"
#include "TuningMeter.h"

#include <cstdint>
#include <string>

namespace quillane {

struct TuningReadout {
    // The readout covers A0 ... C8, as note numbers.
    static constexpr std::int64_t kLowestNote = 9;
    static constexpr std::int64_t kHighestNote = 96;
    // MIDI numbers count from C-1: C4 (note number 48) is MIDI note 60.
    static constexpr std::int64_t kMidiNoteOfNoteZero = 12;

    float frequency = 0.0f;      // measured, hertz
    float idealFrequency = 0.0f; // of the sounding note under the reference pitch, temperament and tonic, Hz
    float difference = 0.0f;     // frequency - idealFrequency (32-bit), hertz
    // The deviation sent to the meter, semitones: from equal temperament by the nearest note, or from the
    // tempered pitch when a temperament table is given (then it may lie outside +-0.5).
    float deviation = 0.0f;
    // The exact deviation of frequency from idealFrequency in cents, unrounded, in 64 bits.
    double centsFromIdeal = 0.0;

    std::int64_t note = 0;        // sounding note number, 12 x octave + pitch class (A4 = 57)
    int pitchClass = 0;           // of the sounding note
    std::int64_t octave = 0;      // of the sounding note
    std::int64_t writtenNote = 0; // note - transposition
    int writtenPitchClass = 0;
    std::int64_t writtenOctave = 0; // may be negative; shown as "-" then
    std::int64_t midiNote = 0;      // MIDI number of the written note

    TuningMeter meter;   // the LEDs and the whole cents of `deviation`
    bool locked = false; // the centre LED is lit green: within the in-tune cents

    // Fills `out` for the frequency `frequency` in hertz under `parameters`, with `table` the twelve ratios
    // of the temperament `parameters.tuning` names (null for equal temperament or a tuning with no table; the
    // tonic is then ignored). Answers false, leaving `out` untouched, when there is no note: a frequency or
    // reference of 0, below 0 or not a number, or a nearest note outside A0 ... C8.
    static bool compute(float frequency, const TunerParameters& parameters, const float* table,
                        TuningReadout& out) noexcept;

    // The texts of the readout's fields, UTF-8.
    std::string noteText() const;       // the letter of the written note, "C" ... "B"
    std::string accidentalText() const; // U+266F sharp, U+266D flat, or empty for a natural
    std::string octaveText() const;     // the written octave, or "-" when it is negative
    std::string measuredText() const;   // "%.1fHz" of frequency
    std::string idealText() const;      // "%.1fHz" of idealFrequency
    std::string differenceText() const; // plusMinusFloatString(difference)
    std::string centsText() const;      // plusMinusValueString(meter.cents), empty without cents

    // A whole number with its sign always written: "+" above 0, U+00B1 for 0, "-" below.
    static std::string plusMinusValueString(std::int32_t value);
    // Hertz to one decimal with its sign always written ("%C%.1fHz"); magnitudes below 0.05 read as U+00B1
    // 0.0.
    static std::string plusMinusFloatString(float hertz);

    // The pitch in hertz of each pitch class in octave 4 (C4 ... B4) under the reference pitch, the
    // temperament `table` (null: equal temperament) and the tonic: what the readout gives those notes.
    static void tonicMenuPitches(const TunerParameters& parameters, const float* table,
                                 float (&pitches)[12]) noexcept;
    // The tonic menu's item title for pitch class `pitchClass` (0 ... 11) at `pitch` hertz: "C#/Db
    // (277.2Hz)".
    static std::string tonicMenuTitle(int pitchClass, float pitch);
    // The name the tonic menu and the transposition label give a pitch class 0 ... 11 ("C#/Db").
    static const char* pitchClassName(int pitchClass);
    // Which sounding note a written C stands for: empty for 0, else "C = D (+2)". A transposition beyond
    // +-11 names the same pitch class, octaves away.
    static std::string transpositionLabel(std::int32_t transpose);
};

} // namespace quillane
