// SPDX-License-Identifier: MIT
// The note and deviation readout. Every step keeps the 32- or 64-bit arithmetic the tuner has always used, so
// results are bit for bit the same on every front end. [any-thread]
#include "TuningReadout.h"

#include "Interval.h"
#include "PitchClass.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace quillane {

namespace {

// Pitch classes as the readout writes them: the letter, and the accidental (empty for a natural).
constexpr char kNoteLetters[12] = {'C', 'C', 'D', 'E', 'E', 'F', 'F', 'G', 'G', 'A', 'B', 'B'};
constexpr const char* kSharp = "\u266F";
constexpr const char* kFlat = "\u266D";
constexpr const char* kNoteAccidentals[12] = {"",     kSharp, "",     kFlat, "",    "",
                                              kSharp, "",     kSharp, "",    kFlat, ""};

// Pitch classes as the tonic menu and the transposition label name them.
constexpr const char* kPitchClassNames[12] = {"C",     "C#/Db", "D",     "D#/Eb", "E",     "F",
                                              "F#/Gb", "G",     "G#/Ab", "A",     "A#/Bb", "B"};

// Sign characters of the signed texts: positive, zero, negative.
constexpr const char* kSigns[3] = {"+", "\u00B1", "-"};

// The semitone position is raised by this much so that its whole part names the nearest note.
constexpr double kHalfSemitone = 0.5;

// Below this magnitude a difference in hertz reads as zero, whatever its sign: it would show as 0.0.
constexpr double kSmallestShownHertz = 0.05;

template <class... A> std::string formatted(const char* format, A... args) {
    char text[128];
    const int n = std::snprintf(text, sizeof text, format, args...);
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < sizeof text) return std::string(text, static_cast<std::size_t>(n));
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), format, args...);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

} // namespace

bool TuningReadout::compute(float f, const TunerParameters& parameters, const float* T,
                            TuningReadout& out) noexcept {
    const float ref = parameters.referencePitch;

    // Semitones above C0, raised by half a semitone so that the whole part names the nearest note: the
    // quotient in 32 bits, the rest in 64, rounded to 32.
    const float q = f / ref;
    constexpr double kReferenceNotePlusHalf = static_cast<double>(PitchClass::kReferenceNote) + kHalfSemitone;
    const float s = static_cast<float>(Interval::semitones(static_cast<double>(q)) + kReferenceNotePlusHalf);
    if (!std::isfinite(s)) return false;

    // Octave, pitch class and the fraction above the note's lower edge.
    double wholeOctaves;
    const double fraction = std::modf(static_cast<double>(s) / PitchClass::kCount, &wholeOctaves);
    const float p = static_cast<float>(fraction) * 12.0f;
    const int P = static_cast<int>(p);
    const float r = p - static_cast<float>(P);
    const auto O = static_cast<std::int64_t>(wholeOctaves);
    const std::int64_t N = PitchClass::kCount * O + P;
    if (N < kLowestNote || N > kHighestNote) return false;

    out.frequency = f;
    out.note = N;
    out.pitchClass = P;
    out.octave = O;

    // The written note of a transposing instrument.
    out.writtenNote = N - static_cast<std::int64_t>(parameters.transpose);
    out.writtenPitchClass = PitchClass::of(out.writtenNote);
    out.writtenOctave = PitchClass::octaveOf(out.writtenNote);
    out.midiNote = out.writtenNote + kMidiNoteOfNoteZero;

    // The ideal pitch of the sounding note, and the deviation from it.
    float I;
    if (!T) {
        // Equal temperament: the deviation is the fraction's distance from the note's centre.
        out.deviation = static_cast<float>(static_cast<double>(r) - kHalfSemitone);
        I = static_cast<float>(static_cast<double>(ref) * Interval::ratioOfSemitones(static_cast<double>(
                                                              N - PitchClass::kReferenceNote)));
    } else {
        // A tonic outside 0 ... 11 is taken as its pitch class.
        const int t = PitchClass::of(parameters.tonic);
        const int dA = PitchClass::of(PitchClass::kA - t);
        const int dN = PitchClass::of(P - t);
        const float a = ref / T[dA]; // the tonic of the tonic octave that holds A4
        const float b = a * T[dN];   // pitch class P in that octave
        const std::int64_t k = O - PitchClass::kReferenceOctave + PitchClass::tonicOctaveOffset(P, t);
        I = static_cast<float>(static_cast<double>(b) * std::pow(2.0, static_cast<double>(k)));
        out.deviation = static_cast<float>(Interval::semitones(static_cast<double>(f / I)));
    }
    out.idealFrequency = I;
    out.difference = f - I;
    out.centsFromIdeal = Interval::cents(static_cast<double>(f) / static_cast<double>(I));
    out.meter = TuningMeter::forDeviation(out.deviation);
    out.locked = out.meter.centre == LedColour::Green;
    return true;
}

std::string TuningReadout::noteText() const {
    return std::string(1, kNoteLetters[PitchClass::of(writtenPitchClass)]);
}

std::string TuningReadout::accidentalText() const {
    return kNoteAccidentals[PitchClass::of(writtenPitchClass)];
}

std::string TuningReadout::octaveText() const {
    return writtenOctave < 0 ? std::string("-") : std::to_string(writtenOctave);
}

std::string TuningReadout::measuredText() const {
    return formatted("%.1fHz", static_cast<double>(frequency));
}

std::string TuningReadout::idealText() const {
    return formatted("%.1fHz", static_cast<double>(idealFrequency));
}

std::string TuningReadout::differenceText() const {
    return plusMinusFloatString(difference);
}

std::string TuningReadout::centsText() const {
    return meter.hasCents ? plusMinusValueString(meter.cents) : std::string();
}

std::string TuningReadout::plusMinusValueString(std::int32_t v) {
    const int sign = v < 0 ? 2 : v == 0 ? 1 : 0;
    // The magnitude of the most negative value does not fit a signed int; unsigned holds it.
    const unsigned magnitude = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
    return formatted("%s%u", kSigns[sign], magnitude);
}

std::string TuningReadout::plusMinusFloatString(float x) {
    int sign = x < 0.0f ? 2 : 0;
    float magnitude = x < 0.0f ? -x : x;
    if (static_cast<double>(magnitude) < kSmallestShownHertz) {
        sign = 1;
        magnitude = 0.0f;
    }
    return formatted("%s%.1fHz", kSigns[sign], static_cast<double>(magnitude));
}

void TuningReadout::tonicMenuPitches(const TunerParameters& parameters, const float* T,
                                     float (&pitches)[12]) noexcept {
    const float ref = parameters.referencePitch;
    const int t = PitchClass::of(parameters.tonic);
    for (int j = 0; j < PitchClass::kCount; ++j) {
        float v;
        if (!T) {
            v = static_cast<float>(static_cast<double>(ref) * Interval::ratioOfSemitones(j - PitchClass::kA));
        } else {
            v = ref * T[PitchClass::of(j - t)];
            v = v / T[PitchClass::of(PitchClass::kA - t)];
            // Octave 4 runs C ... B: degrees that the tonic octave holding A4 puts outside it move back in.
            const int offset = PitchClass::tonicOctaveOffset(j, t);
            if (offset < 0) v = v * 0.5f;
            if (offset > 0) v = v * 2.0f;
        }
        pitches[j] = v;
    }
}

std::string TuningReadout::tonicMenuTitle(int pitchClass, float pitch) {
    return formatted("%s (%.1fHz)", pitchClassName(pitchClass), static_cast<double>(pitch));
}

const char* TuningReadout::pitchClassName(int pitchClass) {
    return kPitchClassNames[PitchClass::of(pitchClass)];
}

std::string TuningReadout::transpositionLabel(std::int32_t transpose) {
    if (transpose == 0) return std::string();
    return formatted("C = %s (%+d)", pitchClassName(PitchClass::of(transpose)), static_cast<int>(transpose));
}

} // namespace quillane
