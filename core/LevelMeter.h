// SPDX-License-Identifier: MIT
// The level meter as values: the level of a block on the meter's decibel scale, and the eight LEDs of the
// bar with the held peak. [any-thread]; no allocation, no state.
#pragma once

#include "LedColour.h"

#include <array>
#include <cstdint>

namespace quillane {

struct LevelMeter {
    static constexpr int kLedCount = 8;
    // Peak magnitudes are counted in steps of 1/65535 of full scale before the logarithm.
    static constexpr double kStepsPerFullScale = 65535.0;
    // The level of a peak magnitude of 1.0 (full scale); one level is one decibel.
    static constexpr std::int32_t kFullScaleLevel = 96;
    // The bar counts three LEDs per eight levels above this level, so LED 0 lights at level 75, 21 dB below
    // full scale, and LED 7 at 94.
    static constexpr std::int32_t kBarBaseLevel = 72;
    static constexpr std::int32_t kLedsPerStep = 3;
    static constexpr std::int32_t kLevelsPerStep = 8;
    static constexpr std::int32_t kFirstLedLevel = 75;

    // The largest sample magnitude of `frames` samples (unaligned loads; null is empty); not-a-number samples
    // are skipped; 0 for no samples.
    static float peakOf(const float* samples, std::uint32_t frames) noexcept;
    // The level of a block whose largest magnitude is `peak`: 20 log10 of the peak plus 96, truncated toward
    // zero; 0 for silence, negative or not-a-number peaks, and for peaks below 2/65535. Peaks from 32768 up
    // (infinite ones too) read as 186, so the level stays monotonic in the peak.
    static std::int32_t levelForPeak(float peak) noexcept;

    // The eight LEDs, LED 0 first to light, for the level `level` and the held level `hold`: green bar, the
    // top LED red from full scale on, and one LED for the hold (yellow, red from full scale on), which
    // replaces whatever the bar put there.
    std::array<LedColour, kLedCount> leds{};
    static LevelMeter forLevels(std::int32_t level, std::int32_t hold) noexcept;
};

} // namespace quillane
