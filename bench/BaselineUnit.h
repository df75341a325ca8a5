// SPDX-License-Identifier: MIT
// The unit as the LV2 benchmarks' baseline drives it: its own render, in place, with a render callback and a
// block callback of the benchmark's Baseline type. [bench-thread]
#pragma once

#include "unit/TunerUnit.h"

// Sets the format on both sides, the longest slice, the Baseline's render and block callbacks, then
// initialises and resets the unit. False when initialisation fails.
template <class Baseline>
bool prepareBaselineUnit(TunerUnit& unit, const AudioStreamBasicDescription& format, UInt32 slice,
                         Baseline& baseline) {
    AURenderCallbackStruct input{&Baseline::supply, &baseline};
    TunerBlockCallback callback = &Baseline::block;
    void* context = &baseline;
    unit.clientSetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &format, sizeof format);
    unit.clientSetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format,
                           sizeof format);
    unit.clientSetProperty(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &slice,
                           sizeof slice);
    unit.clientSetProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &input,
                           sizeof input);
    unit.clientSetProperty(kTunerProperty_BlockCallback, kAudioUnitScope_Global, 0, &callback,
                           sizeof callback);
    unit.clientSetProperty(kTunerProperty_BlockCallbackContext, kAudioUnitScope_Global, 0, &context,
                           sizeof context);
    if (unit.DoInitialize() != noErr) return false;
    unit.DoReset(kAudioUnitScope_Global, 0);
    return true;
}
