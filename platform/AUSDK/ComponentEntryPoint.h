// SPDX-License-Identifier: MIT
// The older component interface of a unit: one entry function that gets every call as a selector and a
// block of arguments (ComponentParameters), with the unit object as the instance's storage. Open and close
// [main-thread]; the other selectors carry the thread tags of the AUBase calls they reach.
#pragma once

#include "AUSDK/AUPlugInDispatch.h"
#include "AudioToolbox/AudioToolbox.h"

#include <cstring>
#include <memory>

// Every selector except open, on an open unit: close, version, can-do and the Audio Unit calls; unknown
// selectors answer badComponentSelector. Close deletes the unit.
ComponentResult AUComponentEntryDispatch(ComponentParameters* params, AUBase* unit) noexcept;
// Whether the older entry answers a selector (kComponentCanDoSelect).
bool AUComponentEntryCanDo(SInt16 selector) noexcept;

// The entry point for units of class Implementor. A unit's exported entry function returns
// Dispatch(params, storage).
template <class Implementor> struct ComponentEntryPoint {
    static ComponentResult Dispatch(ComponentParameters* params, void* storage) noexcept {
        if (!params) return kAudio_ParamError;
        if (params->what == kComponentOpenSelect) {
            // The instance being opened comes in params[0]; the unit becomes its storage. The slots are only
            // 2-byte aligned (the record is packed), hence the copy.
            ComponentInstance instance;
            std::memcpy(&instance, &params->params[0], sizeof instance);
            std::lock_guard lock(ComponentBase::InitializationMutex());
            try {
                auto unit = std::make_unique<Implementor>(instance);
                unit->PostConstructor();
                SetComponentInstanceStorage(instance, unit.release());
                return noErr;
            } catch (...) {
                return ComponentBase::ConvertException();
            }
        }
        if (!storage) return badComponentInstance;
        return AUComponentEntryDispatch(params, static_cast<Implementor*>(storage));
    }
};
