// SPDX-License-Identifier: MIT
// [main-thread]
#include "host/stage/SettingsInForce.h"

#include "core/TuningReadout.h"

#include <cstdio>

namespace {

// A kept value that is the default says nothing worth a mark.
constexpr float kDefaultReference = 440.0f;

// The leading space lets callers append the result directly.
const char* kept(bool was) {
    return was ? " (kept)" : "";
}

} // namespace

std::string SettingsInForce::referenceText() const {
    char text[64];
    // Compared exactly but printed to one decimal: a kept 440.04 reads "A4 = 440.0 Hz (kept)".
    std::snprintf(text, sizeof text, "A4 = %.1f Hz%s", static_cast<double>(referencePitch),
                  kept(referenceKept && referencePitch != kDefaultReference));
    return text;
}

std::string SettingsInForce::temperamentText() const {
    std::string out = temperament;
    if (tempered) out += std::string(" on ") + quillane::TuningReadout::pitchClassName(tonic);
    // One mark serves temperament and tonic together. Equal temperament stays unmarked even when
    // kept, and a kept tonic counts by itself only when it is not C (0).
    out += kept((temperamentKept && tempered) || (tempered && tonicKept && tonic != 0));
    out += ", transposition " +
           (transpose == 0 ? std::string("0") : quillane::TuningReadout::transpositionLabel(transpose));
    out += kept(transposeKept && transpose != 0);
    return out;
}
