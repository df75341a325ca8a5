// SPDX-License-Identifier: MIT
// Where UnitDriver hands each analysis block the unit finishes: the samples, the stream frame just after the
// block's last sample and the rate they came at. Called on the render thread, inside the render call.
#pragma once

#include "AudioUnit/CoreAudioTypes.h"

#include <cstdint>

struct BlockSink {
    virtual ~BlockSink() = default;
    // [render-thread] samples hold frames samples, valid during the call only. endFrame counts the frames
    // rendered since the driver's clock last restarted (it may fall before 0 after setBlockEnd()). Must
    // return quickly: no allocation, lock, wait or system call unless the front end renders offline.
    virtual void takeBlock(const Float32* samples, UInt32 frames, std::int64_t endFrame,
                           double sampleRate) = 0;
};
