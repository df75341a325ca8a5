// SPDX-License-Identifier: MIT
// UnitDriver: the unit's preparation on the non-real-time threads, its render calls and block deliveries on
// the render thread. The front ends keep the two apart (none renders while it prepares).
#include "driver/UnitDriver.h"

#include <cstring>

UnitDriver::~UnitDriver() {
    // A unit that outlives its driver must not call into it.
    if (registered_) {
        try {
            unit_.setBlockCallback(nullptr, nullptr);
        } catch (...) {
        }
    }
}

void UnitDriver::prepare(double sampleRate, UInt32 channels, UInt32 maxFrames) {
    if (channels != channels_ || list_ == nullptr) {
        listStorage_ = std::make_unique<std::byte[]>(offsetof(AudioBufferList, mBuffers) +
                                                     channels * sizeof(AudioBuffer));
        list_ = reinterpret_cast<AudioBufferList*>(listStorage_.get());
        list_->mNumberBuffers = channels;
        channels_ = channels;
    }
    maxFrames_ = maxFrames;
    AudioStreamBasicDescription format;
    FillOutASBDForLPCM(format, sampleRate, channels, 32, 32, true, false, true);
    unit_.prepareStream(format, maxFrames, AURenderCallbackStruct{&UnitDriver::supplyInput, this});
    // The reset dropped the block under assembly: the next one starts here.
    blockEnd_ = std::int64_t(frames_.load(std::memory_order_relaxed));
    sampleRate_.store(sampleRate, std::memory_order_release);
}

void UnitDriver::restartClock() {
    frames_.store(0, std::memory_order_release);
    blockEnd_ = 0;
}

void UnitDriver::setSink(BlockSink* sink) {
    sink_ = sink;
    if (sink) {
        unit_.setBlockCallback(&UnitDriver::deliver, this);
        registered_ = true;
    } else if (registered_) {
        unit_.setBlockCallback(nullptr, nullptr);
        registered_ = false;
    }
}

OSStatus UnitDriver::render(const Float32* const* input, Float32* const* output, UInt32 frames) noexcept {
    OSStatus status = kAudioUnitErr_TooManyFramesToProcess;
    const std::uint64_t start = frames_.load(std::memory_order_relaxed);
    if (list_ != nullptr && frames <= maxFrames_) {
        for (UInt32 c = 0; c < channels_; ++c)
            list_->mBuffers[c] = AudioBuffer{1, frames * UInt32(sizeof(Float32)), output[c]};
        AudioUnitRenderActionFlags flags = 0;
        // The unit takes the common call straight from the input where it can; else through its callback.
        status = unit_.directCall(flags, frames, input, *list_);
        if (status == kAudioUnitErr_CannotDoInCurrentContext) {
            input_ = input;
            callFrames_ = frames;
            time_.mSampleTime = Float64(start);
            flags = 0;
            status = unit_.renderCall(flags, time_, frames, *list_);
            input_ = nullptr;
        }
        if (status == noErr) {
            // A unit may answer with buffers of its own instead of rendering into the ones it was given.
            for (UInt32 c = 0; c < channels_; ++c)
                if (list_->mBuffers[c].mData != output[c] && list_->mBuffers[c].mData != nullptr)
                    std::memcpy(output[c], list_->mBuffers[c].mData, frames * sizeof(Float32));
        }
    }
    if (status != noErr) {
        OSStatus none = noErr;
        failure_.compare_exchange_strong(none, status, std::memory_order_acq_rel);
    }
    frames_.store(start + frames, std::memory_order_release);
    return status;
}

OSStatus UnitDriver::supplyInput(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                                 UInt32 frames, AudioBufferList* ioData) {
    // A buffer the unit gives gets a copy of the input; one it leaves null is lent the input itself.
    const auto& d = *static_cast<UnitDriver*>(refCon);
    if (d.input_ == nullptr || ioData == nullptr || ioData->mNumberBuffers != d.channels_ ||
        frames > d.callFrames_)
        return kAudio_ParamError;
    for (UInt32 c = 0; c < d.channels_; ++c) {
        AudioBuffer& b = ioData->mBuffers[c];
        if (b.mData == nullptr)
            b.mData = const_cast<Float32*>(d.input_[c]);
        else if (b.mData != d.input_[c])
            std::memcpy(b.mData, d.input_[c], frames * sizeof(Float32));
        b.mDataByteSize = frames * UInt32(sizeof(Float32));
    }
    return noErr;
}

void UnitDriver::deliver(void* context, const Float32* samples, UInt32 frames) {
    auto& d = *static_cast<UnitDriver*>(context);
    d.blockEnd_ += frames;
    if (BlockSink* sink = d.sink_) sink->takeBlock(samples, frames, d.blockEnd_, d.sampleRate());
}
