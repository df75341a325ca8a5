// SPDX-License-Identifier: MIT
// ReadoutTexts: the texts of the readout a display shows, each formatted again only when what it shows
// changed. The measured pitch and the difference follow the held frequency; the note, the accidental, the
// octave and the ideal pitch change only with the note, the cents only with the meter. One object per
// display, on the thread that shows it (the view's main thread); show() allocates only for a text it makes.
#pragma once

#include "TuningReadout.h"

#include <cstdint>
#include <string>

namespace quillane {

class ReadoutTexts {
  public:
    // The texts of `readout`, each the same as its own *Text function gives.
    void show(const TuningReadout& readout);

    const std::string& note() const { return note_; }
    const std::string& accidental() const { return accidental_; }
    const std::string& octave() const { return octave_; }
    const std::string& measured() const { return measured_; }
    const std::string& ideal() const { return ideal_; }
    const std::string& difference() const { return difference_; }
    const std::string& cents() const { return cents_; }

  private:
    // What each text was made from; the floats by their bits, so that -0 and 0, and each not-a-number,
    // count as the values they are.
    struct Keys {
        int writtenPitchClass = 0;
        std::int64_t writtenOctave = 0;
        std::uint32_t frequency = 0, idealFrequency = 0, difference = 0;
        bool hasCents = false;
        std::int32_t cents = 0;
    };
    static Keys keysOf(const TuningReadout& readout) noexcept;

    bool shown_ = false; // nothing shown yet: every text is made
    Keys keys_;
    std::string note_, accidental_, octave_, measured_, ideal_, difference_, cents_;
};

} // namespace quillane
