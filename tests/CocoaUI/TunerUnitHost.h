// SPDX-License-Identifier: MIT
// The view's tests as a host meets the tuner: the built unit bundle opened through the component calls, a
// render helper that feeds it a signal, a clock the test sets, and a turn of the main run loop. The unit is
// reached only through the client calls, as the view reaches it. Main thread, except render() (the test's
// render thread).
#pragma once

#include "AppKit/AppKit.h"
#include "AudioToolbox/AudioToolbox.h"
#include "unit/TunerUnitProperties.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace quillane::test {

// The built unit bundle, registered once per process.
inline AudioComponent tunerComponent() {
    static const AudioComponent component = [] {
        const std::string path = std::string(QUILLANE_BUNDLE_DIR) + "/QuillaneAU.component";
        CFURLRef url = CFURLCreateFromFileSystemRepresentation(
            nullptr, reinterpret_cast<const UInt8*>(path.c_str()), static_cast<CFIndex>(path.size()), true);
        AudioComponent c = nullptr;
        const OSStatus status = AudioComponentRegisterBundle(url, 0, &c);
        CFRelease(url);
        return status == noErr ? c : nullptr;
    }();
    return component;
}

// One open tuner unit, disposed with the object. Its input is a signal of the test's choosing: `input`
// gives the sample of frame n (the same on every channel).
class TunerInstance {
  public:
    TunerInstance() {
        if (AudioComponent c = tunerComponent()) AudioComponentInstanceNew(c, &unit_);
    }
    ~TunerInstance() { dispose(); }
    TunerInstance(const TunerInstance&) = delete;
    TunerInstance& operator=(const TunerInstance&) = delete;

    AudioUnit get() const { return unit_; }
    void dispose() {
        if (unit_) AudioComponentInstanceDispose(unit_);
        unit_ = nullptr;
    }

    // The host's bare set and read, which tell no listener.
    OSStatus setParameter(AudioUnitParameterID id, Float32 value) {
        return AudioUnitSetParameter(unit_, id, kAudioUnitScope_Global, 0, value, 0);
    }
    Float32 parameter(AudioUnitParameterID id) const {
        Float32 v = -12345.0f;
        AudioUnitGetParameter(unit_, id, kAudioUnitScope_Global, 0, &v);
        return v;
    }
    // A host's set that tells every listener, as hosts announce their changes.
    OSStatus announce(AudioUnitParameterID id, Float32 value) {
        const AudioUnitParameter record{unit_, id, kAudioUnitScope_Global, 0};
        return AUParameterSet(nullptr, nullptr, &record, value, 0);
    }
    // Property 64000 or 64001 as a pointer.
    void* registration(AudioUnitPropertyID id) const {
        void* value = reinterpret_cast<void*>(1);
        UInt32 size = sizeof value;
        if (AudioUnitGetProperty(unit_, id, kAudioUnitScope_Global, 0, &value, &size) != noErr)
            return nullptr;
        return value;
    }
    OSStatus setOutputSampleRate(Float64 rate) {
        return AudioUnitSetProperty(unit_, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, &rate,
                                    sizeof rate);
    }

    // Stream formats, the input callback, initialization and reset: ready to render.
    OSStatus prepare(Float64 rate, UInt32 channels, std::function<Float32(UInt64)> input) {
        input_ = std::move(input);
        AudioStreamBasicDescription f;
        FillOutASBDForLPCM(f, rate, channels, 32, 32, true, false, true);
        for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
            if (OSStatus s =
                    AudioUnitSetProperty(unit_, kAudioUnitProperty_StreamFormat, scope, 0, &f, sizeof f))
                return s;
        const AURenderCallbackStruct cb{&TunerInstance::pull, this};
        if (OSStatus s = AudioUnitSetProperty(unit_, kAudioUnitProperty_SetRenderCallback,
                                              kAudioUnitScope_Input, 0, &cb, sizeof cb))
            return s;
        channels_ = channels;
        storage_.assign(AudioBufferListSize(channels) / sizeof(UInt64) + 1, 0);
        samples_.assign(channels, std::vector<Float32>(kMaxFrames));
        if (OSStatus s = AudioUnitInitialize(unit_)) return s;
        return AudioUnitReset(unit_, kAudioUnitScope_Global, 0);
    }

    // One processing call of `frames` (at most 4096) frames. [the test's render thread]
    OSStatus render(UInt32 frames) {
        auto* list = reinterpret_cast<AudioBufferList*>(storage_.data());
        list->mNumberBuffers = channels_;
        for (UInt32 c = 0; c < channels_; ++c)
            list->mBuffers[c] = AudioBuffer{1, frames * 4, samples_[c].data()};
        AudioTimeStamp ts{};
        ts.mSampleTime = static_cast<Float64>(position_);
        ts.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        const OSStatus s = AudioUnitRender(unit_, &flags, &ts, 0, frames, list);
        position_ += frames;
        return s;
    }
    UInt64 framesRendered() const { return position_; }

    static constexpr UInt32 kMaxFrames = 4096;

  private:
    static OSStatus pull(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                         UInt32 frames, AudioBufferList* io) {
        auto& self = *static_cast<TunerInstance*>(refCon);
        for (UInt32 b = 0; b < io->mNumberBuffers; ++b) {
            auto* data = static_cast<Float32*>(io->mBuffers[b].mData);
            for (UInt32 i = 0; i < frames; ++i)
                data[i] = self.input_(self.position_ + i);
        }
        return noErr;
    }

    AudioUnit unit_ = nullptr;
    std::function<Float32(UInt64)> input_;
    UInt32 channels_ = 0;
    UInt64 position_ = 0;
    std::vector<UInt64> storage_;
    std::vector<std::vector<Float32>> samples_;
};

// While it lives, NSDate reads this clock (seconds since the reference date) instead of the system's.
class TestClock {
  public:
    explicit TestClock(double start = 1000.0) : now_(start) {
        NSDate::setClockSource([this] { return now_.load(std::memory_order_relaxed); });
    }
    ~TestClock() { NSDate::setClockSource(nullptr); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;
    void set(double t) { now_.store(t, std::memory_order_relaxed); }
    void advance(double dt) { set(now() + dt); }
    double now() const { return now_.load(std::memory_order_relaxed); }

  private:
    std::atomic<double> now_;
};

// Performs what the main run loop holds for `mode` now. [main-thread]
inline void runMainLoop(NSString* mode = NSDefaultRunLoopMode) {
    NSRunLoop::mainRunLoop()->runOnce(mode);
}

} // namespace quillane::test
