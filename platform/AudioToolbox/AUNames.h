// SPDX-License-Identifier: MIT
// Audio Unit numbers as words for logs and test failures: property ids, scopes, selectors, statuses,
// parameter units and flags. [any-thread], but not for the render thread (the answers are std::strings).
#pragma once

#include "AudioUnit/AudioUnit.h"

#include <string>

struct AUNames {
    // "kAudioUnitProperty_StreamFormat"; unknown ids as "property 64000".
    static std::string property(AudioUnitPropertyID inID);
    // "kAudioUnitScope_Global"; unknown as "scope 9".
    static std::string scope(AudioUnitScope inScope);
    // "kAudioUnitRenderSelect", "kComponentOpenSelect"; unknown as "selector 20".
    static std::string selector(SInt16 inSelector);
    // "kAudioUnitErr_InvalidProperty (-10879)", "noErr (0)"; a four-character code as "'!pth' (561017960)";
    // anything else as "status -12345".
    static std::string status(OSStatus inStatus);
    // "kAudioUnitParameterUnit_Hertz"; unknown as "unit 99".
    static std::string parameterUnit(AudioUnitParameterUnit inUnit);
    // "IsReadable|IsWritable|HasCFNameString", bits without a name as hex, "0" for none.
    static std::string parameterFlags(AudioUnitParameterOptions inFlags);
};
