// SPDX-License-Identifier: MIT
// LiveUnitRenderer: the unit's formats and life on the non-real-time threads, its render call on JACK's
// process thread. The gate of the live session keeps the two apart.
#include "host/live/LiveUnitRenderer.h"

#include "host/AudioBuffers.h"

#include <cstring>

void LiveUnitRenderer::configure(double sampleRate, uint32_t maxFrames, uint32_t channels) {
    initialized_ = false;
    engine_.prepareToRender(RenderPreparation{floatFormat(sampleRate, channels), maxFrames,
                                              AURenderCallbackStruct{supplyInput, this}});
    initialized_ = true;
    sampleRate_.store(sampleRate, std::memory_order_release);
}

bool LiveUnitRenderer::prepare(double sampleRate, uint32_t maxFrames, uint32_t channels, std::string* error) {
    try {
        if (channels != channels_) {
            listStorage_ = std::make_unique<std::byte[]>(AudioBufferListSize(channels));
            list_ = reinterpret_cast<AudioBufferList*>(listStorage_.get());
            list_->mNumberBuffers = channels;
            channels_ = channels;
        }
        maxFrames_ = maxFrames;
        configure(sampleRate, maxFrames, channels);
        return true;
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
}

bool LiveUnitRenderer::sampleRateChanged(double sampleRate, std::string* error) {
    try {
        configure(sampleRate, maxFrames_, channels_);
        return true;
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
}

double LiveUnitRenderer::seconds() const {
    const double rate = sampleRate_.load(std::memory_order_acquire);
    return rate > 0 ? double(frames_.load(std::memory_order_acquire)) / rate : 0.0;
}

void LiveUnitRenderer::render(float* const* buffers, uint32_t frames) {
    for (uint32_t c = 0; c < channels_; ++c) {
        AudioBuffer& b = list_->mBuffers[c];
        b.mNumberChannels = 1;
        b.mDataByteSize = frames * sizeof(Float32);
        b.mData = buffers[c];
    }
    input_ = buffers;
    inputFrames_ = frames;
    AudioUnitRenderActionFlags flags = 0;
    const OSStatus status = AudioUnitRender(engine_.unit(), &flags, &time_, 0, frames, list_);
    if (status != noErr) {
        // Reported once, by the main thread; the outputs keep the input the session copied there.
        OSStatus none = noErr;
        failure_.compare_exchange_strong(none, status, std::memory_order_acq_rel);
    } else {
        // A unit may answer with buffers of its own instead of rendering into the ones it was given.
        for (uint32_t c = 0; c < channels_; ++c)
            if (list_->mBuffers[c].mData != buffers[c] && list_->mBuffers[c].mData != nullptr)
                std::memcpy(buffers[c], list_->mBuffers[c].mData, frames * sizeof(Float32));
    }
    input_ = nullptr;
    time_.mSampleTime += frames;
    frames_.fetch_add(frames, std::memory_order_acq_rel);
}

OSStatus LiveUnitRenderer::supplyInput(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                                       UInt32, UInt32 frames, AudioBufferList* ioData) {
    auto& self = *static_cast<LiveUnitRenderer*>(refCon);
    return supplyChannels(self.input_, self.channels_, self.inputFrames_, frames, ioData);
}
