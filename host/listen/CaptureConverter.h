// SPDX-License-Identifier: MIT
// From the bytes a sound server delivers to what the tuner hears: interleaved frames in the device's own
// sample format are converted to 32-bit float, reduced to one channel (the chosen one, or the mean of all)
// and handed to an InPlaceRenderer in calls of a fixed size. Packets may end inside a frame. Made on any
// thread; write() on the capture's audio thread, where it allocates, locks and waits for nothing.
#pragma once

#include "AudioUnit/CoreAudioTypes.h"
#include "host/engine/InPlaceRenderer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

enum class CaptureSampleFormat { UInt8, Int16, Int32, Float32 };

class CaptureConverter {
  public:
    CaptureConverter(InPlaceRenderer& renderer, CaptureSampleFormat format, int channels,
                     UInt32 framesPerCall);

    // One packet; channel 0 is the mix, 1 ... channels one channel alone (others count as the mix). Answers
    // the whole frames it completed.
    std::uint64_t write(const unsigned char* bytes, std::size_t length, int channel);

    static int bytesPerSample(CaptureSampleFormat format);

  private:
    float sample(const unsigned char* at) const;
    void push(const unsigned char* frame, int channel);

    InPlaceRenderer& renderer_;
    CaptureSampleFormat format_;
    int channels_, bytesPerSample_, frameBytes_;
    std::vector<unsigned char> partial_; // a frame cut at the end of a packet
    std::size_t partialBytes_ = 0;
    std::vector<Float32> mono_; // one call's worth
    std::size_t filled_ = 0;
};
