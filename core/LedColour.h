// SPDX-License-Identifier: MIT
// The state of one LED of the level or the tuning meter, as a value; a front end maps it to its own image
// or colour. [any-thread]
#pragma once

#include <cstdint>

namespace quillane {

enum class LedColour : std::uint8_t {
    Off,    // dark (grey)
    Green,  // level bar; centre LED within the in-tune cents
    Yellow, // held peak below full scale
    Red,    // level at or above full scale; a lit side LED of the tuning meter
    Blue,   // centre LED with a pitch outside the in-tune cents
};

} // namespace quillane
