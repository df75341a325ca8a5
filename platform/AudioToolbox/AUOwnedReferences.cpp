// SPDX-License-Identifier: MIT
// The table of property values that hand over references. [any-thread]
#include "AudioToolbox/AUOwnedReferences.h"

#include <cstring>

namespace {

// How a property's value carries its references.
enum class Layout {
    None,
    AtStart,       // the value is one reference (a string, an array, a dictionary, a URL)
    EverySlot,     // a reference in every pointer-sized slot
    PresetName,    // AUPreset
    StringOfValue, // AudioUnitParameterStringFromValue
    NameOfID,      // AudioUnitParameterNameInfo
};

// Both holdsReferences and offsets decide through this switch, so an id not listed here counts as
// holding no references. kAudioUnitProperty_ParameterInfo is left out on purpose of the table's
// form: whether its name is owned depends on a flag inside the value, which an id alone cannot
// tell, so release handles it by itself.
Layout layoutOf(AudioUnitPropertyID inID) {
    switch (inID) {
    case kAudioUnitProperty_ClassInfo:
    case kAudioUnitProperty_ParameterValueStrings:
    case kAudioUnitProperty_FactoryPresets:
    case kAudioUnitProperty_ContextName:
    case kAudioUnitProperty_ElementName:
    case kAudioUnitProperty_IconLocation:
    case kAudioUnitProperty_MIDIOutputCallbackInfo:
    case kAudioUnitProperty_ClassInfoFromDocument:
    case kAudioUnitProperty_NickName:
        return Layout::AtStart;
    case kAudioUnitProperty_CocoaUI:
        return Layout::EverySlot;
    case kAudioUnitProperty_PresentPreset:
        return Layout::PresetName;
    case kAudioUnitProperty_ParameterStringFromValue:
        return Layout::StringOfValue;
    case kAudioUnitProperty_ParameterIDName:
    case kAudioUnitProperty_ParameterClumpName:
        return Layout::NameOfID;
    default:
        return Layout::None;
    }
}

} // namespace

bool AUOwnedReferences::holdsReferences(AudioUnitPropertyID inID) {
    return layoutOf(inID) != Layout::None;
}

std::vector<std::size_t> AUOwnedReferences::offsets(AudioUnitPropertyID inID, UInt32 size) {
    std::vector<std::size_t> at;
    switch (layoutOf(inID)) {
    case Layout::None:
        break;
    case Layout::AtStart:
        at.push_back(0);
        break;
    case Layout::EverySlot:
        // A slot counts only when it fits whole. With 8-byte pointers a size of 20 gives offsets 0
        // and 8; the last 4 bytes are no slot.
        for (std::size_t offset = 0; offset + sizeof(void*) <= size; offset += sizeof(void*))
            at.push_back(offset);
        break;
    case Layout::PresetName:
        at.push_back(offsetof(AUPreset, presetName));
        break;
    case Layout::StringOfValue:
        at.push_back(offsetof(AudioUnitParameterStringFromValue, outString));
        break;
    case Layout::NameOfID:
        at.push_back(offsetof(AudioUnitParameterNameInfo, outName));
        break;
    }
    // The fixed offsets above were added without a look at the size, so a value too short for its
    // reference loses that offset here. A size of 0 gives an empty list, not an error.
    std::erase_if(at, [&](std::size_t offset) { return offset + sizeof(void*) > size; });
    return at;
}

void AUOwnedReferences::release(AudioUnitPropertyID inID, const void* value, UInt32 size) {
    if (value == nullptr) return;
    const auto* bytes = static_cast<const unsigned char*>(value);
    if (inID == kAudioUnitProperty_ParameterInfo) {
        // A shorter value is left alone, because the copy below reads a whole
        // AudioUnitParameterInfo.
        if (size < sizeof(AudioUnitParameterInfo)) return;
        AudioUnitParameterInfo info;
        std::memcpy(&info, bytes, sizeof info);
        // Without the flag the name still belongs to the unit, and releasing it here would be one
        // release too many.
        if ((info.flags & kAudioUnitParameterFlag_CFNameRelease) != 0 && info.cfNameString != nullptr)
            CFRelease(info.cfNameString);
        return;
    }
    for (std::size_t offset : offsets(inID, size)) {
        CFTypeRef reference = nullptr;
        // Copied as bytes because the value is an untyped buffer that need not be aligned for a
        // pointer.
        std::memcpy(&reference, bytes + offset, sizeof reference);
        if (reference != nullptr) CFRelease(reference);
    }
}
