// SPDX-License-Identifier: MIT
// The method functions behind both entry points: argument checks of the client calls, then the AUBase call,
// with every failure turned into a status. Threads as the AUBase calls they reach.
#include "AUSDK/AUPlugInDispatch.h"

// Every function below takes a unit already resolved to an AUBase reference, makes one call on it
// and hands the resulting status back, so no C++ exception reaches a C caller. AU_METHOD_BODY
// supplies the try block and its catch-all. ConvertException takes no argument and so has to be
// called inside the handler, while the exception is still current. GetPropertyInfo spells the same
// pattern out because it must also fill its outputs when the call throws.
#define AU_METHOD_BODY(expression)                                                                           \
    try {                                                                                                    \
        return expression;                                                                                   \
    } catch (...) {                                                                                          \
        return ComponentBase::ConvertException();                                                            \
    }

OSStatus AUMethods::Initialize(AUBase& unit) noexcept {AU_METHOD_BODY(unit.DoInitialize())}

// The comma expression drops whatever DoCleanup yields and makes noErr the result; a throw skips
// it and the converted status is returned instead.
OSStatus AUMethods::Uninitialize(AUBase& unit) noexcept {AU_METHOD_BODY((unit.DoCleanup(), OSStatus(noErr)))}

OSStatus AUMethods::GetPropertyInfo(AUBase& unit, AudioUnitPropertyID prop, AudioUnitScope scope,
                                    AudioUnitElement elem, UInt32* outDataSize,
                                    Boolean* outWritable) noexcept {
    // The dispatch call fills references, while the client may pass null for either output, so the
    // answers are collected in locals first.
    UInt32 size = 0;
    bool writable = false;
    OSStatus result;
    try {
        result = unit.DispatchGetPropertyInfo(prop, scope, elem, size, writable);
    } catch (...) {
        result = ComponentBase::ConvertException();
        // The call may have written one of the locals before it threw; clearing both makes a
        // thrown failure report size 0 and not writable.
        size = 0;
        writable = false;
    }
    // This runs on each path, so an error that is returned rather than thrown still copies out
    // whatever the locals hold at that point.
    if (outDataSize) *outDataSize = size;
    if (outWritable) *outWritable = writable;
    return result;
}

OSStatus AUMethods::GetProperty(AUBase& unit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                AudioUnitElement inElement, void* outData, UInt32* ioDataSize) noexcept {
    AU_METHOD_BODY(unit.clientGetProperty(inID, inScope, inElement, outData, ioDataSize))}

OSStatus AUMethods::SetProperty(AUBase& unit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                AudioUnitElement inElement, const void* inData, UInt32 inDataSize) noexcept {
    AU_METHOD_BODY(unit.clientSetProperty(inID, inScope, inElement, inData, inDataSize))}

OSStatus AUMethods::GetParameter(AUBase& unit, AudioUnitParameterID inID, AudioUnitScope inScope,
                                 AudioUnitElement inElement, AudioUnitParameterValue* outValue) noexcept {
    // The pointer is dereferenced to form a reference argument, so null has to be turned away
    // before the call.
    if (!outValue) return kAudio_ParamError;
    AU_METHOD_BODY(unit.GetParameter(inID, inScope, inElement, *outValue))
}

OSStatus AUMethods::SetParameter(AUBase& unit, AudioUnitParameterID inID, AudioUnitScope inScope,
                                 AudioUnitElement inElement, AudioUnitParameterValue inValue,
                                 UInt32 inBufferOffsetInFrames) noexcept {
    AU_METHOD_BODY(unit.SetParameter(inID, inScope, inElement, inValue, inBufferOffsetInFrames))}

OSStatus AUMethods::Reset(AUBase& unit, AudioUnitScope inScope, AudioUnitElement inElement) noexcept {
    AU_METHOD_BODY(unit.DoReset(inScope, inElement))}

OSStatus AUMethods::AddPropertyListener(AUBase& unit, AudioUnitPropertyID prop,
                                        AudioUnitPropertyListenerProc proc, void* userData) noexcept {
    AU_METHOD_BODY(unit.AddPropertyListener(prop, proc, userData))}

OSStatus AUMethods::RemovePropertyListener(AUBase& unit, AudioUnitPropertyID prop,
                                           AudioUnitPropertyListenerProc proc) noexcept {
    // This selector carries no user data. Null goes with false here and the supplied pointer with
    // true in the variant below, so the unit can tell "not given" from a null that was given.
    AU_METHOD_BODY(unit.RemovePropertyListener(prop, proc, nullptr, false))}

OSStatus AUMethods::RemovePropertyListenerWithUserData(AUBase& unit, AudioUnitPropertyID prop,
                                                       AudioUnitPropertyListenerProc proc,
                                                       void* userData) noexcept {
    AU_METHOD_BODY(unit.RemovePropertyListener(prop, proc, userData, true))}

OSStatus AUMethods::Render(AUBase& unit, AudioUnitRenderActionFlags* ioActionFlags,
                           const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber, UInt32 inNumberFrames,
                           AudioBufferList* ioData) noexcept {
    // The pointers go on unchecked, null included, so DoRender is the one that has to deal with
    // them.
    AU_METHOD_BODY(unit.DoRender(ioActionFlags, inTimeStamp, inOutputBusNumber, inNumberFrames, ioData))}

OSStatus AUMethods::AddRenderNotify(AUBase& unit, AURenderCallback proc, void* userData) noexcept {
    AU_METHOD_BODY(unit.AddRenderNotification(proc, userData))}

OSStatus AUMethods::RemoveRenderNotify(AUBase& unit, AURenderCallback proc, void* userData) noexcept {
    AU_METHOD_BODY(unit.RemoveRenderNotification(proc, userData))}

OSStatus AUMethods::ScheduleParameters(AUBase& unit, const AudioUnitParameterEvent* events,
                                       UInt32 numEvents) noexcept {
    AU_METHOD_BODY(unit.ScheduleParameter(events, numEvents))
}
