// SPDX-License-Identifier: MIT
// Names of Audio Unit numbers, known and unknown, as logs and test failures show them. [test-thread]
#include "AudioToolbox/AUNames.h"

#include <gtest/gtest.h>

namespace {

// Compares the text AUNames gives for properties, scopes, selectors, statuses, parameter units and
// parameter flags with the expected words; a number without a name has to show up as its kind and
// value, such as "scope 9".
TEST(AUNames, KnownAndUnknownNumbers) {
    // Both halves are std::string, so the loop compares text and not addresses. Flag names come in
    // ascending bit order: 0xC8000000 is bits 27, 30 and 31, hence HasCFNameString, IsReadable,
    // IsWritable. A lone bit without a name falls back to hex, 1u << 19 giving 0x80000. The status
    // '!pth' is the four bytes 21 70 74 68, which read as one number make 561017960.
    const std::pair<std::string, std::string> cases[] = {
        {AUNames::property(kAudioUnitProperty_StreamFormat), "kAudioUnitProperty_StreamFormat"},
        {AUNames::property(kAudioUnitProperty_ElementCount), "kAudioUnitProperty_ElementCount"},
        {AUNames::property(64000), "property 64000"},
        {AUNames::scope(kAudioUnitScope_Output), "kAudioUnitScope_Output"},
        {AUNames::scope(9), "scope 9"},
        {AUNames::selector(kAudioUnitRenderSelect), "kAudioUnitRenderSelect"},
        {AUNames::selector(kComponentOpenSelect), "kComponentOpenSelect"},
        {AUNames::selector(8), "selector 8"},
        {AUNames::status(noErr), "noErr (0)"},
        {AUNames::status(kAudioUnitErr_InvalidProperty), "kAudioUnitErr_InvalidProperty (-10879)"},
        {AUNames::status(kAudio_ParamError), "kAudio_ParamError (-50)"},
        {AUNames::status(badComponentSelector), "badComponentSelector (-2147450878)"},
        {AUNames::status(kAudio_BadFilePathError), "'!pth' (561017960)"},
        {AUNames::status(-12345), "status -12345"},
        {AUNames::parameterUnit(kAudioUnitParameterUnit_Hertz), "kAudioUnitParameterUnit_Hertz"},
        {AUNames::parameterUnit(99), "unit 99"},
        {AUNames::parameterFlags(0xC8000000), "HasCFNameString|IsReadable|IsWritable"},
        {AUNames::parameterFlags(kAudioUnitParameterFlag_DisplayLogarithmic |
                                 kAudioUnitParameterFlag_IsReadable),
         "DisplayLogarithmic|IsReadable"},
        {AUNames::parameterFlags(1u << 19), "0x80000"},
        {AUNames::parameterFlags(0), "0"},
    };
    for (const auto& [got, expected] : cases)
        EXPECT_EQ(got, expected);
}

} // namespace
