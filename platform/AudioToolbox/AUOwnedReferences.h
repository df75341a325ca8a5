// SPDX-License-Identifier: MIT
// Which property values hand the caller CoreFoundation references it then owns and must release (the Copy
// rule), and where in the value they lie: the one table that the base classes (which refuse to cut such a
// value short), the validator and the fuzzers share. [any-thread]; holdsReferences() also on the render
// thread (it allocates nothing).
#pragma once

#include "AudioUnit/AudioUnit.h"

#include <cstddef>
#include <vector>

struct AUOwnedReferences {
    // Whether a get of the property may hand over such references.
    static bool holdsReferences(AudioUnitPropertyID inID);
    // Their byte offsets in a value of `size` bytes as a get answered it: only those wholly inside the value
    // (a unit that announces too small a size is not read past). kAudioUnitProperty_CocoaUI holds one per
    // pointer-sized slot: the bundle location, then a name per class.
    static std::vector<std::size_t> offsets(AudioUnitPropertyID inID, UInt32 size);
    // Releases every reference the value holds (null ones are skipped); for kAudioUnitProperty_ParameterInfo,
    // the name when the flags say that the caller releases it.
    static void release(AudioUnitPropertyID inID, const void* value, UInt32 size);
};
