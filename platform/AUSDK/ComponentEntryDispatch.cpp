// SPDX-License-Identifier: MIT
// The older component entry's selector dispatch: unpacks each call's arguments from its ComponentParameters
// block (64-bit convention: argument k in params[k + 1], in its own bytes) and calls the method functions.
#include "AUSDK/ComponentEntryPoint.h"

#include <cstring>

namespace {

// Argument k of the call, read from the start of its slot in its own type. The slots of the packed record
// are only 2-byte aligned, so they are copied rather than read in place.
template <class T> T arg(const ComponentParameters* params, int k) {
    T value;
    // Slot 0 holds the component instance, so argument 0 comes from params[1] and argument 4 from
    // params[5]. Only sizeof(T) bytes are copied, so T must be the exact type the caller stored: a
    // SInt16 takes the first two bytes of its slot.
    std::memcpy(&value, &params->params[k + 1], sizeof value);
    return value;
}

} // namespace

// Must list the same selectors as the switch in AUComponentEntryDispatch, plus open; a selector
// added to one and not the other makes the can-do answer wrong.
bool AUComponentEntryCanDo(SInt16 selector) noexcept {
    switch (selector) {
    // Open has no case in the dispatch below, because ComponentEntryPoint::Dispatch handles it
    // before a unit exists.
    case kComponentOpenSelect:
    case kComponentCloseSelect:
    case kComponentCanDoSelect:
    case kComponentVersionSelect:
    case kAudioUnitInitializeSelect:
    case kAudioUnitUninitializeSelect:
    case kAudioUnitGetPropertyInfoSelect:
    case kAudioUnitGetPropertySelect:
    case kAudioUnitSetPropertySelect:
    case kAudioUnitGetParameterSelect:
    case kAudioUnitSetParameterSelect:
    case kAudioUnitResetSelect:
    case kAudioUnitAddPropertyListenerSelect:
    case kAudioUnitRenderSelect:
    case kAudioUnitAddRenderNotifySelect:
    case kAudioUnitRemoveRenderNotifySelect:
    case kAudioUnitScheduleParametersSelect:
    case kAudioUnitRemovePropertyListenerWithUserDataSelect:
        return true;
    // kAudioUnitRemovePropertyListenerSelect (11) exists on 32-bit hosts only.
    default:
        return false;
    }
}

// Being noexcept, this function ends the process if an exception leaves it, so the two cases that
// call the unit's virtual methods directly, close and version, convert failures themselves.
ComponentResult AUComponentEntryDispatch(ComponentParameters* params, AUBase* unit) noexcept {
    if (!params) return kAudio_ParamError;
    if (!unit) return badComponentInstance;
    const ComponentParameters* p = params;
    switch (params->what) {
    case kComponentCloseSelect: {
        OSStatus result = noErr;
        try {
            // Runs before the delete, while virtual calls still reach the most derived class.
            unit->PreDestructor();
        } catch (...) {
            result = ComponentBase::ConvertException();
        }
        // Ends the ownership that open handed over with unit.release(). The unit is deleted even
        // when PreDestructor threw, so after an error status from close the storage pointer is
        // just as dead as after noErr.
        delete unit;
        return result;
    }
    case kComponentVersionSelect:
        try {
            // The packed version is itself the result, not a status: 0x00010203 stands for 1.2.3.
            return ComponentResult(unit->Version());
        } catch (...) {
            return ComponentBase::ConvertException();
        }
    case kComponentCanDoSelect:
        // A yes or no rather than a status, so 0 here means unsupported, not noErr. Selector 11,
        // for example, gives 0.
        return AUComponentEntryCanDo(arg<SInt16>(p, 0)) ? 1 : 0;
    case kAudioUnitInitializeSelect:
        return AUMethods::Initialize(*unit);
    case kAudioUnitUninitializeSelect:
        return AUMethods::Uninitialize(*unit);
    case kAudioUnitGetPropertyInfoSelect:
        return AUMethods::GetPropertyInfo(*unit, arg<AudioUnitPropertyID>(p, 0), arg<AudioUnitScope>(p, 1),
                                          arg<AudioUnitElement>(p, 2), arg<UInt32*>(p, 3),
                                          arg<Boolean*>(p, 4));
    // The size is passed as a pointer here, since it carries the buffer's size in and the data's
    // size out; SetProperty below takes it by value.
    case kAudioUnitGetPropertySelect:
        return AUMethods::GetProperty(*unit, arg<AudioUnitPropertyID>(p, 0), arg<AudioUnitScope>(p, 1),
                                      arg<AudioUnitElement>(p, 2), arg<void*>(p, 3), arg<UInt32*>(p, 4));
    case kAudioUnitSetPropertySelect:
        return AUMethods::SetProperty(*unit, arg<AudioUnitPropertyID>(p, 0), arg<AudioUnitScope>(p, 1),
                                      arg<AudioUnitElement>(p, 2), arg<const void*>(p, 3), arg<UInt32>(p, 4));
    case kAudioUnitGetParameterSelect:
        return AUMethods::GetParameter(*unit, arg<AudioUnitParameterID>(p, 0), arg<AudioUnitScope>(p, 1),
                                       arg<AudioUnitElement>(p, 2), arg<AudioUnitParameterValue*>(p, 3));
    // The value is read as a float from its own bytes: 1.0 arrives as the bits 0x3F800000, and
    // reading the slot as an integer would give a huge number.
    case kAudioUnitSetParameterSelect:
        return AUMethods::SetParameter(*unit, arg<AudioUnitParameterID>(p, 0), arg<AudioUnitScope>(p, 1),
                                       arg<AudioUnitElement>(p, 2), arg<AudioUnitParameterValue>(p, 3),
                                       arg<UInt32>(p, 4));
    case kAudioUnitResetSelect:
        return AUMethods::Reset(*unit, arg<AudioUnitScope>(p, 0), arg<AudioUnitElement>(p, 1));
    case kAudioUnitAddPropertyListenerSelect:
        return AUMethods::AddPropertyListener(*unit, arg<AudioUnitPropertyID>(p, 0),
                                              arg<AudioUnitPropertyListenerProc>(p, 1), arg<void*>(p, 2));
    case kAudioUnitRemovePropertyListenerWithUserDataSelect:
        return AUMethods::RemovePropertyListenerWithUserData(*unit, arg<AudioUnitPropertyID>(p, 0),
                                                             arg<AudioUnitPropertyListenerProc>(p, 1),
                                                             arg<void*>(p, 2));
    // Arguments 2 and 3 are the output bus and the frame count; both are UInt32, so swapping them
    // would still compile.
    case kAudioUnitRenderSelect:
        return AUMethods::Render(*unit, arg<AudioUnitRenderActionFlags*>(p, 0),
                                 arg<const AudioTimeStamp*>(p, 1), arg<UInt32>(p, 2), arg<UInt32>(p, 3),
                                 arg<AudioBufferList*>(p, 4));
    case kAudioUnitAddRenderNotifySelect:
        return AUMethods::AddRenderNotify(*unit, arg<AURenderCallback>(p, 0), arg<void*>(p, 1));
    case kAudioUnitRemoveRenderNotifySelect:
        return AUMethods::RemoveRenderNotify(*unit, arg<AURenderCallback>(p, 0), arg<void*>(p, 1));
    case kAudioUnitScheduleParametersSelect:
        return AUMethods::ScheduleParameters(*unit, arg<const AudioUnitParameterEvent*>(p, 0),
                                             arg<UInt32>(p, 1));
    // Selector 11 ends here, as does open if it is sent straight to this function.
    default:
        return badComponentSelector;
    }
}
