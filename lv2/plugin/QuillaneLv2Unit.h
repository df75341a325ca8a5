// SPDX-License-Identifier: MIT
// The unit object the LV2 plug-in holds, as the unit driver drives it: the unit's own entry points, with no
// component registry in between (an LV2 host's process loads no platform library but the unit's own).
// prepareStream() and setBlockCallback() on the host's threads, renderCall() on its audio thread.
#pragma once

#include "driver/DrivenUnit.h"
#include "unit/TunerUnit.h"

#include <stdexcept>
#include <string>

class QuillaneLv2Unit : public DrivenUnit {
  public:
    explicit QuillaneLv2Unit(TunerUnit& unit) : unit_(unit) {}

    void prepareStream(const AudioStreamBasicDescription& format, UInt32 maxFrames,
                       const AURenderCallbackStruct& input) override {
        unit_.DoCleanup();
        OSStatus s = unit_.clientSetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0,
                                             &format, sizeof format);
        if (s == noErr)
            s = unit_.clientSetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format,
                                        sizeof format);
        if (s == noErr)
            s = unit_.clientSetProperty(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                        &maxFrames, sizeof maxFrames);
        if (s == noErr)
            s = unit_.clientSetProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                                        &input, sizeof input);
        if (s == noErr) s = unit_.DoInitialize();
        if (s == noErr) s = unit_.DoReset(kAudioUnitScope_Global, 0);
        if (s != noErr)
            throw std::runtime_error("the tuner unit refused the format (status " + std::to_string(s) + ")");
    }

    void setBlockCallback(TunerBlockCallback callback, void* context) override {
        // Callback first, context second: the render thread calls only when it sees both.
        OSStatus s = unit_.clientSetProperty(kTunerProperty_BlockCallback, kAudioUnitScope_Global, 0,
                                             &callback, sizeof callback);
        if (s == noErr)
            s = unit_.clientSetProperty(kTunerProperty_BlockCallbackContext, kAudioUnitScope_Global, 0,
                                        &context, sizeof context);
        if (s != noErr)
            throw std::runtime_error("the tuner unit refused its block callback (status " +
                                     std::to_string(s) + ")");
    }

    OSStatus renderCall(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& time, UInt32 frames,
                        AudioBufferList& io) noexcept override {
        return unit_.DoRender(&flags, &time, 0, frames, &io);
    }

    // The unit's common render without its input callback, notifications or slicing, whenever it would
    // be the plain one.
    OSStatus directCall(AudioUnitRenderActionFlags& flags, UInt32 frames, const Float32* const* input,
                        AudioBufferList& io) noexcept override {
        return unit_.ProcessDirect(flags, frames, input, io);
    }

  private:
    TunerUnit& unit_;
};
