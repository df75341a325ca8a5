// SPDX-License-Identifier: MIT
// The Audio Unit component interface: handles, descriptions, the plug-in interface record, selectors, the
// older component entry's records, error codes and callback types, laid out as on the home platform (LP64).
#pragma once

#include "AudioUnit/CoreAudioTypes.h"

// ---- Components and instances ----------------------------------------------------------------------------

struct OpaqueAudioComponent;
using AudioComponent = OpaqueAudioComponent*;

// Defined by AudioToolbox, which plays the component manager; units only pass the pointer around.
struct ComponentInstanceRecord;
using AudioComponentInstance = ComponentInstanceRecord*;
using AudioUnit = AudioComponentInstance;
using ComponentInstance = AudioComponentInstance;

using AudioComponentFlags = UInt32;
// Each of these flags is a single separate bit, so they combine with | and are tested with &; a
// component that is sandbox safe and needs asynchronous instantiation carries 2 | 8 = 10.
inline constexpr AudioComponentFlags kAudioComponentFlag_Unsearchable = 1;
inline constexpr AudioComponentFlags kAudioComponentFlag_SandboxSafe = 2;
inline constexpr AudioComponentFlags kAudioComponentFlag_IsV3AudioUnit = 4;
inline constexpr AudioComponentFlags kAudioComponentFlag_RequiresAsyncInstantiation = 8;
inline constexpr AudioComponentFlags kAudioComponentFlag_CanLoadInProcess = 0x10;

// Zero type, subtype or manufacturer in a search description matches anything.
struct AudioComponentDescription {
    // Compared as one 32-bit number, so letter case counts: 'aufx' and 'auFX' are different types.
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    // In a search, the bits set in componentFlagsMask say which bits of componentFlags must agree;
    // flags 2 with mask 2 asks for sandbox-safe components, and mask 0 ignores the flags.
    UInt32 componentFlags;
    UInt32 componentFlagsMask;
};
using ComponentDescription = AudioComponentDescription;

// A method function: the first argument is the plug-in interface pointer the factory returned; the others
// depend on the selector (see the *Proc types below).
using AudioComponentMethod = OSStatus (*)(void* self, ...);

// Four pointers, 32 bytes on LP64, in a fixed order shared by host and unit. The address of this
// record is also the self argument of Open, Close and each looked-up method, so a unit can place
// it at the start of a larger object and cast back to reach its own state.
struct AudioComponentPlugInInterface {
    // Comes before the other methods: it hands the unit its instance handle, which the unit later
    // passes to property listeners as inUnit.
    OSStatus (*Open)(void* self, AudioComponentInstance mInstance);
    // The last call on self; the host must not use the record or its methods afterwards.
    OSStatus (*Close)(void* self);
    // Takes no self, so the answer depends on the selector alone; null means the unit does not
    // implement it. Cast the result to the matching *Proc type before calling: through the
    // variadic type, a Float32 such as the inValue of AudioUnitSetParameterProc would be promoted
    // to double and arrive wrongly.
    AudioComponentMethod (*Lookup)(SInt16 selector);
    void* reserved;
};

using AudioComponentFactoryFunction =
    AudioComponentPlugInInterface* (*)(const AudioComponentDescription* inDesc);

// ---- Unit types and manufacturer -------------------------------------------------------------------------

inline constexpr OSType kAudioUnitType_Output = 0x61756F75;          // 'auou'
// The four characters read from the top byte down: 0x61 'a', 0x75 'u', 0x6D 'm', 0x75 'u'.
// Little-endian memory holds them reversed, so compare the integers, not the bytes against a
// string.
inline constexpr OSType kAudioUnitType_MusicDevice = 0x61756D75;     // 'aumu'
inline constexpr OSType kAudioUnitType_MusicEffect = 0x61756D66;     // 'aumf'
inline constexpr OSType kAudioUnitType_FormatConverter = 0x61756663; // 'aufc'
inline constexpr OSType kAudioUnitType_Effect = 0x61756678;          // 'aufx'
inline constexpr OSType kAudioUnitType_Mixer = 0x61756D78;           // 'aumx'
inline constexpr OSType kAudioUnitType_Panner = 0x6175706E;          // 'aupn'
inline constexpr OSType kAudioUnitType_Generator = 0x6175676E;       // 'augn'
inline constexpr OSType kAudioUnitType_OfflineEffect = 0x61756F6C;   // 'auol'
inline constexpr OSType kAudioUnitType_MIDIProcessor = 0x61756D69;   // 'aumi'
inline constexpr OSType kAudioUnitManufacturer_Apple = 0x6170706C;   // 'appl'
// A resource type, not a unit type, so it does not belong in componentType.
inline constexpr OSType kComponentResourceType = 0x74686E67;         // 'thng'

// ---- Identifiers of properties, scopes, elements and parameters ------------------------------------------

using AudioUnitPropertyID = UInt32;
using AudioUnitScope = UInt32;
using AudioUnitElement = UInt32;
using AudioUnitParameterID = UInt32;
using AudioUnitParameterValue = Float32;
using AudioUnitRenderActionFlags = UInt32;

// Holds what applies to the whole unit, with element 0 as its element, which is what
// AUBase::Globals() fetches.
inline constexpr AudioUnitScope kAudioUnitScope_Global = 0;
inline constexpr AudioUnitScope kAudioUnitScope_Input = 1;
inline constexpr AudioUnitScope kAudioUnitScope_Output = 2;
inline constexpr AudioUnitScope kAudioUnitScope_Group = 3;
inline constexpr AudioUnitScope kAudioUnitScope_Part = 4;
// AUBase keeps an AUScope member for scopes 0 to 4 only; from here on the identifiers have no such
// member there.
inline constexpr AudioUnitScope kAudioUnitScope_Note = 5;
inline constexpr AudioUnitScope kAudioUnitScope_Layer = 6;
inline constexpr AudioUnitScope kAudioUnitScope_LayerItem = 7;

// A render notification is one callback called both before and after rendering, and this bit and
// the next tell it which call it is in. Test them with &, since other bits may be set in the same
// word.
inline constexpr AudioUnitRenderActionFlags kAudioUnitRenderAction_PreRender = 1u << 2;
inline constexpr AudioUnitRenderActionFlags kAudioUnitRenderAction_PostRender = 1u << 3;
// A hint that lets the receiver skip work on the buffers; the samples themselves must still be
// zeros, because a receiver may ignore the flag.
inline constexpr AudioUnitRenderActionFlags kAudioUnitRenderAction_OutputIsSilence = 1u << 4;
inline constexpr AudioUnitRenderActionFlags kAudioOfflineUnitRenderAction_Preflight = 1u << 5;
inline constexpr AudioUnitRenderActionFlags kAudioOfflineUnitRenderAction_Render = 1u << 6;
inline constexpr AudioUnitRenderActionFlags kAudioOfflineUnitRenderAction_Complete = 1u << 7;
// Accompanies PostRender rather than replacing it: after a failed render the flags hold 8 | 256 =
// 264, so a comparison with == 8 would miss that call.
inline constexpr AudioUnitRenderActionFlags kAudioUnitRenderAction_PostRenderError = 1u << 8;
inline constexpr AudioUnitRenderActionFlags kAudioUnitRenderAction_DoNotCheckRenderArgs = 1u << 9;

// ---- Errors ----------------------------------------------------------------------------------------------

inline constexpr OSStatus kAudioUnitErr_InvalidProperty = -10879;
// Concerns an unknown parameter ID; a bad value for a known parameter has its own code,
// kAudioUnitErr_InvalidParameterValue.
inline constexpr OSStatus kAudioUnitErr_InvalidParameter = -10878;
inline constexpr OSStatus kAudioUnitErr_InvalidElement = -10877;
inline constexpr OSStatus kAudioUnitErr_NoConnection = -10876;
inline constexpr OSStatus kAudioUnitErr_FailedInitialization = -10875;
// Answers a render call for more frames than the unit's maximum slice. With AUBase's default of
// 4096, a host that needs 10000 frames asks for 4096, 4096 and 1808.
inline constexpr OSStatus kAudioUnitErr_TooManyFramesToProcess = -10874;
inline constexpr OSStatus kAudioUnitErr_InvalidFile = -10871;
inline constexpr OSStatus kAudioUnitErr_UnknownFileType = -10870;
inline constexpr OSStatus kAudioUnitErr_FileNotSpecified = -10869;
inline constexpr OSStatus kAudioUnitErr_FormatNotSupported = -10868;
// The call needs an initialized unit; kAudioUnitErr_Initialized is the reverse, for a call that
// must come before initialization or after uninitialization.
inline constexpr OSStatus kAudioUnitErr_Uninitialized = -10867;
inline constexpr OSStatus kAudioUnitErr_InvalidScope = -10866;
inline constexpr OSStatus kAudioUnitErr_PropertyNotWritable = -10865;
inline constexpr OSStatus kAudioUnitErr_CannotDoInCurrentContext = -10863;
inline constexpr OSStatus kAudioUnitErr_InvalidPropertyValue = -10851;
// The unit knows the property but it has no value at present, unlike
// kAudioUnitErr_InvalidProperty, where the unit does not know it at all.
inline constexpr OSStatus kAudioUnitErr_PropertyNotInUse = -10850;
inline constexpr OSStatus kAudioUnitErr_Initialized = -10849;
inline constexpr OSStatus kAudioUnitErr_InvalidOfflineRender = -10848;
inline constexpr OSStatus kAudioUnitErr_Unauthorized = -10847;
// This group is not in numeric order, so look at the whole run from -66754 to -66740 before adding
// a code.
inline constexpr OSStatus kAudioUnitErr_MIDIOutputBufferFull = -66753;
inline constexpr OSStatus kAudioComponentErr_InstanceTimedOut = -66754;
inline constexpr OSStatus kAudioComponentErr_DuplicateDescription = -66752;
inline constexpr OSStatus kAudioComponentErr_UnsupportedType = -66751;
inline constexpr OSStatus kAudioComponentErr_TooManyInstances = -66750;
inline constexpr OSStatus kAudioComponentErr_InstanceInvalidated = -66749;
inline constexpr OSStatus kAudioComponentErr_NotPermitted = -66748;
inline constexpr OSStatus kAudioComponentErr_InitializationTimedOut = -66747;
inline constexpr OSStatus kAudioComponentErr_InvalidFormat = -66746;
inline constexpr OSStatus kAudioUnitErr_RenderTimeout = -66745;
inline constexpr OSStatus kAudioUnitErr_ExtensionNotFound = -66744;
inline constexpr OSStatus kAudioUnitErr_InvalidParameterValue = -66743;
inline constexpr OSStatus kAudioUnitErr_InvalidFilePath = -66742;
inline constexpr OSStatus kAudioUnitErr_MissingKey = -66741;
inline constexpr OSStatus kAudioUnitErr_ComponentManagerNotSupported = -66740;

// Component manager errors. The two "bad component" codes are 32-bit values with the top bit set.
inline constexpr OSStatus badComponentInstance = OSStatus(0x80008001u);
// The cast wraps the unsigned value to a negative one: 0x80008002 is 2147516418, less 4294967296
// gives -2147450878. Widened from the unsigned form to 64 bits it would stay positive and no
// longer compare equal.
inline constexpr OSStatus badComponentSelector = OSStatus(0x80008002u);
inline constexpr OSStatus invalidComponentID = -3000;
inline constexpr OSStatus validInstancesExist = -3001;
inline constexpr OSStatus componentNotCaptured = -3002;
inline constexpr OSStatus componentDontRegister = -3003;
inline constexpr OSStatus unresolvedComponentDLLErr = -3004;
inline constexpr OSStatus retryComponentRegistrationErr = -3005;

// ---- Selectors -------------------------------------------------------------------------------------------

inline constexpr SInt16 kAudioUnitRange = 0x0000;
inline constexpr SInt16 kAudioUnitInitializeSelect = 0x0001;
inline constexpr SInt16 kAudioUnitUninitializeSelect = 0x0002;
// Asked before GetProperty to learn how large a buffer the value needs.
inline constexpr SInt16 kAudioUnitGetPropertyInfoSelect = 0x0003;
inline constexpr SInt16 kAudioUnitGetPropertySelect = 0x0004;
inline constexpr SInt16 kAudioUnitSetPropertySelect = 0x0005;
inline constexpr SInt16 kAudioUnitGetParameterSelect = 0x0006;
inline constexpr SInt16 kAudioUnitSetParameterSelect = 0x0007;
// The numbering has gaps (8, 0x0C and 0x0D are not defined here), so a table indexed by selector
// needs an answer for the holes.
inline constexpr SInt16 kAudioUnitResetSelect = 0x0009;
inline constexpr SInt16 kAudioUnitAddPropertyListenerSelect = 0x000A;
inline constexpr SInt16 kAudioUnitRemovePropertyListenerSelect = 0x000B;
inline constexpr SInt16 kAudioUnitRenderSelect = 0x000E;
inline constexpr SInt16 kAudioUnitAddRenderNotifySelect = 0x000F;
inline constexpr SInt16 kAudioUnitRemoveRenderNotifySelect = 0x0010;
inline constexpr SInt16 kAudioUnitScheduleParametersSelect = 0x0011;
// Removes only registrations whose user data matches too; kAudioUnitRemovePropertyListenerSelect
// drops those of the same property and proc whatever their user data. AUBase serves both through
// matchUserData.
inline constexpr SInt16 kAudioUnitRemovePropertyListenerWithUserDataSelect = 0x0012;
inline constexpr SInt16 kAudioUnitComplexRenderSelect = 0x0013;
// Its signature has no bus number, unlike Render's, so the two proc types cannot stand in for each
// other.
inline constexpr SInt16 kAudioUnitProcessSelect = 0x0014;
inline constexpr SInt16 kAudioUnitProcessMultipleSelect = 0x0015;

// Selectors of the older component interface, all negative.
inline constexpr SInt16 kComponentOpenSelect = -1;
// Since the unit selectors are zero or above, the sign of ComponentParameters::what is enough to
// tell the two families apart.
inline constexpr SInt16 kComponentCloseSelect = -2;
// The result is a yes or no about a selector, not a status: here 0 means no, not noErr.
inline constexpr SInt16 kComponentCanDoSelect = -3;
inline constexpr SInt16 kComponentVersionSelect = -4;
inline constexpr SInt16 kComponentRegisterSelect = -5;
inline constexpr SInt16 kComponentTargetSelect = -6;
inline constexpr SInt16 kComponentUnregisterSelect = -7;
inline constexpr SInt16 kComponentGetMPWorkFunctionSelect = -8;
inline constexpr SInt16 kComponentExecuteWiredActionSelect = -9;
inline constexpr SInt16 kComponentGetPublicResourceSelect = -10;

// ---- The older component entry ---------------------------------------------------------------------------

// Treated as a 32-bit status, as Core Audio does on 64-bit targets.
using ComponentResult = SInt32;

// One call of the older interface. params[0] holds the component instance; argument k of the call is
// params[k + 1] (the 64-bit convention), one long slot per argument. An argument sits at the start of its
// slot in its own type, as if copied there with memcpy: a Float32 value is its 4 bytes, not a converted
// integer; integers and pointers may equally be stored widened to long (the same bytes on little-endian).
// Packed to 2 bytes as on the home platform, so params starts at offset 4.
#pragma pack(push, 2)
struct ComponentParameters {
    UInt8 flags;
    // One byte, so at most 255 bytes of arguments, or 31 full 8-byte slots.
    UInt8 paramSize; // bytes of arguments that follow, params[0] excluded
    SInt16 what;     // the selector
    // Adds nothing to sizeof, which stays 4, so a caller must reserve the slots itself. Setting a
    // parameter takes five arguments after the instance: 4 + 6 * 8 = 52 bytes, with the value in
    // params[4]. The slots may be misaligned for a long, so copy arguments out with memcpy instead
    // of through a long pointer.
    long params[];
};
#pragma pack(pop)

using ComponentRoutineProcPtr = ComponentResult (*)(ComponentParameters* cp, void* componentStorage);

// ---- Callbacks and records of the calls ------------------------------------------------------------------

using AudioUnitPropertyListenerProc = void (*)(void* inRefCon, AudioUnit inUnit, AudioUnitPropertyID inID,
                                               AudioUnitScope inScope, AudioUnitElement inElement);

using AURenderCallback = OSStatus (*)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                      const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber,
                                      UInt32 inNumberFrames, AudioBufferList* ioData);

using AUInputSamplesInOutputCallback = void (*)(void* inRefCon, const AudioTimeStamp* inOutputTimeStamp,
                                                Float64 inInputSample, Float64 inNumberInputSamples);

using AUParameterEventType = UInt32;
inline constexpr AUParameterEventType kParameterEvent_Immediate = 1;
inline constexpr AUParameterEventType kParameterEvent_Ramped = 2;

// A tagged union of 32 bytes: eventType must be read first, as it says which member of eventValues
// holds the data.
struct AudioUnitParameterEvent {
    AudioUnitScope scope;
    AudioUnitElement element;
    AudioUnitParameterID parameter;
    AUParameterEventType eventType;
    union {
        struct {
            // Signed, because a ramp may have begun in an earlier cycle. A linear ramp from 0 to 1
            // with offset -512 and duration 1024 stands at 0.5 on frame 0 of this cycle. Read as
            // the unsigned bufferOffset, -512 would be 4294966784.
            SInt32 startBufferOffset;
            // May reach past the end of the cycle; code that divides by it must deal with 0 first.
            UInt32 durationInFrames;
            AudioUnitParameterValue startValue;
            AudioUnitParameterValue endValue;
        } ramp;
        struct {
            // Counted from the start of the render cycle. In AUBase, for 512 frames and events at
            // 0, 128, 128 and 512, only 128 is a slice boundary; an event at 600 is applied at the
            // end of the cycle.
            UInt32 bufferOffset;
            AudioUnitParameterValue value;
        } immediate;
    } eventValues;
};

// The order is ID, scope, element, while AudioUnitParameterEvent has scope, element, parameter.
// All are UInt32, so a positional initializer in the wrong order still compiles.
struct AudioUnitParameter {
    AudioUnit mAudioUnit;
    AudioUnitParameterID mParameterID;
    AudioUnitScope mScope;
    AudioUnitElement mElement;
};

// Its 20 bytes of fields are padded to 24 on LP64, so compare field by field, not with memcmp. The
// handle is a plain pointer and does not keep the unit open.
struct AudioUnitProperty {
    AudioUnit mAudioUnit;
    AudioUnitPropertyID mPropertyID;
    AudioUnitScope mScope;
    AudioUnitElement mElement;
};

// ---- Method function signatures, by selector -------------------------------------------------------------

using AudioUnitInitializeProc = OSStatus (*)(void* self);
using AudioUnitUninitializeProc = OSStatus (*)(void* self);
using AudioUnitGetPropertyInfoProc = OSStatus (*)(void* self, AudioUnitPropertyID prop, AudioUnitScope scope,
                                                  AudioUnitElement elem, UInt32* outDataSize,
                                                  Boolean* outWritable);
using AudioUnitGetPropertyProc = OSStatus (*)(void* self, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                              AudioUnitElement inElement, void* outData, UInt32* ioDataSize);
using AudioUnitSetPropertyProc = OSStatus (*)(void* self, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                              AudioUnitElement inElement, const void* inData,
                                              UInt32 inDataSize);
using AudioUnitGetParameterProc = OSStatus (*)(void* self, AudioUnitParameterID inID, AudioUnitScope inScope,
                                               AudioUnitElement inElement, AudioUnitParameterValue* outValue);
using AudioUnitSetParameterProc = OSStatus (*)(void* self, AudioUnitParameterID inID, AudioUnitScope inScope,
                                               AudioUnitElement inElement, AudioUnitParameterValue inValue,
                                               UInt32 inBufferOffsetInFrames);
using AudioUnitResetProc = OSStatus (*)(void* self, AudioUnitScope inScope, AudioUnitElement inElement);
using AudioUnitAddPropertyListenerProc = OSStatus (*)(void* self, AudioUnitPropertyID prop,
                                                      AudioUnitPropertyListenerProc proc, void* userData);
using AudioUnitRemovePropertyListenerProc = OSStatus (*)(void* self, AudioUnitPropertyID prop,
                                                         AudioUnitPropertyListenerProc proc);
using AudioUnitRemovePropertyListenerWithUserDataProc = OSStatus (*)(void* self, AudioUnitPropertyID prop,
                                                                     AudioUnitPropertyListenerProc proc,
                                                                     void* userData);
using AudioUnitRenderProc = OSStatus (*)(void* self, AudioUnitRenderActionFlags* ioActionFlags,
                                         const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber,
                                         UInt32 inNumberFrames, AudioBufferList* ioData);
using AudioUnitAddRenderNotifyProc = OSStatus (*)(void* self, AURenderCallback proc, void* userData);
using AudioUnitRemoveRenderNotifyProc = OSStatus (*)(void* self, AURenderCallback proc, void* userData);
using AudioUnitScheduleParametersProc = OSStatus (*)(void* self, const AudioUnitParameterEvent* events,
                                                     UInt32 numEvents);
using AudioUnitProcessProc = OSStatus (*)(void* self, AudioUnitRenderActionFlags* ioActionFlags,
                                          const AudioTimeStamp* inTimeStamp, UInt32 inNumberFrames,
                                          AudioBufferList* ioData);
