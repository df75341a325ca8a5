// SPDX-License-Identifier: MIT
// An effect unit with one input and one output element whose audio is processed channel by channel by one
// kernel object per channel; bypass and in-place processing. Kernels run on the render thread.
#pragma once

#include "AUSDK/AUBase.h"

#include <atomic>
#include <memory>
#include <vector>

class AUEffectBase;

// The processing of one channel. The effect owns its kernels, numbers them by channel and calls them one
// after another, in channel order, for every processing call.
class AUKernelBase {
  public:
    explicit AUKernelBase(AUEffectBase* inAudioUnit) : mAudioUnit(inAudioUnit) {}
    virtual ~AUKernelBase() = default;
    AUKernelBase(const AUKernelBase&) = delete;
    AUKernelBase& operator=(const AUKernelBase&) = delete;

    // [main-thread] Clears the kernel's render state.
    virtual void Reset() {}
    // [render-thread] inSourceP and inDestP point at this channel's first sample (equal when processing in
    // place); successive frames are inNumChannels samples apart. ioSilence is true when the input is silent.
    virtual void Process(const Float32* inSourceP, Float32* inDestP, UInt32 inFramesToProcess,
                         UInt32 inNumChannels, bool& ioSilence) = 0;

    UInt32 GetChannelNum() const { return mChannelNum; }
    void SetChannelNum(UInt32 inChannelNum) { mChannelNum = inChannelNum; }
    // [render-thread] A global parameter of the unit; 0 for one it does not have.
    AudioUnitParameterValue GetParameter(AudioUnitParameterID inParamID) const;

  protected:
    AUEffectBase* mAudioUnit;
    UInt32 mChannelNum = 0;
};

class AUEffectBase : public AUBase {
  public:
    // One input and one output element; inProcessesInPlace is the unit's in-place flag until a host sets
    // kAudioUnitProperty_InPlaceProcessing.
    explicit AUEffectBase(AudioComponentInstance inInstance, bool inProcessesInPlace = true);
    ~AUEffectBase() override;

    // Input and output must have the same non-zero channel count and layout, else
    // kAudioUnitErr_FormatNotSupported; then MaintainKernels. Does not reset.
    OSStatus Initialize() override;
    // Deletes the kernels.
    void Cleanup() override;
    // Every kernel's Reset, in channel order.
    OSStatus Reset(AudioUnitScope inScope, AudioUnitElement inElement) override;

    // Bypass (kAudioUnitProperty_BypassEffect) and in-place (kAudioUnitProperty_InPlaceProcessing), global
    // scope.
    OSStatus GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                             UInt32& outDataSize, bool& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                         void* outData) override;
    OSStatus SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                         const void* inData, UInt32 inDataSize) override;

    // A new kernel for one channel, owned by the effect from then on.
    virtual AUKernelBase* NewKernel() { return nullptr; }
    // [main-thread] One kernel per output channel: new ones made with NewKernel, surplus ones deleted, all
    // numbered 0 to n - 1.
    void MaintainKernels();

    // [render-thread] Pulls the input through the render callback, then processes it into ioData in slices
    // cut at the scheduled parameter changes. While bypassed the input is copied and no kernel runs.
    OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                    UInt32 inNumberFrames, AudioBufferList& ioData) override;
    // [render-thread] Every kernel's Process once, in channel order. One buffer holding several channels is
    // interleaved: each kernel starts at its channel and steps by the channel count; otherwise each kernel
    // has a buffer of its own. The output is marked silent when the input was.
    OSStatus ProcessBufferLists(AudioUnitRenderActionFlags& ioActionFlags, const AudioBufferList& inBuffer,
                                AudioBufferList& outBuffer, UInt32 inFramesToProcess);

    // [render-thread] The common render call without the input callback: input (one pointer per buffer of
    // ioData's layout) copied into ioData where the two differ, then every kernel in place on ioData. Only
    // for a call that would be the plain one (initialized, no render notification, no scheduled change, not
    // bypassed, no more than the maximum frames, ioData in the output's layout with every buffer present);
    // any other answers kAudioUnitErr_CannotDoInCurrentContext having touched nothing, and the caller then
    // renders. The output is marked not silent, as the common render of an input that is not.
    OSStatus ProcessDirect(AudioUnitRenderActionFlags& ioActionFlags, UInt32 inNumberFrames,
                           const Float32* const* input, AudioBufferList& ioData) noexcept;

    // The format of output element 0.
    Float64 GetSampleRate() { return Output(0).sampleRate(); }
    UInt32 GetNumberOfChannels() { return Output(0).numberOfChannels(); }

    bool ProcessesInPlace() const { return processesInPlace_.load(std::memory_order_relaxed); }
    void SetProcessesInPlace(bool inProcessesInPlace) {
        processesInPlace_.store(inProcessesInPlace, std::memory_order_relaxed);
    }
    bool IsBypassEffect() const { return bypassEffect_.load(std::memory_order_relaxed); }
    void SetBypassEffect(bool inBypass) { bypassEffect_.store(inBypass, std::memory_order_relaxed); }

    UInt32 numberOfKernels() const { return UInt32(kernels_.size()); }
    AUKernelBase* kernel(UInt32 channel) const {
        return channel < kernels_.size() ? kernels_[channel].get() : nullptr;
    }

  private:
    // ProcessBufferLists' kernel calls, with the silence as a plain flag.
    void processKernels(const AudioBufferList& inBuffer, AudioBufferList& outBuffer, UInt32 inFramesToProcess,
                        bool& ioSilence);

    std::vector<std::unique_ptr<AUKernelBase>> kernels_;
    // Input and output element 0, found once by Initialize: the elements never change once made, and the
    // render path would otherwise look both up (checking scope and index) on every call.
    AUInputElement* input_ = nullptr;
    AUIOElement* output_ = nullptr;
    std::atomic<bool> processesInPlace_;
    std::atomic<bool> bypassEffect_{false};
};
