// SPDX-License-Identifier: MIT
// The note and deviation readout. Every step keeps the 32- or 64-bit arithmetic the tuner has always used, so
// results are bit for bit the same on every front end. [any-thread]
#include "TuningReadout.h"

#include "Interval.h"
#include "PitchClass.h"

#include <charconv>
#include <cmath>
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

// Appends value to one decimal, as printf's "%.1f" writes it in the C locale: std::to_chars gives the same
// characters (the exact binary value correctly rounded, an exact tie to the even digit, "-0.0", "inf",
// "-inf", "nan", "-nan") without parsing a format on every call. Room for the longest double in fixed
// notation, 309 digits before the point.
void appendOneDecimal(std::string& out, double value) {
    char text[320];
    const std::to_chars_result r =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    out.append(text, r.ptr);
}

// Appends a whole number, as "%u" or "%d" write it.
template <class Integer> void appendInteger(std::string& out, Integer value) {
    char text[24];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
    out.append(text, r.ptr);
}

// "%.1fHz".
std::string hertzText(double hertz) {
    std::string text;
    text.reserve(16);
    appendOneDecimal(text, hertz);
    text += "Hz";
    return text;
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
    return hertzText(static_cast<double>(frequency));
}

std::string TuningReadout::idealText() const {
    return hertzText(static_cast<double>(idealFrequency));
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
    std::string text = kSigns[sign];
    appendInteger(text, magnitude);
    return text;
}

std::string TuningReadout::plusMinusFloatString(float x) {
    int sign = x < 0.0f ? 2 : 0;
    float magnitude = x < 0.0f ? -x : x;
    if (static_cast<double>(magnitude) < kSmallestShownHertz) {
        sign = 1;
        magnitude = 0.0f;
    }
    std::string text = kSigns[sign];
    appendOneDecimal(text, static_cast<double>(magnitude));
    text += "Hz";
    return text;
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
    std::string text = pitchClassName(pitchClass);
    text += " (";
    appendOneDecimal(text, static_cast<double>(pitch));
    text += "Hz)";
    return text;
}

const char* TuningReadout::pitchClassName(int pitchClass) {
    return kPitchClassNames[PitchClass::of(pitchClass)];
}

std::string TuningReadout::transpositionLabel(std::int32_t transpose) {
    if (transpose == 0) return std::string();
    std::string text = "C = ";
    text += pitchClassName(PitchClass::of(transpose));
    text += transpose > 0 ? " (+" : " ("; // "%+d": a sign always
    appendInteger(text, static_cast<int>(transpose));
    text += ")";
    return text;
}

} // namespace quillane
