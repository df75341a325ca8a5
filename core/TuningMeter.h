// SPDX-License-Identifier: MIT
// The tuning meter as values: a deviation in semitones to whole cents, the centre LED and five LEDs on each
// side. [any-thread]; no allocation, no state.
#pragma once

#include "LedColour.h"

#include <array>
#include <cstdint>

namespace quillane {

struct TuningMeter {
    static constexpr int kSideLedCount = 5;
    // The centre LED is green within this many whole cents either way, blue beyond.
    static constexpr std::int32_t kInTuneCents = 2;
    // Side LED k lights when the magnitude of the whole cents exceeds entry k.
    static constexpr std::array<std::int32_t, kSideLedCount> kSideLedCents = {0, 3, 6, 18, 36};

    // Centre: Green or Blue, Off when there is no deviation to show. Sides: Red or Off, LED 0 innermost.
    LedColour centre = LedColour::Off;
    std::array<LedColour, kSideLedCount> flat{};
    std::array<LedColour, kSideLedCount> sharp{};
    // Whole cents, truncated toward zero; deviations beyond the 32-bit range pin at +-(2^31 - 1). Only when
    // hasCents: a deviation that is not a number shows no cents and a dark meter.
    bool hasCents = false;
    std::int32_t cents = 0;

    static TuningMeter forDeviation(float semitones) noexcept;
};

} // namespace quillane
