// SPDX-License-Identifier: MIT
// Which note the stage view reads the deviation against: the nearest one (automatic), the nearest open
// string of an instrument's preset, or one note locked from the keyboard or the list, so that a string far
// off still shows how far and which way. Notes are sounding note numbers (A4 = 57). [main-thread]
#pragma once

#include "host/stage/InstrumentTuning.h"

#include <cstddef>
#include <cstdint>
#include <string>

class TargetNote {
  public:
    enum class Mode { Automatic, Strings, Locked };

    Mode mode() const { return mode_; }
    void automatic() { mode_ = Mode::Automatic; }
    // The nearest string of preset `preset` (an index into InstrumentTuning::all(), taken modulo their
    // count).
    void strings(std::size_t preset);
    // One note, kept within the range the readout names (A0 ... C8).
    void lock(std::int64_t note);

    std::size_t preset() const { return preset_; }
    const InstrumentTuning& instrument() const;
    std::int64_t lockedNote() const { return note_; }

    // The note to read `frequency` hertz against, whose nearest equal-tempered note under `reference` hertz
    // is `nearest`: that note itself (automatic), the string nearest to it in cents, or the locked note.
    std::int64_t noteFor(float frequency, float reference, std::int64_t nearest) const;

    // "automatic", "guitar, standard (nearest string)", "locked to E2" (the locked note as written).
    std::string text(std::int32_t transpose) const;

  private:
    Mode mode_ = Mode::Automatic;
    std::size_t preset_ = 0;
    std::int64_t note_ = 57;
};
