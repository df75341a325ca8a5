// SPDX-License-Identifier: MIT
// The table of property values that hand over references: where they lie, that nothing past a short value
// is read, and that releasing a value gives back exactly the references it holds. [test-thread]
#include "AudioToolbox/AUOwnedReferences.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct OffsetsCase {
    const char* label;
    AudioUnitPropertyID id;
    UInt32 size;
    std::vector<std::size_t> offsets;
};
void PrintTo(const OffsetsCase& c, std::ostream* os) {
    *os << c.label;
}

class AUOwnedReferencesOffsets : public testing::TestWithParam<OffsetsCase> {};

TEST_P(AUOwnedReferencesOffsets, NameWhereTheReferencesLie) {
    const OffsetsCase& c = GetParam();
    EXPECT_EQ(AUOwnedReferences::offsets(c.id, c.size), c.offsets);
    EXPECT_EQ(AUOwnedReferences::holdsReferences(c.id), !AUOwnedReferences::offsets(c.id, 4096).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Properties, AUOwnedReferencesOffsets,
    testing::Values(OffsetsCase{"ClassInfo", kAudioUnitProperty_ClassInfo, 8, {0}},
                    OffsetsCase{"ParameterValueStrings", kAudioUnitProperty_ParameterValueStrings, 8, {0}},
                    OffsetsCase{"FactoryPresets", kAudioUnitProperty_FactoryPresets, 8, {0}},
                    OffsetsCase{"ContextName", kAudioUnitProperty_ContextName, 8, {0}},
                    OffsetsCase{"ElementName", kAudioUnitProperty_ElementName, 8, {0}},
                    OffsetsCase{"IconLocation", kAudioUnitProperty_IconLocation, 8, {0}},
                    OffsetsCase{"MIDIOutputCallbackInfo", kAudioUnitProperty_MIDIOutputCallbackInfo, 8, {0}},
                    OffsetsCase{"ClassInfoFromDocument", kAudioUnitProperty_ClassInfoFromDocument, 8, {0}},
                    OffsetsCase{"NickName", kAudioUnitProperty_NickName, 8, {0}},
                    OffsetsCase{"CocoaUIOneClass", kAudioUnitProperty_CocoaUI, 16, {0, 8}},
                    OffsetsCase{"CocoaUIThreeClasses", kAudioUnitProperty_CocoaUI, 32, {0, 8, 16, 24}},
                    OffsetsCase{"PresentPreset", kAudioUnitProperty_PresentPreset, 16, {8}},
                    OffsetsCase{
                        "ParameterStringFromValue", kAudioUnitProperty_ParameterStringFromValue, 24, {16}},
                    OffsetsCase{"ParameterIDName", kAudioUnitProperty_ParameterIDName, 16, {8}},
                    OffsetsCase{"ParameterClumpName", kAudioUnitProperty_ParameterClumpName, 16, {8}},
                    // Values announced shorter than their records: nothing past the end is named.
                    OffsetsCase{"ClassInfoCutShort", kAudioUnitProperty_ClassInfo, 4, {}},
                    OffsetsCase{"PresentPresetCutShort", kAudioUnitProperty_PresentPreset, 12, {}},
                    OffsetsCase{"CocoaUICutInASlot", kAudioUnitProperty_CocoaUI, 20, {0, 8}},
                    // Plain data: no references.
                    OffsetsCase{"StreamFormat", kAudioUnitProperty_StreamFormat, 40, {}},
                    OffsetsCase{"ParameterInfo", kAudioUnitProperty_ParameterInfo, 104, {}},
                    OffsetsCase{"BlockCallback", 64000, 8, {}}),
    [](const auto& p) { return std::string(p.param.label); });

CFStringRef newString(const char* text) {
    return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
}

TEST(AUOwnedReferencesRelease, GivesBackEachReferenceTheValueHolds) {
    // Each string has one extra reference of the test's own, so that its count can be read afterwards.
    CFStringRef location = newString("location"), view = newString("view"), name = newString("name");
    for (CFStringRef s : {location, view, name})
        CFRetain(s);

    CFTypeRef cocoa[2] = {location, view};
    AUOwnedReferences::release(kAudioUnitProperty_CocoaUI, cocoa, sizeof cocoa);
    EXPECT_EQ(CFGetRetainCount(location), 1);
    EXPECT_EQ(CFGetRetainCount(view), 1);

    AUPreset preset{-1, name};
    AUOwnedReferences::release(kAudioUnitProperty_PresentPreset, &preset, 12); // cut short: nothing
    EXPECT_EQ(CFGetRetainCount(name), 2);
    AUOwnedReferences::release(kAudioUnitProperty_PresentPreset, &preset, sizeof preset);
    EXPECT_EQ(CFGetRetainCount(name), 1);

    // A parameter's name is the caller's only when the flags say so.
    AudioUnitParameterInfo info{};
    info.cfNameString = name;
    CFRetain(name);
    AUOwnedReferences::release(kAudioUnitProperty_ParameterInfo, &info, sizeof info);
    EXPECT_EQ(CFGetRetainCount(name), 2);
    info.flags = kAudioUnitParameterFlag_HasCFNameString | kAudioUnitParameterFlag_CFNameRelease;
    AUOwnedReferences::release(kAudioUnitProperty_ParameterInfo, &info, sizeof info);
    EXPECT_EQ(CFGetRetainCount(name), 1);

    CFTypeRef none = nullptr; // a null reference is skipped
    AUOwnedReferences::release(kAudioUnitProperty_ClassInfo, &none, sizeof none);
    AUOwnedReferences::release(kAudioUnitProperty_StreamFormat, cocoa, sizeof cocoa); // plain data
    EXPECT_EQ(CFGetRetainCount(location), 1);

    for (CFStringRef s : {location, view, name})
        CFRelease(s);
}

} // namespace
