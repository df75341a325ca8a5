// SPDX-License-Identifier: MIT
// The settings the tuner reads with, as the stage view and the terminal show them at all times, each marked
// when it was kept from an earlier run rather than given for this one: a reference left at 445 Hz by
// yesterday's session then says why every string reads 20 cents flat. Only a kept value other than the
// default is marked. [main-thread]
#pragma once

#include <cstdint>
#include <string>

struct SettingsInForce {
    float referencePitch = 440.0f;
    std::string temperament = "equal temperament"; // its name as the tuning menu shows it
    bool tempered = false;                         // a temperament with a tonic (not equal temperament)
    int tonic = 0;                                 // pitch class
    std::int32_t transpose = 0;                    // semitones
    bool referenceKept = false, temperamentKept = false, tonicKept = false, transposeKept = false;

    // "A4 = 445.0 Hz (kept)".
    std::string referenceText() const;
    // "Werckmeister III on C (kept), transposition C = D (+2)"; "equal temperament, transposition 0".
    std::string temperamentText() const;
    // Both: "A4 = 445.0 Hz (kept), Werckmeister III on C, transposition 0".
    std::string text() const { return referenceText() + ", " + temperamentText(); }
};
