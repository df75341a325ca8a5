// SPDX-License-Identifier: MIT
// The root of every unit object: the component instance it serves, the construction hooks, the version, the
// process-wide component-initialisation lock and the conversion of failures into statuses. [main-thread]
#pragma once

#include "AudioUnit/AUComponent.h"

#include <mutex>

class ComponentBase {
  public:
    explicit ComponentBase(AudioComponentInstance inInstance) : componentInstance_(inInstance) {}
    virtual ~ComponentBase() = default;
    ComponentBase(const ComponentBase&) = delete;
    ComponentBase& operator=(const ComponentBase&) = delete;

    // Called by the entry points right after construction and right before destruction, when virtual calls
    // reach the most derived class.
    virtual void PostConstructor() {}
    virtual void PreDestructor() {}

    // 0xMMMMmmDD: major in bits 16-31, minor in 8-15, revision in 0-7.
    virtual UInt32 Version() { return 0x00000001; }

    AudioComponentInstance GetComponentInstance() const { return componentInstance_; }
    // The description the instance was registered with; all zero for an object made without a registered
    // instance (tests construct units directly).
    AudioComponentDescription GetComponentDescription() const;

    // Held around every construction of a unit, through either entry point. Recursive, because a unit's
    // constructor may open another component; created once per process image.
    static std::recursive_mutex& InitializationMutex();

    // The status for the failure being handled; call only from inside a catch block. In order: a
    // CAXException gives its status, running out of memory kAudio_MemFullError, a thrown OSStatus itself, a
    // thrown 16-bit error code itself (sign-extended), anything else -1.
    static OSStatus ConvertException() noexcept;

  private:
    AudioComponentInstance componentInstance_;
};
