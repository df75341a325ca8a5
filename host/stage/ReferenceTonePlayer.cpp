// SPDX-License-Identifier: MIT
// The tone player over QAudioSink in pull mode. [main-thread]
#include "host/stage/ReferenceTonePlayer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>

// What the sink reads: as many samples of the synth as it asks for, never at an end.
class ToneDevice : public QIODevice {
  public:
    ToneDevice() : synth(ReferenceTonePlayer::kSampleRate) {}
    ToneSynth synth;

  protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const auto frames = static_cast<std::size_t>(maxSize) / sizeof(float);
        synth.render(reinterpret_cast<float*>(data), frames);
        return static_cast<qint64>(frames * sizeof(float));
    }
    qint64 writeData(const char*, qint64) override { return -1; }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return (1 << 16) + QIODevice::bytesAvailable(); }
};

ReferenceTonePlayer::ReferenceTonePlayer() : device_(std::make_unique<ToneDevice>()) {}

ReferenceTonePlayer::~ReferenceTonePlayer() {
    stop();
}

bool ReferenceTonePlayer::start(double hertz, std::string* error) {
    stop();
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull()) {
        *error = "no sound output to play the reference tone on";
        return false;
    }
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    if (!output.isFormatSupported(format)) {
        *error = "the sound output \"" + output.description().toStdString() +
                 "\" takes no mono 32-bit float at 48000 Hz";
        return false;
    }
    device_->synth.setFrequency(hertz);
    device_->open(QIODevice::ReadOnly);
    sink_ = std::make_unique<QAudioSink>(output, format);
    sink_->setBufferSize(static_cast<qsizetype>(kBufferSeconds * kSampleRate * sizeof(float)));
    sink_->start(device_.get());
    if (sink_->error() != QAudio::NoError) {
        *error = "the sound output \"" + output.description().toStdString() + "\" refused the reference tone";
        stop();
        return false;
    }
    return true;
}

void ReferenceTonePlayer::stop() {
    if (sink_) {
        sink_->stop();
        sink_.reset();
    }
    if (device_->isOpen()) device_->close();
}

bool ReferenceTonePlayer::playing() const {
    return sink_ != nullptr;
}

void ReferenceTonePlayer::setFrequency(double hertz) {
    device_->synth.setFrequency(hertz);
}

void ReferenceTonePlayer::setVolume(double volume) {
    device_->synth.setVolume(volume);
}

void ReferenceTonePlayer::setTimbre(ToneSynth::Timbre timbre) {
    device_->synth.setTimbre(timbre);
}

double ReferenceTonePlayer::frequency() const {
    return device_->synth.frequency();
}

double ReferenceTonePlayer::volume() const {
    return device_->synth.volume();
}

ToneSynth::Timbre ReferenceTonePlayer::timbre() const {
    return device_->synth.timbre();
}

std::string ReferenceTonePlayer::outputId() {
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    return output.isNull() ? std::string() : output.id().toStdString();
}

std::string ReferenceTonePlayer::outputName() {
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    return output.isNull() ? std::string() : output.description().toStdString();
}
