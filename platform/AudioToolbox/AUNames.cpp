// SPDX-License-Identifier: MIT
// The tables behind AUNames. [any-thread]
#include "AudioToolbox/AUNames.h"

#include <cstdio>
#include <iterator>

namespace {

// Turns numeric audio unit codes into readable text: a constant's name where a table has one, and
// text built from the number where none does. Constant tables pair ids with names, and one
// templated linear search serves them all. Property, scope, selector and unit lookups hand the
// search result to a shared fallback that prints a kind word and the number. Statuses and
// parameter flags have their own formatting, since a status may hold packed characters and a flag
// word may hold several names at once. The tables are never written and the results are fresh
// strings, so calls share no mutable state and need no order.
template <class Id> struct Name {
    Id id;
    // Points to a string literal, so it stays valid for the whole run and nobody frees it. The
    // lookup can hand it out without copying.
    const char* name;
};

// Scans from the front and returns the first row whose id matches, so if two rows ever carried the
// same id, the earlier one would win. The row count N comes from the array type, so a new row
// needs no count updated elsewhere. Id is deduced from both arguments and must agree exactly:
// searching the SInt16 selector table with an int would not compile.
template <class Id, std::size_t N> const char* find(const Name<Id> (&table)[N], Id id) {
    for (const auto& entry : table)
        if (entry.id == id) return entry.name;
    // Null means "no row has this id", not an error. Callers must test for it before building a
    // std::string, because constructing one from a null pointer is undefined.
    return nullptr;
}

// Row order does not affect the result as long as the ids are distinct. A property without a row
// still prints, as "property" and its number, so a missing entry costs readability and nothing
// else. The strings are typed by hand beside the constants, so a renamed constant needs both
// halves of its row changed.
const Name<AudioUnitPropertyID> kProperties[] = {
    {kAudioUnitProperty_ClassInfo, "kAudioUnitProperty_ClassInfo"},
    {kAudioUnitProperty_MakeConnection, "kAudioUnitProperty_MakeConnection"},
    {kAudioUnitProperty_SampleRate, "kAudioUnitProperty_SampleRate"},
    {kAudioUnitProperty_ParameterList, "kAudioUnitProperty_ParameterList"},
    {kAudioUnitProperty_ParameterInfo, "kAudioUnitProperty_ParameterInfo"},
    {kAudioUnitProperty_FastDispatch, "kAudioUnitProperty_FastDispatch"},
    {kAudioUnitProperty_CPULoad, "kAudioUnitProperty_CPULoad"},
    {kAudioUnitProperty_StreamFormat, "kAudioUnitProperty_StreamFormat"},
    {kAudioUnitProperty_SRCAlgorithm, "kAudioUnitProperty_SRCAlgorithm"},
    {kAudioUnitProperty_ReverbRoomType, "kAudioUnitProperty_ReverbRoomType"},
    {kAudioUnitProperty_ElementCount, "kAudioUnitProperty_ElementCount"},
    {kAudioUnitProperty_Latency, "kAudioUnitProperty_Latency"},
    {kAudioUnitProperty_SupportedNumChannels, "kAudioUnitProperty_SupportedNumChannels"},
    {kAudioUnitProperty_MaximumFramesPerSlice, "kAudioUnitProperty_MaximumFramesPerSlice"},
    {kAudioUnitProperty_SetExternalBuffer, "kAudioUnitProperty_SetExternalBuffer"},
    {kAudioUnitProperty_ParameterValueStrings, "kAudioUnitProperty_ParameterValueStrings"},
    {kAudioUnitProperty_MIDIControlMapping, "kAudioUnitProperty_MIDIControlMapping"},
    {kAudioUnitProperty_GetUIComponentList, "kAudioUnitProperty_GetUIComponentList"},
    {kAudioUnitProperty_AudioChannelLayout, "kAudioUnitProperty_AudioChannelLayout"},
    {kAudioUnitProperty_TailTime, "kAudioUnitProperty_TailTime"},
    {kAudioUnitProperty_BypassEffect, "kAudioUnitProperty_BypassEffect"},
    {kAudioUnitProperty_LastRenderError, "kAudioUnitProperty_LastRenderError"},
    {kAudioUnitProperty_SetRenderCallback, "kAudioUnitProperty_SetRenderCallback"},
    {kAudioUnitProperty_FactoryPresets, "kAudioUnitProperty_FactoryPresets"},
    {kAudioUnitProperty_ContextName, "kAudioUnitProperty_ContextName"},
    {kAudioUnitProperty_RenderQuality, "kAudioUnitProperty_RenderQuality"},
    {kAudioUnitProperty_HostCallbacks, "kAudioUnitProperty_HostCallbacks"},
    {kAudioUnitProperty_CurrentPreset, "kAudioUnitProperty_CurrentPreset"},
    {kAudioUnitProperty_InPlaceProcessing, "kAudioUnitProperty_InPlaceProcessing"},
    {kAudioUnitProperty_ElementName, "kAudioUnitProperty_ElementName"},
    {kAudioUnitProperty_CocoaUI, "kAudioUnitProperty_CocoaUI"},
    {kAudioUnitProperty_SupportedChannelLayoutTags, "kAudioUnitProperty_SupportedChannelLayoutTags"},
    {kAudioUnitProperty_ParameterStringFromValue, "kAudioUnitProperty_ParameterStringFromValue"},
    {kAudioUnitProperty_ParameterIDName, "kAudioUnitProperty_ParameterIDName"},
    {kAudioUnitProperty_ParameterClumpName, "kAudioUnitProperty_ParameterClumpName"},
    {kAudioUnitProperty_PresentPreset, "kAudioUnitProperty_PresentPreset"},
    {kAudioUnitProperty_OfflineRender, "kAudioUnitProperty_OfflineRender"},
    {kAudioUnitProperty_ParameterValueFromString, "kAudioUnitProperty_ParameterValueFromString"},
    {kAudioUnitProperty_IconLocation, "kAudioUnitProperty_IconLocation"},
    {kAudioUnitProperty_PresentationLatency, "kAudioUnitProperty_PresentationLatency"},
    {kAudioUnitProperty_AllParameterMIDIMappings, "kAudioUnitProperty_AllParameterMIDIMappings"},
    {kAudioUnitProperty_AddParameterMIDIMapping, "kAudioUnitProperty_AddParameterMIDIMapping"},
    {kAudioUnitProperty_RemoveParameterMIDIMapping, "kAudioUnitProperty_RemoveParameterMIDIMapping"},
    {kAudioUnitProperty_HotMapParameterMIDIMapping, "kAudioUnitProperty_HotMapParameterMIDIMapping"},
    {kAudioUnitProperty_DependentParameters, "kAudioUnitProperty_DependentParameters"},
    {kAudioUnitProperty_AUHostIdentifier, "kAudioUnitProperty_AUHostIdentifier"},
    {kAudioUnitProperty_MIDIOutputCallbackInfo, "kAudioUnitProperty_MIDIOutputCallbackInfo"},
    {kAudioUnitProperty_MIDIOutputCallback, "kAudioUnitProperty_MIDIOutputCallback"},
    {kAudioUnitProperty_InputSamplesInOutput, "kAudioUnitProperty_InputSamplesInOutput"},
    {kAudioUnitProperty_ClassInfoFromDocument, "kAudioUnitProperty_ClassInfoFromDocument"},
    {kAudioUnitProperty_ShouldAllocateBuffer, "kAudioUnitProperty_ShouldAllocateBuffer"},
    {kAudioUnitProperty_FrequencyResponse, "kAudioUnitProperty_FrequencyResponse"},
    {kAudioUnitProperty_ParameterHistoryInfo, "kAudioUnitProperty_ParameterHistoryInfo"},
    {kAudioUnitProperty_NickName, "kAudioUnitProperty_NickName"},
    {kAudioUnitProperty_RequestViewController, "kAudioUnitProperty_RequestViewController"},
    {kAudioUnitProperty_ParametersForOverview, "kAudioUnitProperty_ParametersForOverview"},
    {kAudioUnitProperty_SupportsMPE, "kAudioUnitProperty_SupportsMPE"},
};

// Keyed by the scope's own type, so that a scope id cannot be looked up among the properties by
// passing the wrong table: equal numbers mean different things in the two.
const Name<AudioUnitScope> kScopes[] = {
    {kAudioUnitScope_Global, "kAudioUnitScope_Global"},
    {kAudioUnitScope_Input, "kAudioUnitScope_Input"},
    {kAudioUnitScope_Output, "kAudioUnitScope_Output"},
    {kAudioUnitScope_Group, "kAudioUnitScope_Group"},
    {kAudioUnitScope_Part, "kAudioUnitScope_Part"},
    {kAudioUnitScope_Note, "kAudioUnitScope_Note"},
    {kAudioUnitScope_Layer, "kAudioUnitScope_Layer"},
    {kAudioUnitScope_LayerItem, "kAudioUnitScope_LayerItem"},
};

// Holds two families of selectors, the audio unit calls and the general component calls. The
// component ones are negative, so the id type has to stay signed. Brace initialization also checks
// the range: a constant that does not fit in SInt16 is rejected at compile time and not silently
// cut down.
const Name<SInt16> kSelectors[] = {
    {kAudioUnitInitializeSelect, "kAudioUnitInitializeSelect"},
    {kAudioUnitUninitializeSelect, "kAudioUnitUninitializeSelect"},
    {kAudioUnitGetPropertyInfoSelect, "kAudioUnitGetPropertyInfoSelect"},
    {kAudioUnitGetPropertySelect, "kAudioUnitGetPropertySelect"},
    {kAudioUnitSetPropertySelect, "kAudioUnitSetPropertySelect"},
    {kAudioUnitGetParameterSelect, "kAudioUnitGetParameterSelect"},
    {kAudioUnitSetParameterSelect, "kAudioUnitSetParameterSelect"},
    {kAudioUnitResetSelect, "kAudioUnitResetSelect"},
    {kAudioUnitAddPropertyListenerSelect, "kAudioUnitAddPropertyListenerSelect"},
    {kAudioUnitRemovePropertyListenerSelect, "kAudioUnitRemovePropertyListenerSelect"},
    {kAudioUnitRenderSelect, "kAudioUnitRenderSelect"},
    {kAudioUnitAddRenderNotifySelect, "kAudioUnitAddRenderNotifySelect"},
    {kAudioUnitRemoveRenderNotifySelect, "kAudioUnitRemoveRenderNotifySelect"},
    {kAudioUnitScheduleParametersSelect, "kAudioUnitScheduleParametersSelect"},
    {kAudioUnitRemovePropertyListenerWithUserDataSelect,
     "kAudioUnitRemovePropertyListenerWithUserDataSelect"},
    {kAudioUnitComplexRenderSelect, "kAudioUnitComplexRenderSelect"},
    {kAudioUnitProcessSelect, "kAudioUnitProcessSelect"},
    {kAudioUnitProcessMultipleSelect, "kAudioUnitProcessMultipleSelect"},
    {kComponentOpenSelect, "kComponentOpenSelect"},
    {kComponentCloseSelect, "kComponentCloseSelect"},
    {kComponentCanDoSelect, "kComponentCanDoSelect"},
    {kComponentVersionSelect, "kComponentVersionSelect"},
    {kComponentRegisterSelect, "kComponentRegisterSelect"},
    {kComponentTargetSelect, "kComponentTargetSelect"},
    {kComponentUnregisterSelect, "kComponentUnregisterSelect"},
    {kComponentGetMPWorkFunctionSelect, "kComponentGetMPWorkFunctionSelect"},
    {kComponentExecuteWiredActionSelect, "kComponentExecuteWiredActionSelect"},
    {kComponentGetPublicResourceSelect, "kComponentGetPublicResourceSelect"},
};

// Searched before any attempt to read a status as four characters, so a row here decides the text
// even for a code whose bytes are all printable. noErr needs its row too: without it, zero would
// come out as "status 0".
const Name<OSStatus> kStatuses[] = {
    {noErr, "noErr"},
    {kAudio_UnimplementedError, "kAudio_UnimplementedError"},
    {kAudio_FileNotFoundError, "kAudio_FileNotFoundError"},
    {kAudio_FilePermissionError, "kAudio_FilePermissionError"},
    {kAudio_TooManyFilesOpenError, "kAudio_TooManyFilesOpenError"},
    {kAudio_ParamError, "kAudio_ParamError"},
    {kAudio_MemFullError, "kAudio_MemFullError"},
    {kAudioUnitErr_InvalidProperty, "kAudioUnitErr_InvalidProperty"},
    {kAudioUnitErr_InvalidParameter, "kAudioUnitErr_InvalidParameter"},
    {kAudioUnitErr_InvalidElement, "kAudioUnitErr_InvalidElement"},
    {kAudioUnitErr_NoConnection, "kAudioUnitErr_NoConnection"},
    {kAudioUnitErr_FailedInitialization, "kAudioUnitErr_FailedInitialization"},
    {kAudioUnitErr_TooManyFramesToProcess, "kAudioUnitErr_TooManyFramesToProcess"},
    {kAudioUnitErr_InvalidFile, "kAudioUnitErr_InvalidFile"},
    {kAudioUnitErr_UnknownFileType, "kAudioUnitErr_UnknownFileType"},
    {kAudioUnitErr_FileNotSpecified, "kAudioUnitErr_FileNotSpecified"},
    {kAudioUnitErr_FormatNotSupported, "kAudioUnitErr_FormatNotSupported"},
    {kAudioUnitErr_Uninitialized, "kAudioUnitErr_Uninitialized"},
    {kAudioUnitErr_InvalidScope, "kAudioUnitErr_InvalidScope"},
    {kAudioUnitErr_PropertyNotWritable, "kAudioUnitErr_PropertyNotWritable"},
    {kAudioUnitErr_CannotDoInCurrentContext, "kAudioUnitErr_CannotDoInCurrentContext"},
    {kAudioUnitErr_InvalidPropertyValue, "kAudioUnitErr_InvalidPropertyValue"},
    {kAudioUnitErr_PropertyNotInUse, "kAudioUnitErr_PropertyNotInUse"},
    {kAudioUnitErr_Initialized, "kAudioUnitErr_Initialized"},
    {kAudioUnitErr_InvalidOfflineRender, "kAudioUnitErr_InvalidOfflineRender"},
    {kAudioUnitErr_Unauthorized, "kAudioUnitErr_Unauthorized"},
    {kAudioUnitErr_MIDIOutputBufferFull, "kAudioUnitErr_MIDIOutputBufferFull"},
    {kAudioComponentErr_InstanceTimedOut, "kAudioComponentErr_InstanceTimedOut"},
    {kAudioComponentErr_DuplicateDescription, "kAudioComponentErr_DuplicateDescription"},
    {kAudioComponentErr_UnsupportedType, "kAudioComponentErr_UnsupportedType"},
    {kAudioComponentErr_TooManyInstances, "kAudioComponentErr_TooManyInstances"},
    {kAudioComponentErr_InstanceInvalidated, "kAudioComponentErr_InstanceInvalidated"},
    {kAudioComponentErr_NotPermitted, "kAudioComponentErr_NotPermitted"},
    {kAudioComponentErr_InitializationTimedOut, "kAudioComponentErr_InitializationTimedOut"},
    {kAudioComponentErr_InvalidFormat, "kAudioComponentErr_InvalidFormat"},
    {kAudioUnitErr_RenderTimeout, "kAudioUnitErr_RenderTimeout"},
    {kAudioUnitErr_ExtensionNotFound, "kAudioUnitErr_ExtensionNotFound"},
    {kAudioUnitErr_InvalidParameterValue, "kAudioUnitErr_InvalidParameterValue"},
    {kAudioUnitErr_InvalidFilePath, "kAudioUnitErr_InvalidFilePath"},
    {kAudioUnitErr_MissingKey, "kAudioUnitErr_MissingKey"},
    {kAudioUnitErr_ComponentManagerNotSupported, "kAudioUnitErr_ComponentManagerNotSupported"},
    {badComponentInstance, "badComponentInstance"},
    {badComponentSelector, "badComponentSelector"},
    {invalidComponentID, "invalidComponentID"},
    {validInstancesExist, "validInstancesExist"},
    {componentNotCaptured, "componentNotCaptured"},
    {componentDontRegister, "componentDontRegister"},
    {unresolvedComponentDLLErr, "unresolvedComponentDLLErr"},
    {retryComponentRegistrationErr, "retryComponentRegistrationErr"},
};

// A unit outside this table is printed by number, for example "unit 9999", so units unknown here
// still give distinct texts.
const Name<AudioUnitParameterUnit> kUnits[] = {
    {kAudioUnitParameterUnit_Generic, "kAudioUnitParameterUnit_Generic"},
    {kAudioUnitParameterUnit_Indexed, "kAudioUnitParameterUnit_Indexed"},
    {kAudioUnitParameterUnit_Boolean, "kAudioUnitParameterUnit_Boolean"},
    {kAudioUnitParameterUnit_Percent, "kAudioUnitParameterUnit_Percent"},
    {kAudioUnitParameterUnit_Seconds, "kAudioUnitParameterUnit_Seconds"},
    {kAudioUnitParameterUnit_SampleFrames, "kAudioUnitParameterUnit_SampleFrames"},
    {kAudioUnitParameterUnit_Phase, "kAudioUnitParameterUnit_Phase"},
    {kAudioUnitParameterUnit_Rate, "kAudioUnitParameterUnit_Rate"},
    {kAudioUnitParameterUnit_Hertz, "kAudioUnitParameterUnit_Hertz"},
    {kAudioUnitParameterUnit_Cents, "kAudioUnitParameterUnit_Cents"},
    {kAudioUnitParameterUnit_RelativeSemiTones, "kAudioUnitParameterUnit_RelativeSemiTones"},
    {kAudioUnitParameterUnit_MIDINoteNumber, "kAudioUnitParameterUnit_MIDINoteNumber"},
    {kAudioUnitParameterUnit_MIDIController, "kAudioUnitParameterUnit_MIDIController"},
    {kAudioUnitParameterUnit_Decibels, "kAudioUnitParameterUnit_Decibels"},
    {kAudioUnitParameterUnit_LinearGain, "kAudioUnitParameterUnit_LinearGain"},
    {kAudioUnitParameterUnit_Degrees, "kAudioUnitParameterUnit_Degrees"},
    {kAudioUnitParameterUnit_EqualPowerCrossfade, "kAudioUnitParameterUnit_EqualPowerCrossfade"},
    {kAudioUnitParameterUnit_MixerFaderCurve1, "kAudioUnitParameterUnit_MixerFaderCurve1"},
    {kAudioUnitParameterUnit_Pan, "kAudioUnitParameterUnit_Pan"},
    {kAudioUnitParameterUnit_Meters, "kAudioUnitParameterUnit_Meters"},
    {kAudioUnitParameterUnit_AbsoluteCents, "kAudioUnitParameterUnit_AbsoluteCents"},
    {kAudioUnitParameterUnit_Octaves, "kAudioUnitParameterUnit_Octaves"},
    {kAudioUnitParameterUnit_BPM, "kAudioUnitParameterUnit_BPM"},
    {kAudioUnitParameterUnit_Beats, "kAudioUnitParameterUnit_Beats"},
    {kAudioUnitParameterUnit_Milliseconds, "kAudioUnitParameterUnit_Milliseconds"},
    {kAudioUnitParameterUnit_Ratio, "kAudioUnitParameterUnit_Ratio"},
    {kAudioUnitParameterUnit_CustomUnit, "kAudioUnitParameterUnit_CustomUnit"},
    {kAudioUnitParameterUnit_MIDI2Controller, "kAudioUnitParameterUnit_MIDI2Controller"},
};

// Single-bit flags only; the display types are a field, named separately.
const Name<AudioUnitParameterOptions> kFlags[] = {
    {kAudioUnitParameterFlag_Global, "Global"},
    {kAudioUnitParameterFlag_Input, "Input"},
    {kAudioUnitParameterFlag_Output, "Output"},
    {kAudioUnitParameterFlag_Group, "Group"},
    {kAudioUnitParameterFlag_CFNameRelease, "CFNameRelease"},
    {kAudioUnitParameterFlag_OmitFromPresets, "OmitFromPresets"},
    {kAudioUnitParameterFlag_PlotHistory, "PlotHistory"},
    {kAudioUnitParameterFlag_MeterReadOnly, "MeterReadOnly"},
    {kAudioUnitParameterFlag_HasClump, "HasClump"},
    {kAudioUnitParameterFlag_ValuesHaveStrings, "ValuesHaveStrings"},
    {kAudioUnitParameterFlag_IsHighResolution, "IsHighResolution"},
    {kAudioUnitParameterFlag_NonRealTime, "NonRealTime"},
    {kAudioUnitParameterFlag_CanRamp, "CanRamp"},
    {kAudioUnitParameterFlag_ExpertMode, "ExpertMode"},
    {kAudioUnitParameterFlag_HasCFNameString, "HasCFNameString"},
    {kAudioUnitParameterFlag_IsGlobalMeta, "IsGlobalMeta"},
    {kAudioUnitParameterFlag_IsElementMeta, "IsElementMeta"},
    {kAudioUnitParameterFlag_IsReadable, "IsReadable"},
    {kAudioUnitParameterFlag_IsWritable, "IsWritable"},
};

// These are values of one multi-bit field and must be compared as a whole. DisplayCubed is 3 in
// the low part of the field, which shares its bits with DisplaySquareRoot (1) and DisplaySquared
// (2); testing bit by bit would report those two as well. The names drop the constant's prefix, as
// in the flag table, to keep joined texts short.
const Name<AudioUnitParameterOptions> kDisplayTypes[] = {
    {kAudioUnitParameterFlag_DisplaySquareRoot, "DisplaySquareRoot"},
    {kAudioUnitParameterFlag_DisplaySquared, "DisplaySquared"},
    {kAudioUnitParameterFlag_DisplayCubed, "DisplayCubed"},
    {kAudioUnitParameterFlag_DisplayCubeRoot, "DisplayCubeRoot"},
    {kAudioUnitParameterFlag_DisplayExponential, "DisplayExponential"},
    {kAudioUnitParameterFlag_DisplayLogarithmic, "DisplayLogarithmic"},
};

// Takes the lookup result as it is, null included, and chooses between the name and the fallback.
// The value is a long long so that unsigned 32-bit ids and signed 16-bit selectors both arrive
// unchanged: an id above 2147483647 does not turn negative, and selector -100 prints as "selector
// -100".
std::string named(const char* name, const char* kind, long long value) {
    return name != nullptr ? std::string(name) : std::string(kind) + " " + std::to_string(value);
}

} // namespace

// The result for a known id is the bare constant name without the number, unlike a status, which
// shows both.
std::string AUNames::property(AudioUnitPropertyID inID) {
    return named(find(kProperties, inID), "property", inID);
}

std::string AUNames::scope(AudioUnitScope inScope) {
    return named(find(kScopes, inScope), "scope", inScope);
}

// The parameter keeps the exact type of the table's ids, which the search template requires, and
// is widened with its sign for the fallback.
std::string AUNames::selector(SInt16 inSelector) {
    return named(find(kSelectors, inSelector), "selector", inSelector);
}

std::string AUNames::parameterUnit(AudioUnitParameterUnit inUnit) {
    return named(find(kUnits, inUnit), "unit", inUnit);
}

// Tries three forms in turn: a table name with its number, four quoted characters with the number,
// then the plain number. For example, -50 gives "kAudio_ParamError (-50)", 0x666D743F gives
// "'fmt?' (1718449215)", and an unlisted -12345 gives "status -12345". The decimal number appears
// in all three, so the original code can be recovered from the text.
std::string AUNames::status(OSStatus inStatus) {
    if (const char* name = find(kStatuses, inStatus))
        return std::string(name) + " (" + std::to_string(inStatus) + ")";
    // Many statuses of the platform are four printable characters packed big-endian.
    auto code = static_cast<UInt32>(inStatus);
    // Exactly four bytes with no terminating zero, so it must be used with an explicit length and
    // never as a C string.
    char chars[4];
    bool printable = true;
    for (int i = 0; i < 4; ++i) {
        // The shifts run 24, 16, 8, 0, taking the highest byte first: 0x666D743F yields 'f', 'm',
        // 't', '?'.
        chars[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
        // One byte outside 0x20 to 0x7E rules out the whole code, and later bytes cannot undo
        // that. A space passes, since such codes may be padded with one. A byte of 0x80 or more
        // fails whether char is signed (it is then negative, below 0x20) or unsigned (it is then
        // above 0x7E), so a negative status never takes the character form.
        printable = printable && chars[i] >= 0x20 && chars[i] < 0x7F;
    }
    if (printable)
        return std::string(1, '\'')
            .append(chars, 4)
            .append("' (")
            .append(std::to_string(inStatus))
            .append(")");
    return "status " + std::to_string(inStatus);
}

// Joins names with "|": the display type first, then single flags in table order, then unnamed
// bits as one hex number. Readable, writable and squared display together give
// "DisplaySquared|IsReadable|IsWritable". No set bit is dropped silently, because a bit leaves the
// remainder only once a name for it has been added.
std::string AUNames::parameterFlags(AudioUnitParameterOptions inFlags) {
    std::string text;
    // Puts the separator before a word, and only when text is already there, so the result has no
    // leading or trailing "|" whichever parts are present.
    auto add = [&text](const std::string& word) { text += (text.empty() ? "" : "|") + word; };
    AudioUnitParameterOptions rest = inFlags;
    // Isolates the display field before comparing, since the other flags would otherwise keep it
    // from equalling a table value. A field of zero means no display type was set and adds
    // nothing.
    if (AudioUnitParameterOptions display = inFlags & kAudioUnitParameterFlag_DisplayMask) {
        if (const char* name = find(kDisplayTypes, display)) {
            add(name);
            // Clears the field only when its value had a name. An unlisted combination, such as
            // the logarithmic bit together with another display value, stays in the remainder and
            // shows up in the hex part.
            rest &= ~kAudioUnitParameterFlag_DisplayMask;
        }
    }
    for (const auto& flag : kFlags)
        if (rest & flag.id) {
            add(flag.name);
            // Taking out each named bit leaves exactly the unnamed ones for the hex step after the
            // loop.
            rest &= ~flag.id;
        }
    if (rest != 0) {
        // Room for "0x", the eight digits of a full 32-bit value and the terminating zero, 11
        // characters in all.
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%X", rest);
        add(hex);
    }
    // An empty flag word reads "0", so callers never get an empty string that would look like a
    // missing field in a log line.
    return text.empty() ? "0" : text;
}
