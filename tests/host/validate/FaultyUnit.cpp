// SPDX-License-Identifier: MIT
// An effect unit with one deliberate fault, chosen by its component subtype, for the validation command's
// test to find. Open, close and properties [main-thread]; Process [render-thread].
#include "AUSDK/AUEffectBase.h"
#include "AUSDK/ComponentEntryPoint.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr OSType fourCC(const char (&s)[5]) {
    return OSType(s[0]) << 24 | OSType(s[1]) << 16 | OSType(s[2]) << 8 | OSType(s[3]);
}

// The faults, as the subtypes of the test's Info.plist files name them.
constexpr OSType kDelaysOneFrame = fourCC("dly1");   // the output lags the input by a frame
constexpr OSType kWritesHalf = fourCC("half");       // out of place, only the first half of a call is written
constexpr OSType kMarksSilent = fourCC("mute");      // every output is marked silent
constexpr OSType kClampsParameters = fourCC("clmp"); // values outside the range are clamped
constexpr OSType kReportsLatency = fourCC("late");   // 10 ms of latency for a pass-through
constexpr OSType kAnnouncesUnreadable = fourCC("prop"); // announces property 64002, which cannot be read
constexpr AudioUnitPropertyID kUnreadableProperty = 64002;

class FaultyKernel : public AUKernelBase {
  public:
    FaultyKernel(AUEffectBase* unit, OSType fault) : AUKernelBase(unit), fault_(fault) {}
    void Reset() override { last_ = 0; }
    void Process(const Float32* source, Float32* destination, UInt32 frames, UInt32 stride,
                 bool& ioSilence) override {
        const UInt32 written = fault_ == kWritesHalf && source != destination ? frames / 2 : frames;
        for (UInt32 i = 0; i < written; ++i) {
            const Float32 in = source[i * stride];
            destination[i * stride] = fault_ == kDelaysOneFrame ? last_ : in;
            last_ = in;
        }
        if (fault_ == kMarksSilent) ioSilence = true;
    }

  private:
    OSType fault_;
    Float32 last_ = 0;
};

class FaultyUnit : public AUEffectBase {
  public:
    explicit FaultyUnit(AudioComponentInstance instance)
        : AUEffectBase(instance, true), fault_(GetComponentDescription().componentSubType) {
        CreateElements();
        Globals()->SetParameter(0, 0.5f);
    }

    OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                              AudioUnitParameterInfo& info) override {
        if (scope != kAudioUnitScope_Global || id != 0) return kAudioUnitErr_InvalidParameter;
        info.cfNameString = CFSTR("Gain");
        std::strcpy(info.name, "Gain");
        info.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable |
                     kAudioUnitParameterFlag_HasCFNameString;
        info.unit = kAudioUnitParameterUnit_LinearGain;
        info.minValue = 0;
        info.maxValue = 1;
        info.defaultValue = 0.5f;
        return noErr;
    }
    OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue value, UInt32 offset) override {
        if (fault_ == kClampsParameters) value = std::clamp(value, 0.0f, 1.0f);
        return AUEffectBase::SetParameter(id, scope, element, value, offset);
    }
    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             UInt32& size, bool& writable) override {
        if (fault_ == kAnnouncesUnreadable && id == kUnreadableProperty && scope == kAudioUnitScope_Global) {
            size = 8;
            writable = false;
            return noErr;
        }
        return AUEffectBase::GetPropertyInfo(id, scope, element, size, writable);
    }
    Float64 GetLatency() override { return fault_ == kReportsLatency ? 0.01 : 0.0; }
    AUKernelBase* NewKernel() override { return new FaultyKernel(this, fault_); }

  private:
    OSType fault_;
};

} // namespace

extern "C" __attribute__((visibility("default"))) AudioComponentPlugInInterface*
FaultyUnitFactory(const AudioComponentDescription* desc) {
    return AUPlugInFactory<FaultyUnit>::Factory(desc);
}

extern "C" __attribute__((visibility("default"))) ComponentResult FaultyUnitEntry(ComponentParameters* params,
                                                                                  void* storage) {
    return ComponentEntryPoint<FaultyUnit>::Dispatch(params, storage);
}
