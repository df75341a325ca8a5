// SPDX-License-Identifier: MIT
// QuillaneLv2Readings: what the plug-in's output ports show, from the tuner core's analysis of each
// delivered block with the media time as its clock, and the readout of the held frequency in the chosen
// temperament, tonic and transposition. Audio thread after prepare(), which allocates.
#pragma once

#include <cstdint>

class QuillaneLv2Readings {
  public:
    struct Values {
        float frequency = 0.0f; // held frequency, Hz; 0 while none is held
        float note = 0.0f;      // MIDI number of the named note, as written after transposition
        float deviation = 0.0f; // cents from the ideal pitch, unrounded
        float ideal = 0.0f;     // Hz
        float level = 0.0f;     // the level meter's 0 ... 96 scale
        bool locked = false;    // the centre LED is lit
    };

    QuillaneLv2Readings();
    ~QuillaneLv2Readings();
    QuillaneLv2Readings(const QuillaneLv2Readings&) = delete;
    QuillaneLv2Readings& operator=(const QuillaneLv2Readings&) = delete;

    void prepare(double sampleRate);
    void reset();
    void setParameters(float reference, int tuning, int tonic, int transposition);
    // One finished block: advances the media clock by its length and analyses it.
    void analyse(const float* samples, std::uint32_t frames);
    const Values& values() const { return values_; }

  private:
    double sampleRate_ = 44100.0;
    std::uint64_t frames_ = 0;
    float reference_ = 440.0f;
    int tuning_ = 0, tonic_ = 0, transposition_ = 0;
    Values values_;
};
