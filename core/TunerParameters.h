// SPDX-License-Identifier: MIT
// The tuner's four parameters as one value, with the ranges the unit declares. [any-thread]
#pragma once

#include <cstdint>

namespace quillane {

struct TunerParameters {
    float referencePitch = 440.0f; // hertz, the pitch of A4
    std::int32_t tuning = 0;       // 0 equal temperament, t >= 1 the t-th loaded temperament
    std::int32_t tonic = 0;        // the temperament's tonic as a pitch class, 0 (C) ... 11 (B)
    std::int32_t transpose = 0;    // semitones, -11 ... +11: the written note is the sounding one minus this

    // Reference-pitch entry limits, hertz (the upper one is compared in 64 bits).
    static constexpr float kLowestReferencePitch = 349.0f;
    static constexpr double kHighestReferencePitch = 499.9;
};

} // namespace quillane
