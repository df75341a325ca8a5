// SPDX-License-Identifier: MIT
// The level meter as values: levels of peaks, and the bar and held-peak LEDs by level. One thread.
#include "core/LevelMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using quillane::LedColour;
using quillane::LevelMeter;

TEST(LevelMeterLevel, FollowsTheDecibelScale) {
    struct Case {
        float peak;
        std::int32_t level;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Halving the peak lowers the level by 6 or 7: 1.0 gives 96, 0.5 gives 89, 0.25 gives 83.
    // Zero, negative, not-a-number and tiny peaks all give 0, never a negative level; infinity
    // gives the same 186 as 32768, so the result stays finite.
    for (const Case& c :
         {Case{1.0f, 96}, Case{0.5f, 89}, Case{0.25f, 83}, Case{0.1f, 75}, Case{0.016f, 60}, Case{0.001f, 35},
          Case{1.5f, 99}, Case{0.0f, 0}, Case{1.5f / 65535.0f, 0}, Case{0.5f / 65535.0f, 0}, Case{-1.0f, 0},
          Case{std::nanf(""), 0}, Case{32768.0f, 186}, Case{inf, 186}})
        EXPECT_EQ(LevelMeter::levelForPeak(c.peak), c.level) << c.peak;
}

TEST(LevelMeterLevel, PeakSkipsNotANumber) {
    // The peak is a magnitude, so -0.5 wins as 0.5, and it follows the not-a-number to show that
    // the scan carries on past one.
    const std::vector<float> block = {0.25f, std::nanf(""), -0.5f, 0.125f};
    EXPECT_EQ(LevelMeter::peakOf(block.data(), 4), 0.5f);
    EXPECT_EQ(LevelMeter::peakOf(nullptr, 4), 0.0f);
    EXPECT_EQ(LevelMeter::peakOf(block.data(), 0), 0.0f);
}

// The LEDs as a string, LED 0 first: . off, g green, y yellow, r red.
std::string shown(const LevelMeter& m) {
    std::string s;
    for (LedColour c : m.leds)
        s += c == LedColour::Green ? 'g' : c == LedColour::Yellow ? 'y' : c == LedColour::Red ? 'r' : '.';
    return s;
}

TEST(LevelMeterLeds, LightTheBarAndTheHeldPeak) {
    struct Case {
        std::int32_t level, hold;
        const char* leds;
    };
    // The held peak replaces the bar's colour on its LED: level 80 lights three, and hold 80 turns
    // the third yellow, while hold 90 stands alone on the sixth. Red needs 96 and appears only on
    // the last LED. The final case checks that values far outside the scale stay within the eight
    // LEDs.
    for (const Case& c :
         {Case{0, 0, "........"}, Case{74, 74, "........"}, Case{75, 0, "g......."}, Case{77, 0, "g......."},
          Case{78, 0, "gg......"}, Case{93, 0, "ggggggg."}, Case{94, 0, "gggggggg"}, Case{95, 0, "gggggggg"},
          Case{96, 0, "gggggggr"}, Case{150, 0, "gggggggr"}, Case{0, 75, "y......."}, Case{0, 95, ".......y"},
          Case{0, 96, ".......r"}, Case{80, 80, "ggy....."}, Case{80, 90, "ggg..y.."},
          Case{94, 94, "gggggggy"}, Case{-5, 2000000000, ".......r"}})
        EXPECT_EQ(shown(LevelMeter::forLevels(c.level, c.hold)), c.leds) << c.level << " / " << c.hold;
}

} // namespace
