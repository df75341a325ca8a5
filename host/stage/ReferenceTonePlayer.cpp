// SPDX-License-Identifier: MIT
// The tone player over QAudioSink in push mode: a timer of its own tops the sink's buffer up with the
// synth's samples whenever there is room, so that the tone never runs dry and a change is heard within the
// buffer's length. [main-thread]
#include "host/stage/ReferenceTonePlayer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>

namespace {

// How often the buffer is topped up: well within its length, so that a late timer never empties it.
constexpr int kFeedMs = 10;

} // namespace

ReferenceTonePlayer::ReferenceTonePlayer() : synth_(kSampleRate) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kFeedMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { feed(); });
}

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
    synth_.setFrequency(hertz);
    sink_ = std::make_unique<QAudioSink>(output, format);
    sink_->setBufferSize(static_cast<qsizetype>(kBufferSeconds * kSampleRate) *
                         static_cast<qsizetype>(sizeof(float)));
    into_ = sink_->start();
    if (into_ == nullptr || sink_->error() != QAudio::NoError) {
        *error = "the sound output \"" + output.description().toStdString() + "\" refused the reference tone";
        stop();
        return false;
    }
    samples_.assign(static_cast<std::size_t>(sink_->bufferSize()) / sizeof(float) + 1, 0.0f);
    feed();
    timer_.start();
    return true;
}

void ReferenceTonePlayer::feed() {
    if (!sink_ || into_ == nullptr) return;
    const auto frames =
        std::min(samples_.size(), static_cast<std::size_t>(sink_->bytesFree()) / sizeof(float));
    if (frames == 0) return;
    synth_.render(samples_.data(), frames);
    into_->write(reinterpret_cast<const char*>(samples_.data()), static_cast<qint64>(frames * sizeof(float)));
}

void ReferenceTonePlayer::stop() {
    timer_.stop();
    if (sink_) {
        sink_->stop();
        sink_.reset();
    }
    into_ = nullptr;
}

bool ReferenceTonePlayer::playing() const {
    return sink_ != nullptr;
}

std::string ReferenceTonePlayer::outputId() {
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    return output.isNull() ? std::string() : output.id().toStdString();
}

std::string ReferenceTonePlayer::outputName() {
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    return output.isNull() ? std::string() : output.description().toStdString();
}
