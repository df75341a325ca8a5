// SPDX-License-Identifier: MIT
// The tuner's four parameters as one value, their ranges and defaults (the facts the unit publishes and every
// front end checks against), and the one rule that turns the unit's stored values into them. [any-thread]
#pragma once

#include <cstdint>
#include <limits>

namespace quillane {

struct TunerParameters {
    // Reference pitch, hertz: the entry limits and the default. The upper limit is compared in 64 bits; the
    // unit declares it as the float nearest 499.9.
    static constexpr float kLowestReferencePitch = 349.0f;
    static constexpr double kHighestReferencePitch = 499.9;
    static constexpr float kDefaultReferencePitch = 440.0f;
    // The tuning counts equal temperament (0) and then at most this many loaded temperaments.
    static constexpr std::int32_t kHighestTuning = 31;
    static constexpr std::int32_t kHighestTonic = 11;     // pitch classes 0 ... 11
    static constexpr std::int32_t kHighestTranspose = 11; // semitones -11 ... +11

    float referencePitch = kDefaultReferencePitch; // hertz, the pitch of A4
    std::int32_t tuning = 0;                       // 0 equal temperament, t >= 1 the t-th loaded temperament
    std::int32_t tonic = 0;     // the temperament's tonic as a pitch class, 0 (C) ... 11 (B)
    std::int32_t transpose = 0; // semitones, -11 ... +11: the written note is the sounding one minus this

    // A stored parameter value as the tuner's whole number: its whole part (truncated toward zero, so 2.6 is
    // 2 and -2.6 is -2), saturated at the ends of 32 bits, not-a-number as 0. A host may store any float; the
    // editor view reads the value so, and every front end without a view must read it the same way.
    static constexpr std::int32_t wholePart(float value) noexcept {
        if (!(value == value)) return 0;
        if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
        if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
        return static_cast<std::int32_t>(value);
    }

    // The four values as the unit stores them, read as the view reads them: the reference pitch as it is
    // (not-a-number included: the readout then names no note), the other three by their whole parts.
    static constexpr TunerParameters fromUnitValues(float referencePitch, float tuning, float tonic,
                                                    float transpose) noexcept {
        return {referencePitch, wholePart(tuning), wholePart(tonic), wholePart(transpose)};
    }
};

} // namespace quillane
