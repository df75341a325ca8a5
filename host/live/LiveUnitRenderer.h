// SPDX-License-Identifier: MIT
// The host's unit as a live session renders it: in place on the JACK port buffers. prepare() and
// sampleRateChanged() run on the main thread or JACK's notification thread, render() on its process thread.
#pragma once

#include "host/HostEngine.h"
#include "host/live/LiveRenderer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class LiveUnitRenderer : public LiveRenderer {
  public:
    // The engine's unit is uninitialized; the first prepare() initializes it.
    explicit LiveUnitRenderer(HostEngine& engine) : engine_(engine) {
        time_.mFlags = kAudioTimeStampSampleTimeValid;
    }

    // Sets both stream formats (the rate, the channels, 32-bit float non-interleaved), the largest slice and
    // the input callback, then initializes and resets the unit.
    bool prepare(double sampleRate, uint32_t maxFrames, uint32_t channels, std::string* error) override;
    // AudioUnitRender on the buffers themselves; the input callback hands the unit the same buffers, so the
    // samples are copied only where the unit asks for them somewhere else. No allocation, lock or wait.
    void render(float* const* inPlaceBuffers, uint32_t frames) override;
    // Uninitializes, sets the formats at the new rate, initializes and resets.
    bool sampleRateChanged(double sampleRate, std::string* error) override;

    // [any thread] The frames rendered so far over the current rate: the media time for the display.
    double seconds() const;
    // [any thread] The status of the first render call the unit failed, noErr while none has.
    OSStatus renderFailure() const { return failure_.load(std::memory_order_acquire); }

  private:
    static OSStatus supplyInput(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                                UInt32 frames, AudioBufferList* ioData);
    void configure(double sampleRate, uint32_t maxFrames, uint32_t channels); // throws HostError

    HostEngine& engine_;
    uint32_t channels_ = 0, maxFrames_ = 0;
    bool initialized_ = false;
    std::unique_ptr<std::byte[]> listStorage_; // the AudioBufferList over the port buffers
    AudioBufferList* list_ = nullptr;
    // The buffers of the call in progress, for supplyInput [render-thread].
    float* const* input_ = nullptr;
    UInt32 inputFrames_ = 0;
    AudioTimeStamp time_{}; // the sample time runs on across re-preparations [render-thread]
    std::atomic<double> sampleRate_{0.0};
    std::atomic<uint64_t> frames_{0};
    std::atomic<OSStatus> failure_{noErr};
};
