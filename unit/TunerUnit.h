// SPDX-License-Identifier: MIT
// TunerUnit, the tuner's effect unit: passes audio through, captures mono analysis blocks for the editor
// view, stores the four display parameters and names its view and icon. Kernels run on the render thread;
// everything else on host threads.
#pragma once

#include "AUSDK/AUEffectBase.h"
#include "unit/TunerRenderCheck.h"
#include "unit/TunerUnitProperties.h"

#include <atomic>
#include <memory>
#include <vector>

class TunerUnit : public AUEffectBase {
  public:
    // The kernel of one channel: copies the channel through and adds it into the unit's shared mono mix;
    // the kernel of the last channel turns the mix into mono samples of the block under assembly.
    class TunerKernel : public AUKernelBase {
      public:
        explicit TunerKernel(AUEffectBase* inAudioUnit) : AUKernelBase(inAudioUnit) {}
        ~TunerKernel() override = default;

        // [main-thread] Only the last channel's kernel acts: new block length from the sample rate, partial
        // block and mix dropped.
        void Reset() override;
        // [render-thread] Allocates nothing: the mix is taken from the reserve made at initialization. A
        // call longer than the reserve (more frames than the host's maximum per slice) passes its audio
        // through and is left out of the capture, as if it had not been made.
        void Process(const Float32* inSourceP, Float32* inDestP, UInt32 inFramesToProcess,
                     UInt32 inNumChannels, bool& ioSilence) override;

      private:
        TunerUnit& unit() const { return *static_cast<TunerUnit*>(mAudioUnit); }
        // The one-channel call that needs no mix, straight into the block.
        void processMono(const Float32* inSourceP, Float32* inDestP, UInt32 frames);
        // Calls flush(i, into, run) over the call's frames in runs that end at the call's end or the block's,
        // into the block under assembly, and delivers each block that fills.
        template <class Flush> void fillBlocks(UInt32 frames, const Flush& flush);
        // Hands a full block to the registered callback, if both halves of the registration are set.
        void deliverBlock(const Float32* block, UInt32 blockFrames);
    };

    explicit TunerUnit(AudioComponentInstance inComponentInstance);
    ~TunerUnit() override;

    UInt32 Version() override { return kTunerUnitVersion; }
    // [main-thread] The base's initialization, with the mix reserve for the maximum frames per slice. A
    // reserve that cannot be had answers kAudio_MemFullError, as the base does for its own buffers, and
    // leaves the unit uninitialized with its capture state as it was.
    OSStatus Initialize() override;
    // [main-thread] Deletes the kernels (the capture state and the mix reserve stay for the next
    // initialization).
    void Cleanup() override;
    OSStatus GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                             UInt32& outDataSize, bool& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                         void* outData) override;
    OSStatus SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                         const void* inData, UInt32 inDataSize) override;
    OSStatus GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                              AudioUnitParameterInfo& outParameterInfo) override;
    OSStatus GetParameterValueStrings(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                      CFArrayRef* outStrings) override;
    CFURLRef CopyIconLocation() override;
    bool SupportsTail() override { return true; }
    AUKernelBase* NewKernel() override { return new TunerKernel(this); }

    // The block length in frames for a sample rate: rate × 3/55 in double precision, truncated. 0, which
    // turns capture off, for rates below 55/3 Hz and for rates whose block would not fit in 32 bits.
    static UInt32 blockFramesForSampleRate(Float64 sampleRate);

    // [render-thread] What a reset does to the capture, for a host that restarts the analysis from its audio
    // thread at a frame of its next processing call (the LV2 plug-in, where the host's transport starts): the
    // block under assembly is dropped and the block boundary falls framesBefore frames into that call, so the
    // first block to end after them holds only what follows them. Blocks that end within them hold what came
    // before and are the caller's to ignore. The processing calls keep their lengths and the buffers stay
    // (the mix is written afresh by each call's first channel), so nothing is freed or allocated here or
    // after.
    void restartCapture(UInt32 framesBefore) {
        mRenderCheck.checkNotRendering("TunerUnit::restartCapture called during a processing call");
        mBlockWritePos = mBlockFrames ? (mBlockFrames - framesBefore % mBlockFrames) % mBlockFrames : 0;
        mMixedChannels = 0;
    }

    // A look at the capture state, for tests and diagnostics. [main-thread], while not rendering.
    UInt32 blockFrames() const { return mBlockFrames; }
    UInt32 blockWritePos() const { return mBlockWritePos; }
    bool hasMixBuffer() const { return mMixBuffer != nullptr; }
    UInt32 mixFrames() const { return mMixFrames; }
    // The frames the mix may take without allocating: the maximum frames per slice of the last
    // initialization (0 before the first).
    UInt32 mixReserveFrames() const { return mMixReserveFrames; }
    UInt32 mixedChannels() const { return mMixedChannels; }
    // False when there is no room for the block (length 0, or its allocation failed): nothing is delivered.
    bool captureEnabled() const { return !mBlockBuffer.empty(); }

  private:
    // Gives the block buffer room for mBlockFrames samples; on failure leaves it empty (capture off).
    void resizeBlockBuffer() noexcept;

    // Capture state. The mix and the block are touched only by the kernels, one after another on the render
    // thread, and by reset; the two registration fields are written by property sets on any thread.
    // The mix buffer is the first mMixFrames floats of the reserve, or null when absent (after a reset, or
    // after a call too long for the reserve); it is written afresh by each call's first channel. Taking it
    // from the reserve instead of the heap is what keeps a change of frame count off the allocator.
    Float32* mMixBuffer = nullptr;
    UInt32 mMixFrames = 0;
    std::unique_ptr<Float32[]> mMixReserve; // mMixReserveFrames floats; kept through uninitialization
    UInt32 mMixReserveFrames = 0;
    std::vector<Float32> mBlockBuffer; // mBlockFrames samples, or empty when capture is off
    UInt32 mBlockWritePos = 0;
    UInt32 mBlockFrames = 0;
    UInt32 mMixedChannels = 0;
    // Single pointer-sized stores and loads, no lock: the view sets and clears the callback first and the
    // context second, and the render thread reads the callback first, calling only when both are set.
    // Release stores, acquire loads: plain moves on x86-64.
    std::atomic<TunerBlockCallback> mBlockCallback{nullptr};
    std::atomic<void*> mBlockCallbackContext{nullptr};
    // The thread tags above, checked in builds with assertions.
    TunerRenderCheck mRenderCheck;
};
