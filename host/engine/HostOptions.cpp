// SPDX-License-Identifier: MIT
// The texts of the options' ranges, written once for the parser's errors and the run's. [any-thread]
#include "host/engine/HostOptions.h"

#include <cstdio>

std::string referencePitchRange() {
    // Six significant digits: the float nearest 499.9 reads as 499.9.
    char text[64];
    std::snprintf(text, sizeof text, "%g to %g", double(kMinReferencePitch), double(kMaxReferencePitch));
    return text;
}
