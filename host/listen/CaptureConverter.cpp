// SPDX-License-Identifier: MIT
// CaptureConverter: integer samples are scaled by their full scale (2^(bits-1)), so that -full scale is -1
// and every value stays below +1; unsigned 8-bit samples are centred on 128 first.
#include "host/listen/CaptureConverter.h"

#include <algorithm>
#include <cstring>

// The order of the members in the class matters here: frameBytes_ is computed from channels_ and
// bytesPerSample_, and sizes partial_ in turn. Raising channels and framesPerCall to at least 1
// keeps the division in push() and its first store into mono_ valid.
CaptureConverter::CaptureConverter(InPlaceRenderer& renderer, CaptureSampleFormat format, int channels,
                                   UInt32 framesPerCall)
    : renderer_(renderer), format_(format), channels_(std::max(channels, 1)),
      bytesPerSample_(bytesPerSample(format)), frameBytes_(bytesPerSample_ * channels_),
      partial_(std::size_t(frameBytes_)), mono_(std::max<UInt32>(framesPerCall, 1)) {}

int CaptureConverter::bytesPerSample(CaptureSampleFormat format) {
    switch (format) {
    case CaptureSampleFormat::UInt8:
        return 1;
    case CaptureSampleFormat::Int16:
        return 2;
    case CaptureSampleFormat::Int32:
    case CaptureSampleFormat::Float32:
        return 4;
    }
    return 4;
}

// Stereo Int16 has frames of 4 bytes. A 6-byte packet yields one frame and keeps 2 bytes; a second
// one completes that frame with its first 2 bytes, holds one more whole, and answers 2.
std::uint64_t CaptureConverter::write(const unsigned char* bytes, std::size_t length, int channel) {
    const std::size_t frameBytes = std::size_t(frameBytes_);
    std::size_t at = 0;
    std::uint64_t frames = 0;
    if (partialBytes_ > 0) {
        const std::size_t take = std::min(length, frameBytes - partialBytes_);
        std::memcpy(partial_.data() + partialBytes_, bytes, take);
        partialBytes_ += take;
        at = take;
        // The packet was too short to complete the frame, so all of it now sits in partial_ and
        // the next packet goes on from there.
        if (partialBytes_ < frameBytes) return 0;
        push(partial_.data(), channel);
        partialBytes_ = 0;
        ++frames;
    }
    for (; at + frameBytes <= length; at += frameBytes, ++frames)
        push(bytes + at, channel);
    if (at < length) {
        std::memcpy(partial_.data(), bytes + at, length - at);
        partialBytes_ = length - at;
    }
    return frames;
}

// Samples are copied out with memcpy because a frame may start at an address not aligned for its
// type. An Int16 of 16384 becomes 0.5, a UInt8 of 0 becomes -1.
float CaptureConverter::sample(const unsigned char* at) const {
    switch (format_) {
    case CaptureSampleFormat::UInt8:
        return (float(*at) - 128.0f) / 128.0f;
    case CaptureSampleFormat::Int16: {
        std::int16_t v;
        std::memcpy(&v, at, sizeof v);
        return float(v) / 32768.0f;
    }
    case CaptureSampleFormat::Int32: {
        std::int32_t v;
        std::memcpy(&v, at, sizeof v);
        return float(double(v) / 2147483648.0);
    }
    case CaptureSampleFormat::Float32: {
        float v;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    }
    return 0.0f;
}

void CaptureConverter::push(const unsigned char* frame, int channel) {
    float value = 0.0f;
    if (channel >= 1 && channel <= channels_) {
        value = sample(frame + std::size_t(channel - 1) * std::size_t(bytesPerSample_));
    } else {
        for (int c = 0; c < channels_; ++c)
            value += sample(frame + std::size_t(c) * std::size_t(bytesPerSample_));
        value /= float(channels_);
    }
    // filled_ outlives the packet: with 256 frames a call, a packet of 300 renders once and leaves
    // 44 samples waiting for the next.
    mono_[filled_++] = value;
    if (filled_ == mono_.size()) {
        float* const mono[] = {mono_.data()};
        renderer_.render(mono, UInt32(filled_));
        filled_ = 0;
    }
}
