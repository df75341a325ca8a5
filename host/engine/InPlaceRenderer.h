// SPDX-License-Identifier: MIT
// What the live front ends render through: channels rendered in place on the audio thread's own buffers (the
// JACK port buffers of `live`, the capture's mono buffer of `listen`). UnitRenderer puts the unit behind it.
// prepare() and sampleRateChanged() on non-real-time threads, render() on the audio thread.
#pragma once

#include <cstdint>
#include <string>

struct InPlaceRenderer {
    virtual ~InPlaceRenderer() = default;
    // [main-thread or a notification thread] Sets the stream format and the largest frame count a render()
    // call will get, then initializes. Never overlaps render(). Answers false with a reason on failure.
    virtual bool prepare(double sampleRate, uint32_t maxFrames, uint32_t channels, std::string* error) = 0;
    // [audio-thread] Renders the channels in place: buffers[c] holds frames samples of channel c, which
    // already carry the input. frames never exceeds the maxFrames of the last successful prepare(). No lock,
    // wait, system call or allocation.
    virtual void render(float* const* inPlaceBuffers, uint32_t frames) = 0;
    // [audio-thread, outside render()] The render() calls of one packet are done. Called only by a capture
    // thread that makes system calls of its own anyway (listen's, between its reads of the server's
    // socket), never by JACK's process thread: what the calls made may be handed on from here.
    virtual void callsDone() {}
    // [notification thread] The stream runs at a new rate: re-initialize and reset. Never overlaps render().
    virtual bool sampleRateChanged(double sampleRate, std::string* error) = 0;
};
