// SPDX-License-Identifier: MIT
// Scopes and elements of a unit: parameter storage per element, stream formats and render buffers per input
// and output element. Structure changes on the main thread while uninitialized; values and buffers are
// used from the render thread while initialized.
#pragma once

#include "AudioUnit/AudioUnitProperties.h"

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <vector>

class AUBase;

constexpr Float64 kAUDefaultSampleRate = 44100.0;
constexpr UInt32 kAUDefaultChannels = 2;

// The only sample format the base classes accept: 32-bit native-endian float linear PCM, packed, one buffer
// per channel unless interleaved.
AudioStreamBasicDescription CanonicalStreamFormat(Float64 sampleRate, UInt32 channels,
                                                  bool interleaved = false);

// One element (bus) of a scope: its parameters, in ascending id order. Values are atomics so that the render
// thread (scheduled parameters) and host threads may touch them at once; the map itself changes only while
// the unit is not initialized.
class AUElement {
  public:
    explicit AUElement(AUBase& audioUnit) : audioUnit_(audioUnit) {}
    virtual ~AUElement() = default;
    AUElement(const AUElement&) = delete;
    AUElement& operator=(const AUElement&) = delete;

    AUBase& audioUnit() const { return audioUnit_; }

    UInt32 numberOfParameters() const { return UInt32(parameters_.size()); }
    bool hasParameter(AudioUnitParameterID paramID) const { return parameters_.count(paramID) != 0; }
    // Writes numberOfParameters() ids, ascending.
    void copyParameterList(AudioUnitParameterID* outList) const;

    // Throws kAudioUnitErr_InvalidParameter for an id the element does not have.
    AudioUnitParameterValue GetParameter(AudioUnitParameterID paramID) const;
    // Stores the value unchanged, creating the parameter when the element does not have it yet. Creating is
    // refused with kAudioUnitErr_InvalidParameter while the unit is initialized, unless okWhenInitialized.
    void SetParameter(AudioUnitParameterID paramID, AudioUnitParameterValue value,
                      bool okWhenInitialized = false);

    // [render-thread] safe forms: no allocation, no exception; false for an id the element does not have.
    bool tryGetParameter(AudioUnitParameterID paramID, AudioUnitParameterValue& outValue) const noexcept;
    bool trySetExistingParameter(AudioUnitParameterID paramID, AudioUnitParameterValue value) noexcept;

    // Appends the element's record of the class-info "data" blob (big-endian scope, element, count, then
    // id and value bits per parameter); nothing for an element without parameters.
    void saveState(std::vector<UInt8>& blob, AudioUnitScope scope, AudioUnitElement element) const;

  private:
    AUBase& audioUnit_;
    std::map<AudioUnitParameterID, std::atomic<AudioUnitParameterValue>> parameters_;
};

// An input or output element: adds the stream format and the buffers the unit renders into when the host
// gives none (or, for inputs, the buffers the input is pulled into).
class AUIOElement : public AUElement {
  public:
    explicit AUIOElement(AUBase& audioUnit);

    const AudioStreamBasicDescription& GetStreamFormat() const { return format_; }
    void SetStreamFormat(const AudioStreamBasicDescription& format) {
        format_ = format;
        cacheLayout();
    }
    Float64 sampleRate() const { return format_.mSampleRate; }
    UInt32 numberOfChannels() const { return format_.mChannelsPerFrame; }
    bool isInterleaved() const {
        return format_.mChannelsPerFrame > 1 &&
               (format_.mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0;
    }
    // Buffers of an AudioBufferList in this format: one for interleaved audio, else one per channel. Kept
    // from the last format set, since the render path asks for them several times a call.
    UInt32 numberOfBuffers() const { return numberOfBuffers_; }
    UInt32 channelsPerBuffer() const { return channelsPerBuffer_; }

    // [main-thread] Room for maxFrames frames in every buffer (unless the host said it always gives its own),
    // and the buffer-list records the render path fills; the render path itself never allocates.
    void allocateBuffers(UInt32 maxFrames);
    void deallocateBuffers();
    bool hasBuffers() const { return maxFrames_ != 0; }
    // kAudioUnitProperty_ShouldAllocateBuffer: whether the element keeps buffers of its own. A host that
    // always gives the buffers says no, before the unit is initialised, and the unit holds none of its
    // audio; a list without data then finds none here, and the render call fails as with a list too small.
    bool willAllocateBuffer() const { return willAllocate_; }
    void setWillAllocateBuffer(bool allocate) { willAllocate_ = allocate; }

    // [render-thread] The element's buffer list pointing at its own buffers, sized for frames (<= maxFrames).
    AudioBufferList& prepareBuffer(UInt32 frames) noexcept;
    // [render-thread] The element's buffer list pointing at the buffers of another list (same layout).
    AudioBufferList& prepareBufferFrom(const AudioBufferList& source) noexcept {
        AudioBufferList* list = listRecord(list_);
        const UInt32 buffers =
            source.mNumberBuffers < numberOfBuffers() ? source.mNumberBuffers : numberOfBuffers();
        list->mNumberBuffers = buffers;
        // Field by field: a whole-record copy in a loop becomes a library memcpy call, dearer than the
        // one or two buffers of every call.
        for (UInt32 i = 0; i < buffers; ++i) {
            AudioBuffer& b = list->mBuffers[i];
            const AudioBuffer& from = source.mBuffers[i];
            b.mNumberChannels = from.mNumberChannels;
            b.mDataByteSize = from.mDataByteSize;
            b.mData = from.mData;
        }
        return *list;
    }
    // [render-thread] A second list record showing frames frames of whole from startFrame on.
    AudioBufferList& sliceOf(const AudioBufferList& whole, UInt32 startFrame, UInt32 frames) noexcept;

    // [render-thread] Points every buffer of list that has no data at the element's own buffer, then
    // answers matchesLayout's question, in one pass: every render call's output list goes through it.
    // Inline, as matchesLayout.
    bool fillAndMatchLayout(AudioBufferList& list, UInt32 frames) noexcept {
        const UInt32 perBuffer = channelsPerBuffer();
        const UInt64 bytes = UInt64(frames) * perBuffer * sizeof(Float32);
        bool matches = list.mNumberBuffers == numberOfBuffers();
        for (UInt32 i = 0; i < list.mNumberBuffers && i < numberOfBuffers(); ++i) {
            AudioBuffer& b = list.mBuffers[i];
            if (!b.mData && !samples_.empty()) {
                b.mData = samples_.data() + std::size_t(i) * maxFrames_ * perBuffer;
                b.mDataByteSize = frames * perBuffer * UInt32(sizeof(Float32));
            }
            matches = matches && b.mData && b.mDataByteSize >= bytes;
        }
        return matches;
    }

    // True when list has this format's buffer count and every buffer holds data for frames frames.
    bool matchesLayout(const AudioBufferList& list, UInt32 frames) const noexcept {
        if (list.mNumberBuffers != numberOfBuffers()) return false;
        const UInt64 bytes = UInt64(frames) * channelsPerBuffer() * sizeof(Float32);
        for (UInt32 i = 0; i < list.mNumberBuffers; ++i) {
            const AudioBuffer& b = list.mBuffers[i];
            if (!b.mData || b.mDataByteSize < bytes) return false;
        }
        return true;
    }

  private:
    AudioBufferList* listRecord(std::vector<UInt64>& storage) noexcept {
        return reinterpret_cast<AudioBufferList*>(storage.data());
    }
    void cacheLayout() {
        numberOfBuffers_ = isInterleaved() ? 1 : format_.mChannelsPerFrame;
        channelsPerBuffer_ = isInterleaved() ? format_.mChannelsPerFrame : 1;
    }

    AudioStreamBasicDescription format_;
    UInt32 numberOfBuffers_ = 0, channelsPerBuffer_ = 0;
    UInt32 maxFrames_ = 0;
    bool willAllocate_ = true;
    std::vector<Float32> samples_;
    // Buffer-list records, as 8-byte-aligned storage of the variable-length layout.
    std::vector<UInt64> list_, slice_;
};

// An input element: also where its audio comes from, a render callback set through
// kAudioUnitProperty_SetRenderCallback.
class AUInputElement : public AUIOElement {
  public:
    using AUIOElement::AUIOElement;

    // [any-thread] A null procedure removes the callback.
    void setInputCallback(AURenderCallback proc, void* refCon) noexcept;
    bool hasInputCallback() const noexcept { return inputProc_.load(std::memory_order_acquire) != nullptr; }
    // [render-thread] Asks the callback for frames frames into list; kAudioUnitErr_NoConnection without one.
    OSStatus pullInput(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& timeStamp,
                       AudioUnitElement element, UInt32 frames, AudioBufferList& list) noexcept {
        AURenderCallback proc = inputProc_.load(std::memory_order_acquire);
        if (!proc) return kAudioUnitErr_NoConnection;
        void* refCon = inputRefCon_.load(std::memory_order_relaxed);
        return proc(refCon, &ioActionFlags, &timeStamp, element, frames, &list);
    }

  private:
    // The context is stored before the procedure and read after it, so a reader that sees a procedure sees
    // the context set with it.
    std::atomic<AURenderCallback> inputProc_{nullptr};
    std::atomic<void*> inputRefCon_{nullptr};
};

// One scope: its elements, numbered from 0.
class AUScope {
  public:
    // Creates numElements elements of the kind the scope holds.
    void initialize(AUBase& audioUnit, AudioUnitScope scope, UInt32 numElements);

    AudioUnitScope scope() const { return scope_; }
    UInt32 numberOfElements() const { return UInt32(elements_.size()); }
    // Null beyond the element count.
    AUElement* GetElement(AudioUnitElement element) const noexcept {
        return element < elements_.size() ? elements_[element].get() : nullptr;
    }
    // Throws kAudioUnitErr_InvalidElement beyond the element count.
    AUElement& SafeGetElement(AudioUnitElement element) const;
    // Throws kAudioUnitErr_InvalidScope in a scope without streams, kAudioUnitErr_InvalidElement beyond the
    // count.
    AUIOElement& GetIOElement(AudioUnitElement element) const;
    // The largest parameter count among the elements (what kAudioUnitProperty_ParameterList reports).
    UInt32 maxParameterCount() const;

  private:
    AudioUnitScope scope_ = kAudioUnitScope_Global;
    std::vector<std::unique_ptr<AUElement>> elements_;
};
