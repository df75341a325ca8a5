// SPDX-License-Identifier: MIT
// What a live JACK session renders through: the host's unit engine implements LiveRenderer. The session calls
// prepare() and sampleRateChanged() on non-real-time threads and render() on JACK's process thread.
#pragma once

#include <cstdint>
#include <string>

struct LiveRenderer {
    virtual ~LiveRenderer() = default;
    // [main-thread or JACK notification thread] Sets the stream format and the largest frame count a
    // render() call will get, then initializes. Never overlaps render(). Answers false with a reason on
    // failure.
    virtual bool prepare(double sampleRate, uint32_t maxFrames, uint32_t channels, std::string* error) = 0;
    // [JACK process thread] Renders the channels in place: buffers[c] holds frames samples of channel c,
    // which already carry the input. frames never exceeds the maxFrames of the last successful prepare().
    virtual void render(float* const* inPlaceBuffers, uint32_t frames) = 0;
    // [JACK notification thread] The server runs at a new rate: re-initialize and reset. Never overlaps
    // render().
    virtual bool sampleRateChanged(double sampleRate, std::string* error) = 0;
};
