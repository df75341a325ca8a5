// SPDX-License-Identifier: MIT
// The reference tone's samples: a sine, or a plucked string (harmonics that die away, the higher ones
// sooner, plucked again every two seconds), at a frequency and a volume that may change between calls
// without a click. Both are sums of exact sines, so the pitch is the frequency asked for to the precision of
// double arithmetic. [audio-thread] for render(); the setters from the thread that renders, between calls.
#pragma once

#include <cstddef>

class ToneSynth {
  public:
    enum class Timbre { Sine, Plucked };

    static constexpr int kHarmonics = 8;
    static constexpr double kPluckSeconds = 2.0; // a new pluck this often
    // Volume changes glide over this long, so that a step makes no click.
    static constexpr double kGlideSeconds = 0.02;

    explicit ToneSynth(double sampleRate) : sampleRate_(sampleRate) {}

    void setFrequency(double hertz) { frequency_ = hertz; }
    void setVolume(double volume) { targetVolume_ = volume < 0 ? 0 : volume > 1 ? 1 : volume; }
    void setTimbre(Timbre timbre);
    double frequency() const { return frequency_; }
    double volume() const { return targetVolume_; }
    Timbre timbre() const { return timbre_; }
    double sampleRate() const { return sampleRate_; }

    // `frames` mono samples, full scale 1.0. No allocation, lock or system call.
    void render(float* out, std::size_t frames) noexcept;

  private:
    double sampleRate_;
    double frequency_ = 440.0;
    double targetVolume_ = 0.5, volume_ = 0.0;
    Timbre timbre_ = Timbre::Sine;
    double phase_ = 0;      // of the fundamental, in periods, 0 <= phase < 1
    double sincePluck_ = 0; // seconds
};
