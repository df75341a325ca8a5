// SPDX-License-Identifier: MIT
// The host's unit as `listen` renders it: one channel at the input device's rate, in place on the capture's
// buffer. prepare() [main-thread] while no capture runs; render() on the capture's audio thread.
#pragma once

#include "host/HostEngine.h"
#include "host/listen/CaptureRenderer.h"

#include <atomic>
#include <cstdint>

class ListenUnitRenderer : public CaptureRenderer {
  public:
    explicit ListenUnitRenderer(HostEngine& engine) : engine_(engine) {
        time_.mFlags = kAudioTimeStampSampleTimeValid;
    }

    // Sets both stream formats (the rate, one channel, 32-bit float), the largest slice and the input
    // callback, then initializes and resets the unit; throws HostError naming the failed call.
    void prepare(double sampleRate, UInt32 maxFrames);
    // [audio-thread] AudioUnitRender on the samples themselves. No allocation, lock or wait.
    void render(Float32* mono, UInt32 frames) override;

    // [any-thread] The frames rendered since the last prepare() over its rate: the media time.
    double seconds() const;
    // [any-thread] The status of the first render call the unit failed, noErr while none has.
    OSStatus renderFailure() const { return failure_.load(std::memory_order_acquire); }

  private:
    static OSStatus supplyInput(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                                UInt32 frames, AudioBufferList* ioData);

    HostEngine& engine_;
    bool initialized_ = false;
    UInt32 maxFrames_ = 0;
    AudioBufferList list_{};   // one buffer: the capture's own
    Float32* input_ = nullptr; // the samples of the call in progress, for supplyInput [audio-thread]
    UInt32 inputFrames_ = 0;
    AudioTimeStamp time_{}; // runs on across re-preparations [audio-thread]
    std::atomic<double> sampleRate_{0.0};
    std::atomic<std::uint64_t> frames_{0};
    std::atomic<OSStatus> failure_{noErr};
};
