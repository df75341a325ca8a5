// SPDX-License-Identifier: MIT
// The reference tone through the desktop's default output with Qt Multimedia: a ToneSynth's samples
// written into an audio sink that holds a few tens of milliseconds, so that a new target or volume is heard
// at once. [main-thread]: the samples are made and written on the thread that started it.
#pragma once

#include "host/stage/ToneSynth.h"

#include <QTimer>

#include <memory>
#include <string>
#include <vector>

class QAudioSink;
class QIODevice;

class ReferenceTonePlayer {
  public:
    static constexpr int kSampleRate = 48000; // hertz; the sound server converts for a device at another
    static constexpr double kBufferSeconds = 0.1;

    ReferenceTonePlayer();
    ~ReferenceTonePlayer(); // stops
    ReferenceTonePlayer(const ReferenceTonePlayer&) = delete;
    ReferenceTonePlayer& operator=(const ReferenceTonePlayer&) = delete;

    // Starts the tone at `hertz` on the default output; false with a one-line reason when there is no
    // output or it refuses the stream.
    bool start(double hertz, std::string* error);
    void stop();
    bool playing() const;

    void setFrequency(double hertz) { synth_.setFrequency(hertz); }
    void setVolume(double volume) { synth_.setVolume(volume); } // 0 ... 1
    void setTimbre(ToneSynth::Timbre timbre) { synth_.setTimbre(timbre); }
    double frequency() const { return synth_.frequency(); }
    double volume() const { return synth_.volume(); }
    ToneSynth::Timbre timbre() const { return synth_.timbre(); }

    // The sound server's own name of the default output ("alsa_output.pci-..."), and its description;
    // empty when there is none.
    static std::string outputId();
    static std::string outputName();

  private:
    void feed(); // as many samples as the sink has room for

    ToneSynth synth_;
    std::unique_ptr<QAudioSink> sink_;
    QIODevice* into_ = nullptr;  // the sink's own
    std::vector<float> samples_; // one buffer's worth, made at start()
    QTimer timer_;
};
