// SPDX-License-Identifier: MIT
// The one driver of the tuner unit for every front end (the LV2 plug-in, analyze, tune, live, listen, the LV2
// editor): it prepares the unit for a rate, a channel count and the longest call, keeps the buffer list, the
// sample time and the media clock, renders one call and hands each finished block to a BlockSink.
// prepare(), restartClock() and setSink() on non-real-time threads; render() on the render thread.
#pragma once

#include "driver/BlockSink.h"
#include "driver/DrivenUnit.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class UnitDriver {
  public:
    explicit UnitDriver(DrivenUnit& unit) : unit_(unit) { time_.mFlags = kAudioTimeStampSampleTimeValid; }
    ~UnitDriver();
    UnitDriver(const UnitDriver&) = delete;
    UnitDriver& operator=(const UnitDriver&) = delete;

    // [non-real-time] Never while render() runs. Both stream formats at this rate and channel count (32-bit
    // float, one buffer per channel), calls of at most maxFrames, the input from render()'s buffers; then the
    // unit is initialized and reset, which drops its partial block. The sample time runs on (restartClock()
    // sets it back). Throws what the unit's preparation throws.
    void prepare(double sampleRate, UInt32 channels, UInt32 maxFrames);
    // [non-real-time, or the render thread between calls] The sample time, the media clock and the block
    // ends start again at 0.
    void restartClock();
    // [render-thread, between calls] The frame the last block ended at, for a unit whose block boundary the
    // front end moved (the LV2 plug-in restarting the analysis at a frame of its next call).
    void setBlockEnd(std::int64_t frame) { blockEnd_ = frame; }
    // [non-real-time] Registers the driver's own block callback with the unit, handing blocks to sink; null
    // clears the unit's registration.
    void setSink(BlockSink* sink);

    // [render-thread] One render call of frames frames at the sample time: the unit takes its input from
    // input[c], straight where it can take the call directly (DrivenUnit::directCall), else through its
    // input callback, and renders into output[c] (the same buffers for in place). When the unit answers with
    // buffers of its own they are copied into output. A failure is kept (the first one) and answered; the
    // outputs then hold whatever the unit left. Calls longer than prepare()'s maxFrames are refused. No
    // allocation, lock or wait.
    OSStatus render(const Float32* const* input, Float32* const* output, UInt32 frames) noexcept;

    // [render-thread] Frames rendered since the clock last restarted: the next call's sample time.
    std::uint64_t sampleTime() const { return frames_.load(std::memory_order_relaxed); }
    // [any-thread] The media clock: the frames rendered so far over the current rate; 0 before prepare().
    double seconds() const { return secondsAt(frames_.load(std::memory_order_acquire)); }
    // [any-thread] The media time of a stream frame at the current rate.
    double secondsAt(double frame) const {
        const double rate = sampleRate_.load(std::memory_order_acquire);
        return rate > 0 ? frame / rate : 0.0;
    }
    double sampleRate() const { return sampleRate_.load(std::memory_order_acquire); }
    UInt32 channels() const { return channels_; }
    UInt32 maxFrames() const { return maxFrames_; }
    // [any-thread] The status of the first render call that failed, noErr while none has.
    OSStatus firstFailure() const { return failure_.load(std::memory_order_acquire); }

  private:
    static OSStatus supplyInput(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                                UInt32 frames, AudioBufferList* ioData);
    static void deliver(void* context, const Float32* samples, UInt32 frames);

    DrivenUnit& unit_;
    UInt32 channels_ = 0, maxFrames_ = 0;
    std::unique_ptr<std::byte[]> listStorage_; // the AudioBufferList of channels_ buffers
    AudioBufferList* list_ = nullptr;
    bool registered_ = false; // the unit holds the driver's block callback
    BlockSink* sink_ = nullptr;
    // The call in progress, for supplyInput [render-thread].
    const Float32* const* input_ = nullptr;
    UInt32 callFrames_ = 0;
    std::int64_t blockEnd_ = 0; // [render-thread]
    // The call's time stamp: only the sample time is valid, and only it changes from call to call.
    AudioTimeStamp time_{};
    std::atomic<double> sampleRate_{0.0};
    std::atomic<std::uint64_t> frames_{0};
    std::atomic<OSStatus> failure_{noErr};
};
