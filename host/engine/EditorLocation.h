// SPDX-License-Identifier: MIT
// Where the unit says its editor view lives: the view bundle's URL and the name of the factory class that
// makes the view, as the unit's Cocoa view property hands them over. [main-thread], or the one thread that
// owns the engine.
#pragma once

#include "host/engine/HostEngine.h"

#include "CoreFoundation/CFRef.h"

struct EditorLocation {
    CFRef<CFURLRef> bundle;          // the view bundle, null when the unit names none
    CFRef<CFStringRef> factoryClass; // the class that makes the view, null when the unit names none

    // The property read from the unit, its references ours. Throws HostError ("the unit names no editor
    // view: ...") when the unit does not answer it.
    static EditorLocation of(HostEngine& engine);
};
