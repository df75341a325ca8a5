// SPDX-License-Identifier: MIT
// AUEffectBase and AUKernelBase: kernels per channel, bypass, in-place processing, and the render path that
// pulls the input and slices a cycle at scheduled parameter changes. Render path [render-thread].
#include "AUSDK/AUEffectBase.h"

#include <algorithm>
#include <cstring>

// Runs an effect with one input and one output by giving each audio channel its own kernel.
// Initialize checks the formats, builds the kernels and caches the input and output elements, so
// it has to succeed before Render or ProcessDirect is used. Render pulls the input, then either
// copies it through under bypass or hands it to the kernels, in one go or slice by slice when
// parameter changes are scheduled. ProcessDirect skips the pull and works on samples the caller
// supplies. Both report silence through the OutputIsSilence action flag. Kernels read parameters
// from the unit's global element.
AudioUnitParameterValue AUKernelBase::GetParameter(AudioUnitParameterID inParamID) const {
    AudioUnitParameterValue value = 0;
    if (AUElement* globals = mAudioUnit->Globals()) globals->tryGetParameter(inParamID, value);
    return value;
}

// One input and one output element are requested, and the group count keeps its default of 0; the
// rest of the class addresses element 0 on either side.
AUEffectBase::AUEffectBase(AudioComponentInstance inInstance, bool inProcessesInPlace)
    : AUBase(inInstance, 1, 1), processesInPlace_(inProcessesInPlace) {}

AUEffectBase::~AUEffectBase() = default;

OSStatus AUEffectBase::Initialize() {
    const AUIOElement &input = Input(0), &output = Output(0);
    // The kernels' single stride serves source and destination alike, so both sides share one layout.
    if (input.numberOfChannels() == 0 || input.numberOfChannels() != output.numberOfChannels() ||
        input.isInterleaved() != output.isInterleaved())
        return kAudioUnitErr_FormatNotSupported;
    // Runs only after the format check, so a refused format leaves the existing kernels as they
    // were.
    MaintainKernels();
    // Render and ProcessDirect dereference these cached pointers without a null check, relying on
    // this having run.
    input_ = &Input(0);
    output_ = &Output(0);
    return noErr;
}

void AUEffectBase::Cleanup() {
    // The kernels' state goes with them: the next Initialize starts from an empty list and makes
    // new ones.
    kernels_.clear();
}

OSStatus AUEffectBase::Reset(AudioUnitScope, AudioUnitElement) {
    // The kernels are kept and only told to reset; scope and element are ignored, so any reset
    // reaches every channel.
    for (auto& k : kernels_)
        if (k) k->Reset();
    return noErr;
}

void AUEffectBase::MaintainKernels() {
    const UInt32 channels = GetNumberOfChannels();
    // Kernels that still have a channel survive with their state. Going from 2 channels to 1 drops
    // only kernel 1; going back to 2 keeps kernel 0 and makes a new kernel 1.
    if (kernels_.size() > channels) kernels_.resize(channels);
    // With the room reserved, emplace_back cannot reallocate, so growth cannot fail between
    // NewKernel returning and the list taking the result.
    kernels_.reserve(channels);
    while (kernels_.size() < channels)
        kernels_.emplace_back(NewKernel());
    // NewKernel may give null, and the slot then stays empty, which is why each loop over the
    // kernels tests the pointer.
    for (UInt32 i = 0; i < channels; ++i)
        if (kernels_[i]) kernels_[i]->SetChannelNum(i);
}

OSStatus AUEffectBase::GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                       AudioUnitElement inElement, UInt32& outDataSize, bool& outWritable) {
    // Both switches exist on the global scope only, for any element number, and stay writable
    // while initialized. Other scopes fall through to the base class.
    if (inScope == kAudioUnitScope_Global &&
        (inID == kAudioUnitProperty_BypassEffect || inID == kAudioUnitProperty_InPlaceProcessing)) {
        outDataSize = sizeof(UInt32);
        outWritable = true;
        return noErr;
    }
    return AUBase::GetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
}

OSStatus AUEffectBase::GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                   AudioUnitElement inElement, void* outData) {
    if (inScope == kAudioUnitScope_Global &&
        (inID == kAudioUnitProperty_BypassEffect || inID == kAudioUnitProperty_InPlaceProcessing)) {
        // The flag is widened to UInt32 so that the bytes written match the size GetPropertyInfo
        // reports.
        const UInt32 value = inID == kAudioUnitProperty_BypassEffect ? IsBypassEffect() : ProcessesInPlace();
        std::memcpy(outData, &value, sizeof value);
        return noErr;
    }
    return AUBase::GetProperty(inID, inScope, inElement, outData);
}

OSStatus AUEffectBase::SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                   AudioUnitElement inElement, const void* inData, UInt32 inDataSize) {
    if (inScope == kAudioUnitScope_Global &&
        (inID == kAudioUnitProperty_BypassEffect || inID == kAudioUnitProperty_InPlaceProcessing)) {
        // Checked before the copy so it never reads past the caller's data. A larger value is
        // accepted, but only its first four bytes count, and any non-zero number means on.
        if (inDataSize < sizeof(UInt32)) return kAudioUnitErr_InvalidPropertyValue;
        UInt32 value;
        std::memcpy(&value, inData, sizeof value);
        // Leaving bypass does not reset: the kernels carry on from where they stopped.
        if (inID == kAudioUnitProperty_BypassEffect)
            SetBypassEffect(value != 0);
        else
            SetProcessesInPlace(value != 0);
        return noErr;
    }
    return AUBase::SetProperty(inID, inScope, inElement, inData, inDataSize);
}

// Inline in Render's common cycle: one call level less on every render call.
inline void AUEffectBase::processKernels(const AudioBufferList& inBuffer, AudioBufferList& outBuffer,
                                         UInt32 inFramesToProcess, bool& ioSilence) {
    // A single buffer with several channels is interleaved: kernel i starts at sample i and steps
    // by the channel count. In stereo, kernel 1 handles samples 1, 3, 5 and so on.
    const UInt32 numKernels = UInt32(kernels_.size());
    if (inBuffer.mNumberBuffers == 1 && inBuffer.mBuffers[0].mNumberChannels > 1) {
        const UInt32 stride = inBuffer.mBuffers[0].mNumberChannels;
        const auto* source = static_cast<const Float32*>(inBuffer.mBuffers[0].mData);
        auto* destination = static_cast<Float32*>(outBuffer.mBuffers[0].mData);
        for (UInt32 i = 0; i < numKernels && i < stride; ++i)
            if (AUKernelBase* k = kernels_[i].get())
                k->Process(source + i, destination + i, inFramesToProcess, stride, ioSilence);
    } else {
        // One buffer per channel, with stride 1; a lone mono buffer also lands here. The smallest
        // of the three counts keeps every index valid.
        const UInt32 n = std::min({numKernels, inBuffer.mNumberBuffers, outBuffer.mNumberBuffers});
        for (UInt32 i = 0; i < n; ++i)
            if (AUKernelBase* k = kernels_[i].get())
                k->Process(static_cast<const Float32*>(inBuffer.mBuffers[i].mData),
                           static_cast<Float32*>(outBuffer.mBuffers[i].mData), inFramesToProcess, 1,
                           ioSilence);
    }
}

OSStatus AUEffectBase::Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                              UInt32 inNumberFrames, AudioBufferList& ioData) {
    AUInputElement& input = *input_;
    AUIOElement& output = *output_;
    // In place, the input is pulled straight into the output buffers.
    AudioBufferList& inList =
        ProcessesInPlace() ? input.prepareBufferFrom(ioData) : input.prepareBuffer(inNumberFrames);
    // The pull gets its own copy of the flags with the silence bit cleared, so a bit found set
    // afterwards describes the input and is not left over from the caller.
    AudioUnitRenderActionFlags pullFlags =
        ioActionFlags & ~AudioUnitRenderActionFlags(kAudioUnitRenderAction_OutputIsSilence);
    OSStatus result = input.pullInput(pullFlags, inTimeStamp, 0, inNumberFrames, inList);
    if (result != noErr) return result;
    // The callback may have pointed the list at buffers of its own; they must still cover the frames.
    if (!input.matchesLayout(inList, inNumberFrames)) return kAudio_ParamError;
    const bool inputSilent = (pullFlags & kAudioUnitRenderAction_OutputIsSilence) != 0;
    const bool bypassed = IsBypassEffect();

    if (bypassed) {
        // Only the audio moves; no kernel runs and the silence flag stays the input's.
        const std::size_t bytes = std::size_t(inNumberFrames) * output.channelsPerBuffer() * sizeof(Float32);
        // In-place rendering usually leaves both lists on the same memory, so nothing is copied.
        // memmove is used because buffers with different starts may still overlap.
        for (UInt32 i = 0; i < ioData.mNumberBuffers && i < inList.mNumberBuffers; ++i)
            if (ioData.mBuffers[i].mData != inList.mBuffers[i].mData)
                std::memmove(ioData.mBuffers[i].mData, inList.mBuffers[i].mData, bytes);
    }

    // Scheduled changes cut the cycle into slices, each processed as a call of its own, with the values
    // of the changes at its start already applied (parameters still change while bypassed).
    bool outputSilent = true;
    if (!hasScheduledEvents()) {
        // The common cycle: one slice, the whole call.
        bool silent = inputSilent;
        if (!bypassed) processKernels(inList, ioData, inNumberFrames, silent);
        if (silent)
            ioActionFlags |= kAudioUnitRenderAction_OutputIsSilence;
        else
            ioActionFlags &= ~AudioUnitRenderActionFlags(kAudioUnitRenderAction_OutputIsSilence);
        return noErr;
    }
    const UInt32* boundaries = nullptr;
    // Boundaries are ascending and lie strictly inside the cycle. For 512 frames with changes at
    // 128 and 300 there are two, giving three slices: 0 to 128, 128 to 300 and 300 to 512.
    const UInt32 numBoundaries = scheduledSliceBoundaries(inNumberFrames, boundaries);
    for (UInt32 slice = 0, start = 0; slice <= numBoundaries; ++slice) {
        const UInt32 end = slice < numBoundaries ? boundaries[slice] : inNumberFrames;
        // Must precede the processing, so that the slice's first frame already hears the new
        // values.
        applyScheduledEventsAt(start, inNumberFrames);
        // Each slice starts from the input's silence, not from what the previous slice reported.
        AudioUnitRenderActionFlags sliceFlags = inputSilent ? kAudioUnitRenderAction_OutputIsSilence : 0;
        if (!bypassed && numBoundaries == 0)
            ProcessBufferLists(sliceFlags, inList, ioData, inNumberFrames);
        else if (!bypassed)
            ProcessBufferLists(sliceFlags, input.sliceOf(inList, start, end - start),
                               output.sliceOf(ioData, start, end - start), end - start);
        // One sounding slice makes the whole cycle sounding. Under bypass the slice flag is
        // untouched, so the result equals the input's silence.
        outputSilent = outputSilent && (sliceFlags & kAudioUnitRenderAction_OutputIsSilence) != 0;
        start = end;
    }
    // Events at or past the end of the cycle take effect here, after the last slice, so they
    // change no frame of this cycle. In a 512-frame cycle an event at offset 600 is applied now.
    applyScheduledEventsAt(inNumberFrames, inNumberFrames);

    if (outputSilent)
        ioActionFlags |= kAudioUnitRenderAction_OutputIsSilence;
    else
        ioActionFlags &= ~AudioUnitRenderActionFlags(kAudioUnitRenderAction_OutputIsSilence);
    return noErr;
}

OSStatus AUEffectBase::ProcessDirect(AudioUnitRenderActionFlags& ioActionFlags, UInt32 inNumberFrames,
                                     const Float32* const* input, AudioBufferList& ioData) noexcept {
    // The order matters: rendersPlainly tests initialization first, and output_ is only
    // dereferenced once that holds. A refusal comes before ioData or the flags are touched, so the
    // caller can still take the full render path.
    if (!rendersPlainly() || IsBypassEffect() || inNumberFrames > GetMaxFramesPerSlice() ||
        !output_->matchesLayout(ioData, inNumberFrames))
        return kAudioUnitErr_CannotDoInCurrentContext;
    const std::size_t bytes = std::size_t(inNumberFrames) * output_->channelsPerBuffer() * sizeof(Float32);
    // input must hold one pointer for each buffer of ioData. A pointer equal to the output buffer
    // skips the copy; otherwise the two must not overlap, as memcpy requires.
    for (UInt32 i = 0; i < ioData.mNumberBuffers; ++i)
        if (ioData.mBuffers[i].mData != input[i]) std::memcpy(ioData.mBuffers[i].mData, input[i], bytes);
    // There is no pull to report silence, so the input counts as sounding.
    bool silent = false;
    // ioData is both source and destination, so the kernels work in place here whatever
    // ProcessesInPlace says.
    processKernels(ioData, ioData, inNumberFrames, silent);
    if (silent)
        ioActionFlags |= kAudioUnitRenderAction_OutputIsSilence;
    else
        ioActionFlags &= ~AudioUnitRenderActionFlags(kAudioUnitRenderAction_OutputIsSilence);
    return noErr;
}

OSStatus AUEffectBase::ProcessBufferLists(AudioUnitRenderActionFlags& ioActionFlags,
                                          const AudioBufferList& inBuffer, AudioBufferList& outBuffer,
                                          UInt32 inFramesToProcess) {
    // Translates the flag bit to the bool the kernels use, and back afterwards. Render comes
    // through here only for cycles with scheduled events; the common cycle and ProcessDirect call
    // processKernels themselves, so a change made here does not reach them.
    bool ioSilence = (ioActionFlags & kAudioUnitRenderAction_OutputIsSilence) != 0;
    processKernels(inBuffer, outBuffer, inFramesToProcess, ioSilence);
    if (ioSilence)
        ioActionFlags |= kAudioUnitRenderAction_OutputIsSilence;
    else
        ioActionFlags &= ~AudioUnitRenderActionFlags(kAudioUnitRenderAction_OutputIsSilence);
    return noErr;
}
