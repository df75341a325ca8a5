// SPDX-License-Identifier: MIT
// The reference tone through the desktop's default output with Qt Multimedia: a ToneSynth pulled by an
// audio sink in blocks of a few tens of milliseconds, so that a new target or volume is heard at once.
// [main-thread]: the sink pulls its samples on the thread that started it.
#pragma once

#include "host/stage/ToneSynth.h"

#include <memory>
#include <string>

class QAudioSink;
class ToneDevice;

class ReferenceTonePlayer {
  public:
    static constexpr int kSampleRate = 48000; // hertz; the sound server converts for a device at another
    static constexpr double kBufferSeconds = 0.05;

    ReferenceTonePlayer();
    ~ReferenceTonePlayer(); // stops
    ReferenceTonePlayer(const ReferenceTonePlayer&) = delete;
    ReferenceTonePlayer& operator=(const ReferenceTonePlayer&) = delete;

    // Starts the tone at `hertz` on the default output; false with a one-line reason when there is no
    // output or it refuses the stream.
    bool start(double hertz, std::string* error);
    void stop();
    bool playing() const;

    void setFrequency(double hertz);
    void setVolume(double volume); // 0 ... 1
    void setTimbre(ToneSynth::Timbre timbre);
    double frequency() const;
    double volume() const;
    ToneSynth::Timbre timbre() const;

    // The sound server's own name of the default output ("alsa_output.pci-..."), and its description;
    // empty when there is none.
    static std::string outputId();
    static std::string outputName();

  private:
    std::unique_ptr<ToneDevice> device_;
    std::unique_ptr<QAudioSink> sink_;
};
