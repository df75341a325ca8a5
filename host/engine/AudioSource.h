// SPDX-License-Identifier: MIT
// Where the host's audio comes from: a sound file read through libsndfile, or the built-in demo of six
// plucked guitar strings. Opened on the main thread; read() runs on the render thread.
#pragma once

#include "AudioUnit/CoreAudioTypes.h"
#include "unit/TunerUnitProperties.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AudioSource {
  public:
    virtual ~AudioSource() = default;
    virtual double sampleRate() const = 0;
    virtual UInt32 channels() const = 0;
    // The length in frames, or -1 when the source cannot tell.
    virtual std::int64_t frames() const = 0;
    // A name for messages and window titles.
    virtual std::string name() const = 0;
    // [render-thread] Up to `frames` frames, one channel per pointer (channels() of them), no more than the
    // capacity given at opening. Answers the frames read; fewer than asked only at the end. A file that
    // cannot be read on, or that ends before the length its header promises (by path as through a pipe;
    // an Ogg stream: before its last page), throws HostError ("FILE: read error at 3.2 s: REASON") once
    // the frames read before the fault have been answered.
    virtual UInt32 read(Float32* const* channels, UInt32 frames) = 0;
};

// The highest sample rate a file may have: beyond it a header is taken to be damaged (a rate of 2^31 - 1
// would have the unit allocate hundreds of megabytes for a few kilobytes of audio).
inline constexpr int kMaxFileSampleRate = int(kTunerHighestSampleRate);

// Opens a file in any format libsndfile reads, with room for reads of up to maxFrames; "-" reads standard
// input (any format libsndfile reads from a stream). A missing or unreadable file, a format libsndfile does
// not read, no channels, no sample rate or one above kMaxFileSampleRate throw HostError with one line naming
// the file.
std::unique_ptr<AudioSource> openSoundFile(const std::string& path, UInt32 maxFrames);

// The demo: the six open strings of a guitar, E2 A2 D3 G3 B3 E4, plucked one after another, some a few
// cents out of tune (kDemoStrings), in stereo at 44100 Hz.
std::unique_ptr<AudioSource> openDemo();

struct DemoString {
    const char* note; // as the tuner names it: letter, accidental, octave
    double nominalHz; // at A4 = 440 Hz
    double cents;     // how far the demo plays it from the nominal pitch
};
extern const DemoString kDemoStrings[6];
// Seconds from one pluck to the next; the first pluck comes after kDemoLeadIn seconds of silence.
inline constexpr double kDemoStringSeconds = 2.5;
inline constexpr double kDemoLeadIn = 0.25;
