// SPDX-License-Identifier: MIT
// The tuning meter. [any-thread]
#include "TuningMeter.h"

#include "Interval.h"

#include <cmath>
#include <limits>

namespace quillane {

TuningMeter TuningMeter::forDeviation(float semitones) noexcept {
    TuningMeter m;
    m.flat.fill(LedColour::Off);
    m.sharp.fill(LedColour::Off);
    // Whole cents, truncated toward zero, from the deviation widened to 64 bits.
    const double scaled = static_cast<double>(semitones) * Interval::kCentsPerSemitone;
    if (std::isnan(scaled)) return m;
    constexpr double kLimit = std::numeric_limits<std::int32_t>::max();
    const std::int32_t c = scaled >= kLimit    ? std::numeric_limits<std::int32_t>::max()
                           : scaled <= -kLimit ? -std::numeric_limits<std::int32_t>::max()
                                               : static_cast<std::int32_t>(scaled);
    m.hasCents = true;
    m.cents = c;
    m.centre = (c >= -kInTuneCents && c <= kInTuneCents) ? LedColour::Green : LedColour::Blue;
    // The side of the deviation lights from the centre out; the other side stays dark. Zero is sharp.
    const std::int32_t magnitude = c < 0 ? -c : c;
    auto& lit = c >= 0 ? m.sharp : m.flat;
    for (int k = 0; k < kSideLedCount; ++k)
        lit[static_cast<std::size_t>(k)] =
            magnitude > kSideLedCents[static_cast<std::size_t>(k)] ? LedColour::Red : LedColour::Off;
    return m;
}

} // namespace quillane
