// SPDX-License-Identifier: MIT
// What a capture feeds: one channel of float samples (the chosen input channel, or the mix of all) in calls
// of a fixed size, on the capture's audio thread.
#pragma once

#include "AudioUnit/CoreAudioTypes.h"

struct CaptureRenderer {
    virtual ~CaptureRenderer() = default;
    // [audio-thread] frames samples of the one channel the tuner hears; may be rendered in place. No lock,
    // wait or allocation.
    virtual void render(Float32* mono, UInt32 frames) = 0;
};
