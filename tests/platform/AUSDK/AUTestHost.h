// SPDX-License-Identifier: MIT
// A small host for tests of units built on the base classes: buffer lists that own their samples, an input
// render callback that serves fixed per-channel signals, and helpers to set formats and render. Test thread.
#pragma once

#include "AUSDK/AUBase.h"
#include "support/BufferList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace quillane::test {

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
        quillane::test::fillBuffers(ioData, frames, self.position, [&self](UInt32 channel, UInt64 frame) {
            return self.sample(channel, frame);
        });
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

} // namespace quillane::test
