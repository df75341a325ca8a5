// SPDX-License-Identifier: MIT
// The one place where a frequency ratio becomes cents or semitones and back, in 64-bit arithmetic.
// [any-thread]
#pragma once

#include <cmath>

namespace quillane {

struct Interval {
    static constexpr double kCentsPerOctave = 1200.0;
    static constexpr double kSemitonesPerOctave = 12.0;
    static constexpr double kCentsPerSemitone = 100.0;

    // The size of `ratio` in cents (1200 per octave).
    static double cents(double ratio) { return kCentsPerOctave * std::log2(ratio); }
    // The size of `ratio` in semitones (12 per octave).
    static double semitones(double ratio) { return kSemitonesPerOctave * std::log2(ratio); }
    // The ratio of an interval of `cents` cents.
    static double ratioOfCents(double cents) { return std::pow(2.0, cents / kCentsPerOctave); }
    // The equal-tempered ratio of an interval of `semitones` semitones.
    static double ratioOfSemitones(double semitones) {
        return std::pow(2.0, semitones / kSemitonesPerOctave);
    }
};

} // namespace quillane
