// SPDX-License-Identifier: MIT
// The unit as UnitDriver drives it: the three things a front end does to it, whether it holds a component
// instance (the host's HostEngine) or the unit object itself (the LV2 plug-in). prepareStream() and
// setBlockCallback() on non-real-time threads, renderCall() on the render thread.
#pragma once

#include "AudioUnit/AudioUnit.h"
#include "unit/TunerUnitProperties.h"

struct DrivenUnit {
    virtual ~DrivenUnit() = default;
    // [non-real-time] Uninitializes, sets the format on input and output element 0, the most frames one call
    // asks for and the input callback, then initializes and resets. Throws std::exception naming the failure.
    virtual void prepareStream(const AudioStreamBasicDescription& format, UInt32 maxFrames,
                               const AURenderCallbackStruct& input) = 0;
    // [non-real-time] Registers the block callback (properties 64000, then 64001); null clears both.
    virtual void setBlockCallback(TunerBlockCallback callback, void* context) = 0;
    // [render-thread] One render call on output element 0; no allocation, lock or wait.
    virtual OSStatus renderCall(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& time, UInt32 frames,
                                AudioBufferList& io) noexcept = 0;
    // [render-thread] The same call for a unit that can take its input straight from input (one pointer per
    // buffer of io) instead of through its input callback; kAudioUnitErr_CannotDoInCurrentContext, having
    // done nothing, from one that cannot (this default), or cannot now: the caller then makes renderCall.
    virtual OSStatus directCall(AudioUnitRenderActionFlags& /*flags*/, UInt32 /*frames*/,
                                const Float32* const* /*input*/, AudioBufferList& /*io*/) noexcept {
        return kAudioUnitErr_CannotDoInCurrentContext;
    }
};
