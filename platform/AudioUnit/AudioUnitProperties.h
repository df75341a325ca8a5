// SPDX-License-Identifier: MIT
// Audio Unit property ids, parameter information and units, the records carried by properties and the keys of
// the class-info (preset) dictionary, laid out as on the home platform (LP64). Plain data, any thread.
#pragma once

#include "AudioUnit/AUComponent.h"

// ---- Property ids (0 ... 63999 are the platform's; units define their own from 64000) --------------------

inline constexpr AudioUnitPropertyID kAudioUnitProperty_ClassInfo = 0;
// Carries an AudioUnitConnection. Ids are part of the binary contract between hosts and units, so
// an existing number must never be changed or reused.
inline constexpr AudioUnitPropertyID kAudioUnitProperty_MakeConnection = 1;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_SampleRate = 2;
// Answers with parameter ids only; the details of each come one id at a time through the next
// property, as an AudioUnitParameterInfo.
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterList = 3;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterInfo = 4;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_FastDispatch = 5;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_CPULoad = 6;
// Its value is an AudioStreamBasicDescription, held per input or output element by AUIOElement.
// The numbering skips 7, so ids cannot be treated as a dense range.
inline constexpr AudioUnitPropertyID kAudioUnitProperty_StreamFormat = 8;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_SRCAlgorithm = 9;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ReverbRoomType = 10;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ElementCount = 11;
// An alias with the same number, 11, so a switch that lists both names as cases does not compile.
inline constexpr AudioUnitPropertyID kAudioUnitProperty_BusCount = kAudioUnitProperty_ElementCount;
// Given in seconds as a Float64, not in frames: 441 frames at 44100 Hz are reported as 0.01.
inline constexpr AudioUnitPropertyID kAudioUnitProperty_Latency = 12;
// The value is an array of AUChannelInfo records, so the count follows from the property size
// divided by 4.
inline constexpr AudioUnitPropertyID kAudioUnitProperty_SupportedNumChannels = 13;
// The upper limit for the frames of one render call. Buffers are allocated once from a maximum of
// this kind, which is why the render path can do without allocation.
inline constexpr AudioUnitPropertyID kAudioUnitProperty_MaximumFramesPerSlice = 14;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_SetExternalBuffer = 15;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterValueStrings = 16;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_MIDIControlMapping = 17;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_GetUIComponentList = 18;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_AudioChannelLayout = 19;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_TailTime = 20;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_BypassEffect = 21;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_LastRenderError = 22;
// Carries an AURenderCallbackStruct, whose two fields are the pair that
// AUInputElement::setInputCallback takes.
inline constexpr AudioUnitPropertyID kAudioUnitProperty_SetRenderCallback = 23;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_FactoryPresets = 24;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ContextName = 25;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_RenderQuality = 26;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_HostCallbacks = 27;
// The older form of PresentPreset (36), which hosts may still ask for; both carry an AUPreset.
inline constexpr AudioUnitPropertyID kAudioUnitProperty_CurrentPreset = 28;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_InPlaceProcessing = 29;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ElementName = 30;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_CocoaUI = 31;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_SupportedChannelLayoutTags = 32;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterStringFromValue = 33;
// Shares number 33 with the name above, so a handler for one also serves the other.
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterValueName =
    kAudioUnitProperty_ParameterStringFromValue;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterIDName = 34;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterClumpName = 35;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_PresentPreset = 36;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_OfflineRender = 37;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterValueFromString = 38;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_IconLocation = 39;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_PresentationLatency = 40;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_AllParameterMIDIMappings = 41;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_AddParameterMIDIMapping = 42;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_RemoveParameterMIDIMapping = 43;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_HotMapParameterMIDIMapping = 44;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_DependentParameters = 45;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_AUHostIdentifier = 46;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_MIDIOutputCallbackInfo = 47;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_MIDIOutputCallback = 48;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_InputSamplesInOutput = 49;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ClassInfoFromDocument = 50;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ShouldAllocateBuffer = 51;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_FrequencyResponse = 52;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterHistoryInfo = 53;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_NickName = 54;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_RequestViewController = 56;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParametersForOverview = 57;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_SupportsMPE = 58;

// Ids from 2000 belong to output units, those that talk to a device. They still lie below 64000
// and so cannot collide with ids a unit defines for itself.
inline constexpr AudioUnitPropertyID kAudioOutputUnitProperty_CurrentDevice = 2000;
inline constexpr AudioUnitPropertyID kAudioOutputUnitProperty_IsRunning = 2001;
inline constexpr AudioUnitPropertyID kAudioOutputUnitProperty_ChannelMap = 2002;
inline constexpr AudioUnitPropertyID kAudioOutputUnitProperty_EnableIO = 2003;
inline constexpr AudioUnitPropertyID kAudioOutputUnitProperty_StartTime = 2004;
inline constexpr AudioUnitPropertyID kAudioOutputUnitProperty_SetInputCallback = 2005;
inline constexpr AudioUnitPropertyID kAudioOutputUnitProperty_HasIO = 2006;
inline constexpr AudioUnitPropertyID kAudioOutputUnitProperty_StartTimestampsAtZero = 2007;

// Render quality values (kAudioUnitProperty_RenderQuality).
inline constexpr UInt32 kRenderQuality_Max = 127;
// The named levels lie 32 apart, except that the top is 127 rather than 128. Values in between are
// possible, so compare by range instead of testing for these names alone.
inline constexpr UInt32 kRenderQuality_High = 96;
inline constexpr UInt32 kRenderQuality_Medium = 64;
inline constexpr UInt32 kRenderQuality_Low = 32;
inline constexpr UInt32 kRenderQuality_Min = 0;

// ---- Records carried by properties -----------------------------------------------------------------------

struct AudioUnitConnection {
    // The unit that supplies the audio. The connection is set on the receiving unit, so
    // destInputNumber counts that unit's own inputs.
    AudioUnit sourceAudioUnit;
    UInt32 sourceOutputNumber;
    UInt32 destInputNumber;
};

struct AURenderCallbackStruct {
    // Called with inputProcRefCon as its first argument, as AUInputElement::pullInput does. A null
    // procedure stands for no callback.
    AURenderCallback inputProc;
    void* inputProcRefCon;
};

// Pairs a raw pointer with its size in bytes, not in samples. The record itself does nothing to
// keep the memory alive.
struct AudioUnitExternalBuffer {
    UInt8* buffer;
    UInt32 size;
};

// -1 = any count; {-1, -1} any but equal; {-1, -2} or {-2, -1} any on each side.
struct AUChannelInfo {
    // Signed, because negative values are wildcards rather than counts. {1, 2} means exactly mono
    // in and stereo out, and {0, 2} a unit without input and with two output channels.
    SInt16 inChannels;
    SInt16 outChannels;
};

struct AUPreset {
    // Numbers from 0 up belong to factory presets; a negative number marks a preset of the user's,
    // which is then known only by its name.
    SInt32 presetNumber;
    CFStringRef presetName;
};

struct AUHostVersionIdentifier {
    CFStringRef hostName;
    UInt32 hostVersion;
};

struct AUInputSamplesInOutputCallbackStruct {
    AUInputSamplesInOutputCallback inputToOutputCallback;
    void* userData;
};

// Host callbacks, callable only from inside a render call. The unit stores the record as given.
struct HostCallbackInfo {
    // Passed back to each procedure below as its first argument, so it has to be kept together
    // with them.
    void* hostUserData;
    // The procedures are held as untyped pointers: each has to be tested for null, since a host
    // may offer only some, and cast to its own function type before the call.
    void* beatAndTempoProc;
    void* musicalTimeLocationProc;
    void* transportStateProc;
    void* transportStateProc2;
};

// Property 31: the location of the bundle with the view factory and the names of the factory classes; the
// record really holds (property size - 8) / 8 class names.
struct AudioUnitCocoaViewInfo {
    CFURLRef mCocoaAUViewBundleLocation;
    // Declared with one entry but used as a variable-length tail, so sizeof covers just the
    // one-class case. A 24-byte property holds (24 - 8) / 8 = 2 names, and reading must stop
    // there.
    CFStringRef mCocoaAUViewClass[1];
};

// ---- Parameters ------------------------------------------------------------------------------------------

using AudioUnitParameterUnit = UInt32;
// These numbers tell a host how to show a value and do not scale it. They travel in
// AudioUnitParameterInfo::unit, so their order is fixed.
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Generic = 0;
// Values are whole numbers that pick an entry from a list, although they are still passed as
// floats. Names for the entries come through ParameterValueStrings.
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Indexed = 1;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Boolean = 2;
// Written from 0 to 100 by convention, so a half is 50 and not 0.5, unlike a linear gain.
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Percent = 3;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Seconds = 4;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_SampleFrames = 5;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Phase = 6;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Rate = 7;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Hertz = 8;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Cents = 9;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_RelativeSemiTones = 10;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_MIDINoteNumber = 11;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_MIDIController = 12;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Decibels = 13;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_LinearGain = 14;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Degrees = 15;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_EqualPowerCrossfade = 16;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_MixerFaderCurve1 = 17;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Pan = 18;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Meters = 19;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_AbsoluteCents = 20;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Octaves = 21;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_BPM = 22;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Beats = 23;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Milliseconds = 24;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Ratio = 25;
// The only unit for which AudioUnitParameterInfo::unitName is meaningful.
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_CustomUnit = 26;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_MIDI2Controller = 27;

using AudioUnitParameterOptions = UInt32;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_Global = 1u << 0;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_Input = 1u << 1;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_Output = 1u << 2;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_Group = 1u << 3;
// Hands over ownership: with this flag set the host has to release cfNameString when it is done.
// Without the flag it must not, or the unit's own string would be released.
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_CFNameRelease = 1u << 4;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_OmitFromPresets = 1u << 13;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_PlotHistory = 1u << 14;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_MeterReadOnly = 1u << 15;
// Covers the three-bit curve number in bits 16 to 18 and the separate logarithmic bit 22, which
// makes 0x470000. Apply this mask before comparing a display type.
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_DisplayMask = (7u << 16) | (1u << 22);
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_DisplaySquareRoot = 1u << 16;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_DisplaySquared = 2u << 16;
// The curve types are numbers, not independent bits: 3 << 16 sets the same bits as square root and
// squared together. Testing with a plain AND would therefore mistake cubed for either of them.
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_DisplayCubed = 3u << 16;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_DisplayCubeRoot = 4u << 16;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_DisplayExponential = 5u << 16;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_HasClump = 1u << 20;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_ValuesHaveStrings = 1u << 21;
// A second name for bit 21, so setting one sets the other.
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_HasName =
    kAudioUnitParameterFlag_ValuesHaveStrings;
// Lies outside the three-bit curve number but inside DisplayMask, so a masked comparison also
// recognises this type.
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_DisplayLogarithmic = 1u << 22;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_IsHighResolution = 1u << 23;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_NonRealTime = 1u << 24;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_CanRamp = 1u << 25;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_ExpertMode = 1u << 26;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_HasCFNameString = 1u << 27;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_IsGlobalMeta = 1u << 28;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_IsElementMeta = 1u << 29;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_IsReadable = 1u << 30;
// Uses the top bit of the 32-bit word, so the options have to stay unsigned. A parameter that
// hosts can both read and set needs this bit and bit 30.
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_IsWritable = 1u << 31;

// Clump 0 is reserved for the system, so a unit numbers its own parameter groups from 1.
inline constexpr UInt32 kAudioUnitClumpID_System = 0;
// A value for inDesiredLength that asks for the whole name, which is why that field is signed.
inline constexpr SInt32 kAudioUnitParameterName_Full = -1;

struct AudioUnitParameterInfo {
    // The fixed 52 bytes include the terminating zero, so at most 51 bytes of text fit, and fewer
    // characters where UTF-8 needs several bytes for one. With 8-byte pointers, 4 bytes of padding
    // follow before unitName.
    char name[52];            // UTF-8, for hosts that predate cfNameString
    CFStringRef unitName;     // only with kAudioUnitParameterUnit_CustomUnit
    UInt32 clumpID;           // only with kAudioUnitParameterFlag_HasClump
    CFStringRef cfNameString; // only with kAudioUnitParameterFlag_HasCFNameString
    AudioUnitParameterUnit unit;
    // Minimum, maximum and default are in the units named by unit. AUElement::SetParameter does
    // not consult them and stores a value outside the range unchanged.
    AudioUnitParameterValue minValue;
    AudioUnitParameterValue maxValue;
    AudioUnitParameterValue defaultValue;
    AudioUnitParameterOptions flags;
};

// Property 33: inValue null asks about the current value; outString null means "show the number".
struct AudioUnitParameterStringFromValue {
    AudioUnitParameterID inParamID;
    // A pointer rather than a plain value so that null can mean the current one; 0 is an ordinary
    // value and could not serve as the marker.
    const AudioUnitParameterValue* inValue;
    CFStringRef outString;
};

// Property 38.
struct AudioUnitParameterValueFromString {
    // The caller fills in the id and the text, and the unit writes outValue into the same record,
    // so the request travels as a property read with input inside the buffer.
    AudioUnitParameterID inParamID;
    CFStringRef inString;
    AudioUnitParameterValue outValue;
};

// Properties 34 and 35 (inID is the clump id for 35).
struct AudioUnitParameterNameInfo {
    AudioUnitParameterID inID;
    // The length the host would like, in characters, or kAudioUnitParameterName_Full for no
    // shortening.
    SInt32 inDesiredLength;
    CFStringRef outName;
};
using AudioUnitParameterIDName = AudioUnitParameterNameInfo;

// ---- Class-info (preset) dictionary keys -----------------------------------------------------------------

#define kAUPresetVersionKey "version"
// Type, subtype and manufacturer together identify the unit a preset was saved from, so a unit can
// refuse one that belongs to another.
#define kAUPresetTypeKey "type"
#define kAUPresetSubtypeKey "subtype"
#define kAUPresetManufacturerKey "manufacturer"
// Holds the binary parameter blob, built from the records that AUElement::saveState appends. Its
// numbers are big-endian whatever the machine, so a reader has to swap them on a little-endian
// one.
#define kAUPresetDataKey "data"
#define kAUPresetNameKey "name"
// The string, not the macro name, is what saved presets contain. Changing its spelling would leave
// the entry in existing presets unread.
#define kAUPresetRenderQualityKey "render-quality"
#define kAUPresetCPULoadKey "cpu-load"
#define kAUPresetElementNameKey "element-name"
#define kAUPresetExternalFileRefs "file-references"
#define kAUPresetVSTDataKey "vstdata"
#define kAUPresetVSTPresetKey "vstpreset"
#define kAUPresetMASDataKey "masdata"
#define kAUPresetPartKey "part"
