// SPDX-License-Identifier: MIT
// The level meter. [any-thread]
#include "LevelMeter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace quillane {

// The first LED lights at the level the bar's steps say it does.
static_assert(LevelMeter::kLedsPerStep * (LevelMeter::kFirstLedLevel - LevelMeter::kBarBaseLevel) /
                      LevelMeter::kLevelsPerStep ==
                  1 &&
              LevelMeter::kLedsPerStep * (LevelMeter::kFirstLedLevel - 1 - LevelMeter::kBarBaseLevel) /
                      LevelMeter::kLevelsPerStep ==
                  0);

namespace {

// LEDs lit by the bar for a level; 64-bit steps give the 32-bit results for every level a block can have and
// stay defined beyond.
std::int64_t barSteps(std::int64_t level) {
    if (level <= LevelMeter::kBarBaseLevel) return 0;
    return LevelMeter::kLedsPerStep * (level - LevelMeter::kBarBaseLevel) / LevelMeter::kLevelsPerStep;
}

} // namespace

float LevelMeter::peakOf(const float* samples, std::uint32_t frames) noexcept {
    if (!samples) return 0.0f;
    const auto* bytes = reinterpret_cast<const unsigned char*>(samples);
    float peak = 0.0f;
    for (std::uint32_t i = 0; i < frames; ++i) {
        float x;
        std::memcpy(&x, bytes + 4 * static_cast<std::size_t>(i), sizeof x);
        const float m = std::fabs(x);
        peak = m > peak ? m : peak; // a not-a-number sample compares false and is skipped
    }
    return peak;
}

std::int32_t LevelMeter::levelForPeak(float peak) noexcept {
    // Whole steps of 1/65535, in 64 bits; steps beyond the 32-bit range saturate.
    const double scaled = static_cast<double>(peak) * kStepsPerFullScale;
    if (!(scaled >= 1.0)) return 0; // silence (and negative or not-a-number peaks)
    const std::int32_t v =
        scaled < 2147483648.0 ? static_cast<std::int32_t>(scaled) : std::numeric_limits<std::int32_t>::max();
    // A single step gives -0.33, which truncates to 0.
    return static_cast<std::int32_t>(20.0 * std::log10(static_cast<double>(v) / kStepsPerFullScale) +
                                     static_cast<double>(kFullScaleLevel));
}

LevelMeter LevelMeter::forLevels(std::int32_t level, std::int32_t hold) noexcept {
    LevelMeter m;
    m.leds.fill(LedColour::Off);
    const std::int64_t lit = std::min<std::int64_t>(barSteps(level), kLedCount);
    for (std::int64_t i = 0; i < lit; ++i)
        m.leds[static_cast<std::size_t>(i)] = LedColour::Green;
    if (lit == kLedCount && level >= kFullScaleLevel) m.leds[kLedCount - 1] = LedColour::Red;

    const std::int64_t h = barSteps(hold);
    if (h != 0) {
        if (hold >= kFullScaleLevel)
            m.leds[kLedCount - 1] = LedColour::Red;
        else
            m.leds[static_cast<std::size_t>(h - 1)] = LedColour::Yellow;
    }
    return m;
}

} // namespace quillane
