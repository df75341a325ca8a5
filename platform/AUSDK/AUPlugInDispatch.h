// SPDX-License-Identifier: MIT
// The plug-in interface of a unit: the instance block a factory hands out, Open and Close, and the Lookup
// table that maps each Audio Unit selector to its method function. Open and Close [main-thread]; the method
// functions carry the thread tags of the AUBase calls they reach.
#pragma once

#include "AUSDK/AUBase.h"

#include <cstddef>
#include <cstdlib>
#include <new>

// What a factory allocates: the interface record first (hosts see only that), then how to build and tear
// down the unit, then, from kStorageOffset, the unit object itself.
struct AudioComponentPlugInInstance {
    // The value is a multiple of 16, so the unit object keeps the 16-byte alignment of the malloc
    // block it sits in.
    static constexpr std::size_t kStorageOffset = 64;

    // This must stay the first member: Factory hands out its address, and Open and Close cast that
    // same address back to the whole block.
    AudioComponentPlugInInterface mPlugInInterface;
    // Both pointers work on raw storage inside the block. Construct may throw and neither one
    // allocates or frees, so the block itself stays the business of Factory, Open and Close.
    void* (*mConstruct)(void* memory, AudioComponentInstance ci);
    void (*mDestruct)(void* memory);
    // Fills the record up to the storage offset: with 8-byte pointers the interface takes 32 bytes
    // and the two function pointers 16, which leaves 16 for these.
    void* mPad[2];
};
// Storage is found by adding the offset to the block's address, so a record of another size must
// stop the build. With 4-byte pointers, for example, the fields would take only 32 bytes.
static_assert(sizeof(AudioComponentPlugInInstance) == AudioComponentPlugInInstance::kStorageOffset);

// The method functions, on the unit itself. Each turns a failure raised inside into its status
// (ComponentBase::ConvertException) and never lets one out. The older component entry uses them too.
struct AUMethods {
    static OSStatus Initialize(AUBase& unit) noexcept;
    static OSStatus Uninitialize(AUBase& unit) noexcept;
    // Either output pointer may be null. When the unit throws, the outputs that are present
    // receive 0 and false.
    static OSStatus GetPropertyInfo(AUBase& unit, AudioUnitPropertyID prop, AudioUnitScope scope,
                                    AudioUnitElement elem, UInt32* outDataSize,
                                    Boolean* outWritable) noexcept;
    static OSStatus GetProperty(AUBase& unit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                AudioUnitElement inElement, void* outData, UInt32* ioDataSize) noexcept;
    static OSStatus SetProperty(AUBase& unit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                AudioUnitElement inElement, const void* inData, UInt32 inDataSize) noexcept;
    // A null outValue gives kAudio_ParamError without the unit being called.
    static OSStatus GetParameter(AUBase& unit, AudioUnitParameterID inID, AudioUnitScope inScope,
                                 AudioUnitElement inElement, AudioUnitParameterValue* outValue) noexcept;
    static OSStatus SetParameter(AUBase& unit, AudioUnitParameterID inID, AudioUnitScope inScope,
                                 AudioUnitElement inElement, AudioUnitParameterValue inValue,
                                 UInt32 inBufferOffsetInFrames) noexcept;
    static OSStatus Reset(AUBase& unit, AudioUnitScope inScope, AudioUnitElement inElement) noexcept;
    static OSStatus AddPropertyListener(AUBase& unit, AudioUnitPropertyID prop,
                                        AudioUnitPropertyListenerProc proc, void* userData) noexcept;
    static OSStatus RemovePropertyListener(AUBase& unit, AudioUnitPropertyID prop,
                                           AudioUnitPropertyListenerProc proc) noexcept;
    static OSStatus RemovePropertyListenerWithUserData(AUBase& unit, AudioUnitPropertyID prop,
                                                       AudioUnitPropertyListenerProc proc,
                                                       void* userData) noexcept;
    static OSStatus Render(AUBase& unit, AudioUnitRenderActionFlags* ioActionFlags,
                           const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber, UInt32 inNumberFrames,
                           AudioBufferList* ioData) noexcept;
    static OSStatus AddRenderNotify(AUBase& unit, AURenderCallback proc, void* userData) noexcept;
    static OSStatus RemoveRenderNotify(AUBase& unit, AURenderCallback proc, void* userData) noexcept;
    static OSStatus ScheduleParameters(AUBase& unit, const AudioUnitParameterEvent* events,
                                       UInt32 numEvents) noexcept;
};

// The plug-in interface for units of class Implementor (an AUBase with a constructor taking the instance).
// A unit's exported factory function returns Factory(desc).
template <class Implementor> class AUPlugInFactory {
  public:
    // A new instance block; null when there is no memory for it. The description is not looked at.
    static AudioComponentPlugInInterface* Factory(const AudioComponentDescription* /*inDesc*/) noexcept {
        // One allocation holds both the record and the unit, so a single free releases them: an
        // Implementor of 1000 bytes makes a block of 1064.
        void* block = std::malloc(AudioComponentPlugInInstance::kStorageOffset + sizeof(Implementor));
        if (!block) return nullptr;
        // Only the record is built here. The bytes behind it stay raw until Open, so no method may
        // be called on the instance before Open has succeeded.
        auto* instance = new (block) AudioComponentPlugInInstance{
            {&Open, &Close, &Lookup, nullptr}, &Construct, &Destruct, {nullptr, nullptr}};
        return &instance->mPlugInInterface;
    }

    // Builds the unit under the component-initialisation lock. On failure the block is released and must
    // not be used again, not even for Close.
    static OSStatus Open(void* self, AudioComponentInstance ci) noexcept {
        auto* instance = static_cast<AudioComponentPlugInInstance*>(self);
        // Declared ahead of the try block, the lock covers construction, PostConstructor and the
        // clean-up after a failure, and is released on either return.
        std::lock_guard lock(ComponentBase::InitializationMutex());
        // Stays null until the constructor has finished, which is how the handler knows whether
        // there is an object to destroy.
        Implementor* unit = nullptr;
        try {
            unit = static_cast<Implementor*>(instance->mConstruct(storage(self), ci));
            // A separate step after construction: the object now has its full type, so virtual
            // calls made from here reach Implementor's overrides, which they would not from a base
            // constructor.
            unit->PostConstructor();
            return noErr;
        } catch (...) {
            // The status is taken first, while the original exception is the current one, and
            // before the destructor runs.
            const OSStatus status = ComponentBase::ConvertException();
            // If the constructor threw, the language has already undone the finished parts and the
            // destructor must not run. If PostConstructor threw, the object is complete and needs
            // it.
            if (unit) instance->mDestruct(storage(self));
            std::free(instance);
            return status;
        }
    }

    // Tears the unit down and releases the block whatever happens on the way. An error status only
    // reports that PreDestructor failed; the instance is gone in that case too.
    static OSStatus Close(void* self) noexcept {
        auto* instance = static_cast<AudioComponentPlugInInstance*>(self);
        OSStatus status = noErr;
        try {
            // Runs while the object is still whole, so its virtual calls reach the derived class;
            // inside a base destructor they no longer would.
            object(self).PreDestructor();
        } catch (...) {
            status = ComponentBase::ConvertException();
        }
        // The order matters: the unit lives inside the block, so it has to be destroyed before the
        // memory is freed.
        instance->mDestruct(storage(self));
        std::free(instance);
        return status;
    }

    // Needs no instance, since the answer depends only on the selector and on Implementor. Null
    // tells the host that the selector is not supported. A new case also needs a private wrapper
    // below whose parameters match what callers of that selector pass.
    static AudioComponentMethod Lookup(SInt16 selector) noexcept {
        switch (selector) {
        case kAudioUnitInitializeSelect:
            return method(&Initialize);
        case kAudioUnitUninitializeSelect:
            return method(&Uninitialize);
        case kAudioUnitGetPropertyInfoSelect:
            return method(&GetPropertyInfo);
        case kAudioUnitGetPropertySelect:
            return method(&GetProperty);
        case kAudioUnitSetPropertySelect:
            return method(&SetProperty);
        case kAudioUnitGetParameterSelect:
            return method(&GetParameter);
        case kAudioUnitSetParameterSelect:
            return method(&SetParameter);
        case kAudioUnitResetSelect:
            return method(&Reset);
        case kAudioUnitAddPropertyListenerSelect:
            return method(&AddPropertyListener);
        case kAudioUnitRemovePropertyListenerSelect:
            return method(&RemovePropertyListener);
        case kAudioUnitRenderSelect:
            return method(&Render);
        case kAudioUnitAddRenderNotifySelect:
            return method(&AddRenderNotify);
        case kAudioUnitRemoveRenderNotifySelect:
            return method(&RemoveRenderNotify);
        case kAudioUnitScheduleParametersSelect:
            return method(&ScheduleParameters);
        case kAudioUnitRemovePropertyListenerWithUserDataSelect:
            return method(&RemovePropertyListenerWithUserData);
        default:
            return nullptr; // 8, 12, 13, 19 (complex render), 20 (process), 21 (process multiple), ...
        }
    }

  private:
    // Pure address arithmetic, so it may be used before the unit exists, as Open does for
    // mConstruct.
    static void* storage(void* self) {
        return static_cast<char*>(self) + AudioComponentPlugInInstance::kStorageOffset;
    }
    // The pointer is recomputed from the block rather than kept from the placement new, and
    // std::launder makes it refer to the object now living there. Valid only between a successful
    // Open and the destructor call in Close.
    static Implementor& object(void* self) { return *std::launder(static_cast<Implementor*>(storage(self))); }
    // Goes through Implementor so that the compiler adjusts the pointer for the base class;
    // casting the storage straight to AUBase would be wrong wherever AUBase is not at the start of
    // the object.
    static AUBase& unit(void* self) { return object(self); }

    // An exception from the constructor passes through to Open, which frees the block. The
    // returned address is that of the Implementor, so Open's cast back from void* is exact.
    static void* Construct(void* memory, AudioComponentInstance ci) { return new (memory) Implementor(ci); }
    // An explicit destructor call ends the object's life without releasing memory, because the
    // storage is only part of the malloc block.
    static void Destruct(void* memory) { static_cast<Implementor*>(memory)->~Implementor(); }

    // Erases the signature so that all wrappers fit one return type. The caller has to cast back
    // to the selector's real signature before calling, and the compiler cannot check that the two
    // agree.
    template <class F> static AudioComponentMethod method(F f) {
        return reinterpret_cast<AudioComponentMethod>(f);
    }

    // The method functions, with the signatures of the *Proc types of AUComponent.h.
    static OSStatus Initialize(void* self) { return AUMethods::Initialize(unit(self)); }
    static OSStatus Uninitialize(void* self) { return AUMethods::Uninitialize(unit(self)); }
    static OSStatus GetPropertyInfo(void* self, AudioUnitPropertyID prop, AudioUnitScope scope,
                                    AudioUnitElement elem, UInt32* outDataSize, Boolean* outWritable) {
        return AUMethods::GetPropertyInfo(unit(self), prop, scope, elem, outDataSize, outWritable);
    }
    static OSStatus GetProperty(void* self, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                AudioUnitElement inElement, void* outData, UInt32* ioDataSize) {
        return AUMethods::GetProperty(unit(self), inID, inScope, inElement, outData, ioDataSize);
    }
    static OSStatus SetProperty(void* self, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                AudioUnitElement inElement, const void* inData, UInt32 inDataSize) {
        return AUMethods::SetProperty(unit(self), inID, inScope, inElement, inData, inDataSize);
    }
    static OSStatus GetParameter(void* self, AudioUnitParameterID inID, AudioUnitScope inScope,
                                 AudioUnitElement inElement, AudioUnitParameterValue* outValue) {
        return AUMethods::GetParameter(unit(self), inID, inScope, inElement, outValue);
    }
    static OSStatus SetParameter(void* self, AudioUnitParameterID inID, AudioUnitScope inScope,
                                 AudioUnitElement inElement, AudioUnitParameterValue inValue,
                                 UInt32 inOffset) {
        return AUMethods::SetParameter(unit(self), inID, inScope, inElement, inValue, inOffset);
    }
    static OSStatus Reset(void* self, AudioUnitScope inScope, AudioUnitElement inElement) {
        return AUMethods::Reset(unit(self), inScope, inElement);
    }
    static OSStatus AddPropertyListener(void* self, AudioUnitPropertyID prop,
                                        AudioUnitPropertyListenerProc proc, void* userData) {
        return AUMethods::AddPropertyListener(unit(self), prop, proc, userData);
    }
    static OSStatus RemovePropertyListener(void* self, AudioUnitPropertyID prop,
                                           AudioUnitPropertyListenerProc proc) {
        return AUMethods::RemovePropertyListener(unit(self), prop, proc);
    }
    static OSStatus RemovePropertyListenerWithUserData(void* self, AudioUnitPropertyID prop,
                                                       AudioUnitPropertyListenerProc proc, void* userData) {
        return AUMethods::RemovePropertyListenerWithUserData(unit(self), prop, proc, userData);
    }
    static OSStatus Render(void* self, AudioUnitRenderActionFlags* ioActionFlags,
                           const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber, UInt32 inNumberFrames,
                           AudioBufferList* ioData) {
        return AUMethods::Render(unit(self), ioActionFlags, inTimeStamp, inOutputBusNumber, inNumberFrames,
                                 ioData);
    }
    static OSStatus AddRenderNotify(void* self, AURenderCallback proc, void* userData) {
        return AUMethods::AddRenderNotify(unit(self), proc, userData);
    }
    static OSStatus RemoveRenderNotify(void* self, AURenderCallback proc, void* userData) {
        return AUMethods::RemoveRenderNotify(unit(self), proc, userData);
    }
    static OSStatus ScheduleParameters(void* self, const AudioUnitParameterEvent* events, UInt32 numEvents) {
        return AUMethods::ScheduleParameters(unit(self), events, numEvents);
    }

    // The storage offset keeps the block's alignment but cannot raise it, so a class that asks for
    // more, such as one with a 32-byte aligned member, is refused at build time.
    static_assert(alignof(Implementor) <= 16, "the unit object sits at offset 64 of a malloc block");
};
