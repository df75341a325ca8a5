// SPDX-License-Identifier: MIT
// Scopes and elements: parameter storage, stream formats, render buffers and the input callback.
// Structure [main-thread]; the noexcept buffer and value helpers [render-thread].
#include "AUSDK/AUScopeElement.h"

#include "AUSDK/AUBase.h"
#include "AUSDK/CAXException.h"

#include <algorithm>
#include <cstring>

// Builds each scope's elements and keeps what they hold: parameter values in a map of atomics and,
// for input and output elements, a stream format with its sample memory. Values can thus change
// while other threads read them, as long as the map itself does not grow. allocateBuffers must
// come before prepareBuffer and sliceOf, which only fill in list records sized there and never
// allocate.
AudioStreamBasicDescription CanonicalStreamFormat(Float64 sampleRate, UInt32 channels, bool interleaved) {
    AudioStreamBasicDescription f;
    FillOutASBDForLPCM(f, sampleRate, channels, 32, 32, true, false, !interleaved);
    return f;
}

// ---- AUElement -------------------------------------------------------------------------------------------

void AUElement::copyParameterList(AudioUnitParameterID* outList) const {
    // The caller provides room for one ID per parameter; nothing here bounds the writes.
    for (const auto& entry : parameters_)
        *outList++ = entry.first;
}

AudioUnitParameterValue AUElement::GetParameter(AudioUnitParameterID paramID) const {
    AudioUnitParameterValue value = 0;
    if (!tryGetParameter(paramID, value))
        throw CAXException("AUElement::GetParameter", kAudioUnitErr_InvalidParameter);
    return value;
}

void AUElement::SetParameter(AudioUnitParameterID paramID, AudioUnitParameterValue value,
                             bool okWhenInitialized) {
    // Storing into an existing entry leaves the map's structure alone, so it is allowed whether or
    // not the unit is initialized.
    if (trySetExistingParameter(paramID, value)) return;
    // A new parameter changes the map, which the render thread may be reading once the unit is initialized.
    if (audioUnit_.IsInitialized() && !okWhenInitialized)
        throw CAXException("AUElement::SetParameter", kAudioUnitErr_InvalidParameter);
    // The atomic is constructed inside the map node, since atomics can be neither copied nor
    // moved.
    parameters_.try_emplace(paramID, value);
}

bool AUElement::tryGetParameter(AudioUnitParameterID paramID,
                                AudioUnitParameterValue& outValue) const noexcept {
    auto it = parameters_.find(paramID);
    if (it == parameters_.end()) return false;
    // Relaxed order is enough because the value stands alone: no other data is published through
    // it.
    outValue = it->second.load(std::memory_order_relaxed);
    return true;
}

bool AUElement::trySetExistingParameter(AudioUnitParameterID paramID,
                                        AudioUnitParameterValue value) noexcept {
    auto it = parameters_.find(paramID);
    if (it == parameters_.end()) return false;
    it->second.store(value, std::memory_order_relaxed);
    return true;
}

namespace {
// Shifting makes the byte order independent of the machine: 0x01020304 is appended as 01 02 03 04.
void appendBigEndian(std::vector<UInt8>& blob, UInt32 v) {
    blob.push_back(UInt8(v >> 24));
    blob.push_back(UInt8(v >> 16));
    blob.push_back(UInt8(v >> 8));
    blob.push_back(UInt8(v));
}
} // namespace

// Appends a 12-byte header and 8 bytes per parameter, so two parameters take 28 bytes. An element
// without parameters adds nothing, not even a header.
void AUElement::saveState(std::vector<UInt8>& blob, AudioUnitScope scope, AudioUnitElement element) const {
    if (parameters_.empty()) return;
    appendBigEndian(blob, scope);
    appendBigEndian(blob, element);
    appendBigEndian(blob, UInt32(parameters_.size()));
    for (const auto& [paramID, value] : parameters_) {
        Float32 f = value.load(std::memory_order_relaxed);
        UInt32 bits;
        // Copies the bit pattern rather than converting the number: 1.0 becomes 0x3F800000, where
        // a cast would give 1.
        std::memcpy(&bits, &f, sizeof bits);
        appendBigEndian(blob, paramID);
        appendBigEndian(blob, bits);
    }
}

// ---- AUIOElement -----------------------------------------------------------------------------------------

AUIOElement::AUIOElement(AUBase& audioUnit)
    : AUElement(audioUnit), format_(CanonicalStreamFormat(kAUDefaultSampleRate, kAUDefaultChannels)) {
    cacheLayout();
}

void AUIOElement::allocateBuffers(UInt32 maxFrames) {
    // Rounds up to whole 64-bit words, which also give the record the alignment its pointers need:
    // 40 bytes take 5 words, 41 would take 6.
    const std::size_t words = (AudioBufferListSize(numberOfBuffers()) + sizeof(UInt64) - 1) / sizeof(UInt64);
    // The total is the same for both layouts: 512 frames of 2 channels need 1024 samples,
    // interleaved or not. Without own memory, prepareBuffer hands out null data pointers.
    if (willAllocate_)
        samples_.assign(std::size_t(maxFrames) * format_.mChannelsPerFrame, 0.0f);
    else
        samples_ = {};
    list_.assign(words, 0);
    slice_.assign(words, 0);
    maxFrames_ = maxFrames;
}

void AUIOElement::deallocateBuffers() {
    samples_ = {};
    list_ = {};
    slice_ = {};
    maxFrames_ = 0;
}

// Rewrites the whole record on every call, so changes a previous user made to it do not last. The
// caller must keep frames within maxFrames_, as it is not checked here.
AudioBufferList& AUIOElement::prepareBuffer(UInt32 frames) noexcept {
    AudioBufferList* list = listRecord(list_);
    const UInt32 buffers = numberOfBuffers(), perBuffer = channelsPerBuffer();
    list->mNumberBuffers = buffers;
    for (UInt32 i = 0; i < buffers; ++i) {
        AudioBuffer& b = list->mBuffers[i];
        b.mNumberChannels = perBuffer;
        b.mDataByteSize = frames * perBuffer * UInt32(sizeof(Float32));
        // Buffers are spaced by the maximum, not by frames, so their addresses stay put between
        // calls. With a maximum of 512 and one channel each, buffer 1 starts at sample 512 even
        // for 100 frames.
        b.mData = samples_.empty() ? nullptr : samples_.data() + std::size_t(i) * maxFrames_ * perBuffer;
    }
    return *list;
}

// Describes part of another list without copying samples. The record is reused, so the next call
// overwrites the result of this one.
AudioBufferList& AUIOElement::sliceOf(const AudioBufferList& whole, UInt32 startFrame,
                                      UInt32 frames) noexcept {
    AudioBufferList* list = listRecord(slice_);
    // The slice record has room only for this element's own buffer count, so extra buffers in the
    // source are left out.
    const UInt32 buffers = std::min(whole.mNumberBuffers, numberOfBuffers());
    list->mNumberBuffers = buffers;
    for (UInt32 i = 0; i < buffers; ++i) {
        const AudioBuffer& w = whole.mBuffers[i];
        const UInt32 channels = w.mNumberChannels ? w.mNumberChannels : 1;
        AudioBuffer& b = list->mBuffers[i];
        b.mNumberChannels = w.mNumberChannels;
        b.mDataByteSize = frames * channels * UInt32(sizeof(Float32));
        // Frames become samples through the channel count: start frame 128 in an interleaved
        // stereo buffer is 256 samples in.
        b.mData = static_cast<Float32*>(w.mData) + std::size_t(startFrame) * channels;
    }
    return *list;
}

// ---- AUInputElement --------------------------------------------------------------------------------------

void AUInputElement::setInputCallback(AURenderCallback proc, void* refCon) noexcept {
    // Clearing the procedure first keeps the old one from being picked up while the context
    // changes. The final release store means that a thread loading the new procedure with acquire
    // order also sees its context.
    inputProc_.store(nullptr, std::memory_order_release);
    inputRefCon_.store(refCon, std::memory_order_relaxed);
    inputProc_.store(proc, std::memory_order_release);
}

// ---- AUScope ---------------------------------------------------------------------------------------------

void AUScope::initialize(AUBase& audioUnit, AudioUnitScope scope, UInt32 numElements) {
    scope_ = scope;
    // Existing elements are destroyed here, so pointers to them obtained earlier become invalid.
    elements_.clear();
    elements_.reserve(numElements);
    for (UInt32 i = 0; i < numElements; ++i) {
        // The kind built here is what makes the unchecked cast in GetIOElement valid.
        if (scope == kAudioUnitScope_Input)
            elements_.push_back(std::make_unique<AUInputElement>(audioUnit));
        else if (scope == kAudioUnitScope_Output)
            elements_.push_back(std::make_unique<AUIOElement>(audioUnit));
        else
            elements_.push_back(std::make_unique<AUElement>(audioUnit));
    }
}

AUElement& AUScope::SafeGetElement(AudioUnitElement element) const {
    AUElement* e = GetElement(element);
    if (!e) throw CAXException("AUScope::SafeGetElement", kAudioUnitErr_InvalidElement);
    return *e;
}

AUIOElement& AUScope::GetIOElement(AudioUnitElement element) const {
    // Elements of other scopes are plain AUElement objects, so the scope has to be ruled out
    // before the cast.
    if (scope_ != kAudioUnitScope_Input && scope_ != kAudioUnitScope_Output)
        throw CAXException("AUScope::GetIOElement", kAudioUnitErr_InvalidScope);
    return static_cast<AUIOElement&>(SafeGetElement(element));
}

// Gives 0 for a scope without elements.
UInt32 AUScope::maxParameterCount() const {
    UInt32 most = 0;
    for (const auto& e : elements_)
        most = std::max(most, e->numberOfParameters());
    return most;
}
