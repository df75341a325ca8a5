// SPDX-License-Identifier: MIT
// The AudioToolbox stand-in, host side: the in-process component registry (our Component Manager), loading a
// component from a bundle, component instances and the Audio Unit client calls.
// Threads: registration and instance creation/disposal [main-thread]-ish (any thread, under a lock); client
// calls from any thread the unit allows; AudioUnitRender and AudioUnitGetParameter are [render-thread] safe
// (no lock, no allocation).
#pragma once

#include "AudioUnit/AudioUnit.h"
#include "CoreFoundation/CoreFoundation.h"

// The listener calls take the Foundation stand-in's run loops and mode names (see Foundation/NSRunLoop.h):
// CFRunLoopRef is NSRunLoop*, and a mode is an NSString such as kCFRunLoopDefaultMode. CF strings and
// NSStrings are not bridged here, so the mode parameter is typed as what callers actually hold.
class NSRunLoop;
class NSString;
using CFRunLoopRef = NSRunLoop*;

// The listener object; its layout is private to the listener library.
struct AUListenerBase;
using AUParameterListenerRef = AUListenerBase*;

extern "C" {

// ---- Components -----------------------------------------------------------------------------------------

// Registers a component made by a factory in this process. The name is retained. Never fails for a non-null
// description and factory (null otherwise); components live for the whole process.
AudioComponent AudioComponentRegister(const AudioComponentDescription* inDesc, CFStringRef inName,
                                      UInt32 inVersion, AudioComponentFactoryFunction inFactory);

// Our extension, the stand-in for the older Component Manager's registration: a component whose instances
// open through an older component entry point (selector kComponentOpenSelect, then every call as a
// ComponentParameters block, then kComponentCloseSelect).
AudioComponent AudioComponentRegisterEntry(const AudioComponentDescription* inDesc, CFStringRef inName,
                                           UInt32 inVersion, ComponentRoutineProcPtr inEntry);

// Open instances through the Info.plist entry's "entryFunction" (the older component entry point, our
// stand-in for the legacy 'thng' resource) instead of its "factoryFunction".
inline constexpr UInt32 kAudioComponentRegisterBundle_UseLegacyEntry = 1u << 0;

// Our extension for a host that finds a component by bundle path: makes (or finds) the CFBundle, reads its
// Info.plist "AudioComponents" entries (type, subtype, manufacturer as 4-character strings or integers; name;
// version; factoryFunction; entryFunction), loads the shared library, finds the functions by name and
// registers every entry; *outComponent (may be null) is the first. Registering the same bundle again answers
// the components already registered (the two routes of one entry are two components). Every entry is
// checked before any is registered. On failure one line on stderr says what is wrong, and:
//   kAudio_ParamError            null URL
//   kAudio_FileNotFoundError     no bundle folder, or no Contents/Info.plist in it
//   kAudioUnitErr_InvalidFile    no "AudioComponents" array, or an entry with a missing or malformed key
//   unresolvedComponentDLLErr    the library cannot be loaded, or does not export the named function
OSStatus AudioComponentRegisterBundle(CFURLRef bundleURL, UInt32 flags, AudioComponent* outComponent);

// The next registered component after inComponent (null: from the start) that matches inDesc: zero type,
// subtype or manufacturer match anything; flags are compared under componentFlagsMask. Null inDesc matches
// every component.
AudioComponent AudioComponentFindNext(AudioComponent inComponent, const AudioComponentDescription* inDesc);
UInt32 AudioComponentCount(const AudioComponentDescription* inDesc);
// These answer kAudio_ParamError for a null output and invalidComponentID for an unknown component.
OSStatus AudioComponentCopyName(AudioComponent inComponent, CFStringRef* outName); // +1
OSStatus AudioComponentGetDescription(AudioComponent inComponent, AudioComponentDescription* outDesc);
OSStatus AudioComponentGetVersion(AudioComponent inComponent, UInt32* outVersion);

// ---- Instances ------------------------------------------------------------------------------------------

// Plug-in route: calls the factory, then Open(self, instance); the Lookup answers for every selector are
// taken once here, so later calls never look a method up. Older route: calls the entry with
// kComponentOpenSelect and params[0] = the instance. A failed open answers the unit's status (the
// factory returning null: kAudioUnitErr_FailedInitialization) and *outInstance is null.
OSStatus AudioComponentInstanceNew(AudioComponent inComponent, AudioComponentInstance* outInstance);
// Close(self), or the entry with kComponentCloseSelect; answers the unit's status. The handle is dead
// afterwards: every call on it answers badComponentInstance. (Instance records are kept, marked dead, for
// the whole process, so that a stale handle is answered and never read after being freed.)
OSStatus AudioComponentInstanceDispose(AudioComponentInstance inInstance);
AudioComponent AudioComponentInstanceGetComponent(AudioComponentInstance inInstance);
// Plug-in route: whether Lookup gave a method for the selector. Older route: the entry's answer to
// kComponentCanDoSelect.
Boolean AudioComponentInstanceCanDo(AudioComponentInstance inInstance, SInt16 inSelectorID);

// For the unit's older entry point: the object it keeps for an instance, handed back as the entry's storage
// argument on every later call.
void SetComponentInstanceStorage(ComponentInstance aComponentInstance, void* theStorage);
void* GetComponentInstanceStorage(ComponentInstance aComponentInstance);
// The older interface's version request (kComponentVersionSelect). Plug-in route: badComponentSelector.
ComponentResult CallComponentVersion(ComponentInstance aComponentInstance);

// ---- Audio Unit client calls ----------------------------------------------------------------------------
// Each reaches the unit only through the method function Lookup gave for its selector (none:
// badComponentSelector) or through the entry function with a ComponentParameters block (params[0] = the
// instance, argument k in params[k + 1] as its own bytes, what = the selector, paramSize = 8 bytes per
// argument). A null or disposed instance answers badComponentInstance.

OSStatus AudioUnitInitialize(AudioUnit inUnit);
OSStatus AudioUnitUninitialize(AudioUnit inUnit);
OSStatus AudioUnitGetPropertyInfo(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, UInt32* outDataSize, Boolean* outWritable);
OSStatus AudioUnitGetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, void* outData, UInt32* ioDataSize);
OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, const void* inData, UInt32 inDataSize);
OSStatus AudioUnitAddPropertyListener(AudioUnit inUnit, AudioUnitPropertyID inID,
                                      AudioUnitPropertyListenerProc inProc, void* inProcUserData);
OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit inUnit, AudioUnitPropertyID inID,
                                                     AudioUnitPropertyListenerProc inProc,
                                                     void* inProcUserData);
OSStatus AudioUnitAddRenderNotify(AudioUnit inUnit, AURenderCallback inProc, void* inProcUserData);
OSStatus AudioUnitRemoveRenderNotify(AudioUnit inUnit, AURenderCallback inProc, void* inProcUserData);
// [render-thread] safe.
OSStatus AudioUnitGetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue* outValue);
OSStatus AudioUnitSetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue inValue,
                               UInt32 inBufferOffsetInFrames);
OSStatus AudioUnitScheduleParameters(AudioUnit inUnit, const AudioUnitParameterEvent* inParameterEvent,
                                     UInt32 inNumParamEvents);
// [render-thread] safe.
OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags,
                         const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber, UInt32 inNumberFrames,
                         AudioBufferList* ioData);
OSStatus AudioUnitReset(AudioUnit inUnit, AudioUnitScope inScope, AudioUnitElement inElement);

// ---- Parameter listeners --------------------------------------------------------------------------------
// Defined in the library QuillaneAudioToolboxListeners (it stands on the Foundation run loops, which the
// units' base classes, linking only QuillaneAudioToolbox, never load). Registration and the set and notify
// calls are [any-thread] but not [render-thread]: they take a lock and may allocate.

// The wildcard parameter id: valid only for AUParameterListenerNotify, not for registering.
inline constexpr AudioUnitParameterID kAUParameterListener_AnyParameter = 0xFFFFFFFF;

// inObject is the object the connection was registered with; inParameter the registered record (for a
// wildcard notification too); inValue the set value, or the unit's current value for a notification.
typedef void (*AUParameterListenerProc)(void* inUserData, void* inObject,
                                        const AudioUnitParameter* inParameter,
                                        AudioUnitParameterValue inValue);

// A listener whose callbacks run on inRunLoop (null: the calling thread's loop) while it runs in
// inRunLoopMode (null: kCFRunLoopDefaultMode; kCFRunLoopCommonModes: any of the common modes). With an
// interval > 0 (seconds on the NSDate clock) every callback is queued, even for a change made on the loop's
// own thread, and a connection gets at most one per interval: changes that arrive while one is pending only
// replace its value (the latest wins), and after a callback the next comes no earlier than the interval
// later. With interval 0 the callback is made at once on the thread that sets or notifies; run loop and mode
// are not used. kAudio_ParamError: null proc or outListener, a negative or non-finite interval.
OSStatus AUListenerCreate(AUParameterListenerProc inProc, void* inUserData, CFRunLoopRef inRunLoop,
                          NSString* inRunLoopMode, Float32 inNotificationInterval,
                          AUParameterListenerRef* outListener);
// No callback reaches the listener once this returns: queued ones are dropped, and one running on another
// thread is waited for (one running on this thread, the caller's own, is not). kAudio_ParamError: null or
// not a live listener.
OSStatus AUListenerDispose(AUParameterListenerRef inListener);
// Connects (listener, object, parameter); connecting the same three again changes nothing and answers noErr.
// kAudio_ParamError: null or dead listener, null parameter or unit, the wildcard id.
OSStatus AUListenerAddParameter(AUParameterListenerRef inListener, void* inObject,
                                const AudioUnitParameter* inParameter);
// Removes that connection and drops its queued callback. kAudio_ParamError: null or dead listener, null
// parameter; kAudioUnitErr_InvalidParameter: no such connection.
OSStatus AUListenerRemoveParameter(AUParameterListenerRef inListener, void* inObject,
                                   const AudioUnitParameter* inParameter);

// Which connections a set or notify skips: with a null sending listener, none; with a sending listener and
// a null sending object, every connection of that listener; with both, the connection of that listener
// registered with that very object. Everyone else registered for the parameter is told.

// AudioUnitSetParameter with the record's unit, id, scope and element, then (on success) the listeners are
// told inValue. Answers kAudio_ParamError for a null record, else the unit's status; a failed set tells
// nobody. (A bare AudioUnitSetParameter tells nobody either.)
OSStatus AUParameterSet(AUParameterListenerRef inSendingListener, void* inSendingObject,
                        const AudioUnitParameter* inParameter, AudioUnitParameterValue inValue,
                        UInt32 inBufferOffsetInFrames);
// Tells the listeners the parameter's current value (AudioUnitGetParameter) without setting it. With the
// wildcard id every connection to any parameter of the record's unit is told its own parameter's value.
// Answers kAudio_ParamError for a null record, else the unit's status. The wildcard reads each parameter
// that has a connection to tell (none: no read); those that cannot be read are skipped, the others told, and
// the first failed read's status is answered.
OSStatus AUParameterListenerNotify(AUParameterListenerRef inSendingListener, void* inSendingObject,
                                   const AudioUnitParameter* inParameter);

} // extern "C"
