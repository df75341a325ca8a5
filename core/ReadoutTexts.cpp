// SPDX-License-Identifier: MIT
// ReadoutTexts: the readout's texts made again field by field, as what they show changes. [any-thread], one
// thread per object.
#include "ReadoutTexts.h"

#include <cstring>

namespace quillane {

namespace {

// The bits are copied with memcpy because reading a float through an integer pointer is undefined.
// Compared as a float, a not-a-number would differ even from itself and have its text made at each
// call.
std::uint32_t bitsOf(float value) noexcept {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

ReadoutTexts::Keys ReadoutTexts::keysOf(const TuningReadout& r) noexcept {
    Keys k;
    k.writtenPitchClass = r.writtenPitchClass;
    k.writtenOctave = r.writtenOctave;
    k.frequency = bitsOf(r.frequency);
    k.idealFrequency = bitsOf(r.idealFrequency);
    k.difference = bitsOf(r.difference);
    k.hasCents = r.meter.hasCents;
    // A meter without cents is keyed as 0, so a leftover number there cannot cause the text to be
    // made again.
    k.cents = r.meter.hasCents ? r.meter.cents : 0;
    return k;
}

void ReadoutTexts::show(const TuningReadout& r) {
    const Keys k = keysOf(r);
    // The default keys can match a real first readout, such as pitch class 0 in octave 0, whose
    // texts would then stay empty.
    const bool all = !shown_;
    if (all || k.writtenPitchClass != keys_.writtenPitchClass) {
        note_ = r.noteText();
        accidental_ = r.accidentalText();
    }
    if (all || k.writtenOctave != keys_.writtenOctave) octave_ = r.octaveText();
    if (all || k.frequency != keys_.frequency) measured_ = r.measuredText();
    if (all || k.idealFrequency != keys_.idealFrequency) ideal_ = r.idealText();
    if (all || k.difference != keys_.difference) difference_ = r.differenceText();
    if (all || k.hasCents != keys_.hasCents || k.cents != keys_.cents) cents_ = r.centsText();
    keys_ = k;
    shown_ = true;
}

} // namespace quillane
