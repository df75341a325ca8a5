// SPDX-License-Identifier: MIT
// [main-thread]
#include "host/stage/SettingsInForce.h"

#include "core/TuningReadout.h"

#include <cstdio>

namespace {

const char* kept(bool was) {
    return was ? " (kept)" : "";
}

} // namespace

std::string SettingsInForce::referenceText() const {
    char text[64];
    std::snprintf(text, sizeof text, "A4 = %.1f Hz%s", static_cast<double>(referencePitch),
                  kept(referenceKept));
    return text;
}

std::string SettingsInForce::temperamentText() const {
    std::string out = temperament;
    if (tempered) out += std::string(" on ") + quillane::TuningReadout::pitchClassName(tonic);
    out += kept(temperamentKept || (tempered && tonicKept));
    out += ", transposition " +
           (transpose == 0 ? std::string("0") : quillane::TuningReadout::transpositionLabel(transpose));
    out += kept(transposeKept);
    return out;
}
