// SPDX-License-Identifier: MIT
// One temperament: its name and the twelve frequency ratios of the degrees above its tonic. [any-thread]
#pragma once

#include <array>
#include <string>

namespace quillane {

struct Temperament {
    std::string name; // UTF-8, as the resource spells it
    // Entry d is the ratio of the degree d semitones above the tonic to the tonic: entry 0 is 1.0, every
    // entry finite and above 0. Under tonic t, entry d applies to pitch class (t + d) mod 12.
    std::array<float, 12> ratios{};
};

} // namespace quillane
