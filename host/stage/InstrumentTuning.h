// SPDX-License-Identifier: MIT
// The open strings of the instruments a player locks the stage view's target to: guitar in standard and
// common alternate tunings, bass with 4 and 5 strings, violin, viola, cello, ukulele. Notes are sounding
// note numbers (12 x octave + pitch class, A4 = 57), lowest string first. [any-thread]
#pragma once

#include <cstdint>
#include <span>

struct InstrumentTuning {
    const char* name;
    std::span<const std::int64_t> strings;

    // Every preset, in the order the view cycles through them.
    static std::span<const InstrumentTuning> all();
};
