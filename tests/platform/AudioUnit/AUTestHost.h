// SPDX-License-Identifier: MIT
// A small host for tests of units built on the base classes: buffer lists that own their samples, an input
// render callback that serves fixed per-channel signals, and helpers to set formats and render. Test thread.
#pragma once

#include "AudioUnit/AUBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace autest {

// An AudioBufferList with its own samples: one buffer per channel, or one interleaved buffer.
class BufferList {
  public:
    BufferList(UInt32 channels, UInt32 frames, bool interleaved)
        : channels_(channels), frames_(frames), interleaved_(interleaved && channels > 1),
          storage_((AudioBufferListSize(buffers()) + 7) / 8),
          samples_(buffers(), std::vector<Float32>(std::size_t(frames) * perBuffer())) {
        reset();
    }
    BufferList(const BufferList&) = delete;

    // Points the list at the samples again, with full sizes (after a unit or callback changed it).
    void reset() {
        AudioBufferList& l = list();
        l.mNumberBuffers = buffers();
        for (UInt32 i = 0; i < buffers(); ++i) {
            l.mBuffers[i].mNumberChannels = perBuffer();
            l.mBuffers[i].mDataByteSize = frames_ * perBuffer() * UInt32(sizeof(Float32));
            l.mBuffers[i].mData = samples_[i].data();
        }
    }
    // No data pointers: the unit is to supply its own buffers.
    void clearData() {
        for (UInt32 i = 0; i < buffers(); ++i)
            list().mBuffers[i].mData = nullptr;
    }
    AudioBufferList& list() { return *reinterpret_cast<AudioBufferList*>(storage_.data()); }

    // The sample of a channel at a frame, wherever the list's pointers currently lead.
    Float32& at(UInt32 channel, UInt32 frame) {
        AudioBuffer& b = list().mBuffers[interleaved_ ? 0 : channel];
        return static_cast<Float32*>(
            b.mData)[std::size_t(frame) * perBuffer() + (interleaved_ ? channel : 0)];
    }
    Float32* ownSamples(UInt32 buffer) { return samples_[buffer].data(); }
    UInt32 channels() const { return channels_; }
    UInt32 frames() const { return frames_; }
    bool interleaved() const { return interleaved_; }

  private:
    UInt32 buffers() const { return interleaved_ ? 1 : channels_; }
    UInt32 perBuffer() const { return interleaved_ ? channels_ : 1; }

    UInt32 channels_, frames_;
    bool interleaved_;
    std::vector<UInt64> storage_;
    std::vector<std::vector<Float32>> samples_;
};

// The unit's input: per-channel signals, served frame after frame (wrapping at their end) into whatever
// layout the unit's input list has. Install with attach().
struct InputSource {
    std::vector<std::vector<Float32>> channels;
    UInt64 position = 0;
    bool silent = false;     // report the input as silence
    OSStatus status = noErr; // what the callback answers
    UInt32 calls = 0;
    UInt32 lastFrames = 0;

    Float32 sample(UInt32 channel, UInt64 frame) const {
        const auto& c = channels[channel % channels.size()];
        return c[frame % c.size()];
    }

    static OSStatus callback(void* refCon, AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp*,
                             UInt32, UInt32 frames, AudioBufferList* ioData) {
        auto& self = *static_cast<InputSource*>(refCon);
        ++self.calls;
        self.lastFrames = frames;
        if (self.status != noErr) return self.status;
        UInt32 channel = 0;
        for (UInt32 b = 0; b < ioData->mNumberBuffers; ++b) {
            const UInt32 perBuffer = ioData->mBuffers[b].mNumberChannels;
            auto* data = static_cast<Float32*>(ioData->mBuffers[b].mData);
            for (UInt32 c = 0; c < perBuffer; ++c, ++channel)
                for (UInt32 i = 0; i < frames; ++i)
                    data[std::size_t(i) * perBuffer + c] = self.sample(channel, self.position + i);
        }
        self.position += frames;
        if (self.silent) *ioActionFlags |= kAudioUnitRenderAction_OutputIsSilence;
        return noErr;
    }

    OSStatus attach(AUBase& unit) {
        AURenderCallbackStruct cb{&InputSource::callback, this};
        return unit.clientSetProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &cb,
                                      sizeof cb);
    }
};

inline OSStatus setStreamFormats(AUBase& unit, Float64 sampleRate, UInt32 channels,
                                 bool interleaved = false) {
    const AudioStreamBasicDescription f = CanonicalStreamFormat(sampleRate, channels, interleaved);
    OSStatus s =
        unit.clientSetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &f, sizeof f);
    if (s != noErr) return s;
    return unit.clientSetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &f, sizeof f);
}

inline OSStatus render(AUBase& unit, BufferList& out, UInt32 frames,
                       AudioUnitRenderActionFlags* flags = nullptr, Float64 sampleTime = 0) {
    AudioTimeStamp ts{};
    ts.mSampleTime = sampleTime;
    ts.mFlags = kAudioTimeStampSampleTimeValid;
    return unit.DoRender(flags, &ts, 0, frames, &out.list());
}

template <class T>
OSStatus getValue(AUBase& unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement el, T& value) {
    UInt32 size = sizeof(T);
    return unit.clientGetProperty(id, scope, el, &value, &size);
}
template <class T>
OSStatus setValue(AUBase& unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement el,
                  const T& value) {
    return unit.clientSetProperty(id, scope, el, &value, sizeof(T));
}

// Names the cases of a value-parameterised suite by the label field of their parameter.
struct ByLabel {
    template <class P> std::string operator()(const testing::TestParamInfo<P>& p) const {
        return p.param.label;
    }
};

} // namespace autest
