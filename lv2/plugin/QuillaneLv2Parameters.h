// SPDX-License-Identifier: MIT
// How a value on one of the plug-in's four parameter ports becomes the value the unit stores: the same rule
// in the plug-in (audio thread) and in the editor process (its main thread), so that the editor shows what
// the outputs read. Plain inline functions, no allocation.
#pragma once

#include "unit/TunerUnitProperties.h"

#include <algorithm>
#include <cstddef>

namespace quillane::lv2 {

// The range of the port of parameter `id`: the unit's, the temperament port's reaching only as far as a
// table of `temperaments` entries (as its Turtle data says), never beyond the unit's.
inline TunerParameterRange portRange(AudioUnitParameterID id, std::size_t temperaments) noexcept {
    TunerParameterRange range = kTunerParameterRanges[id < kTunerParameterCount ? id : 0];
    if (id == kParam_Tuning) range.maxValue = std::min(range.maxValue, float(temperaments));
    return range;
}

// A host may write anything into a control port. A value beyond the port's range is taken as the range's
// end; not-a-number, nearer to neither end, as the default. A fraction stays as it is: the unit stores it,
// and the tuner reads it by its whole part (quillane::TunerParameters::fromUnitValues), as the view does.
inline float parameterFromPort(float value, const TunerParameterRange& range) noexcept {
    if (!(value == value)) return range.defaultValue;
    return std::clamp(value, range.minValue, range.maxValue);
}

} // namespace quillane::lv2
