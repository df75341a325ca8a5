// SPDX-License-Identifier: MIT
// ListenUnitRenderer: formats and life of the unit on the main thread, its render call on the audio thread.
#include "host/listen/ListenUnitRenderer.h"

#include "host/AudioBuffers.h"

// Neither the sample time nor the first failure is reset here; only the frame count starts again.
void ListenUnitRenderer::prepare(double sampleRate, UInt32 maxFrames) {
    initialized_ = false;
    engine_.prepareToRender(
        RenderPreparation{floatFormat(sampleRate, 1), maxFrames, AURenderCallbackStruct{supplyInput, this}});
    initialized_ = true;
    maxFrames_ = maxFrames;
    // Cleared before the new rate is stored: seconds() loads the rate first, so a reader that sees
    // the new rate cannot pair it with the old count.
    frames_.store(0, std::memory_order_release);
    sampleRate_.store(sampleRate, std::memory_order_release);
}

// At 48000 Hz, 100 calls of 480 frames give 1.0; before the first prepare() the rate is 0 and so
// is the answer.
double ListenUnitRenderer::seconds() const {
    const double rate = sampleRate_.load(std::memory_order_acquire);
    return rate > 0 ? double(frames_.load(std::memory_order_acquire)) / rate : 0.0;
}

void ListenUnitRenderer::render(Float32* mono, UInt32 frames) {
    if (frames > maxFrames_) return; // the capture cuts its calls to the size it was prepared for
    list_.mNumberBuffers = 1;
    list_.mBuffers[0].mNumberChannels = 1;
    list_.mBuffers[0].mDataByteSize = frames * sizeof(Float32);
    list_.mBuffers[0].mData = mono;
    // Input and output are the same memory. This must be set before AudioUnitRender, which calls
    // supplyInput() from within.
    input_ = mono;
    inputFrames_ = frames;
    AudioUnitRenderActionFlags flags = 0;
    const OSStatus status = AudioUnitRender(engine_.unit(), &flags, &time_, 0, frames, &list_);
    if (status != noErr) {
        OSStatus none = noErr;
        // Succeeds only while noErr is stored, so later failures do not replace the first.
        failure_.compare_exchange_strong(none, status, std::memory_order_acq_rel);
    }
    input_ = nullptr;
    // Time and count advance after a failed call too, so they keep pace with the capture.
    time_.mSampleTime += frames;
    frames_.fetch_add(frames, std::memory_order_acq_rel);
}

OSStatus ListenUnitRenderer::supplyInput(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                                         UInt32, UInt32 frames, AudioBufferList* ioData) {
    auto& self = *static_cast<ListenUnitRenderer*>(refCon);
    return supplyChannels(self.input_ ? &self.input_ : nullptr, 1, self.inputFrames_, frames, ioData);
}
