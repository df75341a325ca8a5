// SPDX-License-Identifier: MIT
// The capture's audio thread is a QThread running its own event loop, so that the sound server's packets
// arrive however busy the main thread is with drawing. The stream writes each packet into a QIODevice of
// ours (Qt's push mode); writeData() converts and renders there, on the audio thread, allocating nothing:
// its buffers are made in start().
#include "host/listen/AudioCapture.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool findDevice(const InputDevice& wanted, QAudioDevice* found) {
    for (const QAudioDevice& d : QMediaDevices::audioInputs())
        if (d.id().toStdString() == wanted.id) {
            *found = d;
            return true;
        }
    return false;
}

const char* errorName(QAudio::Error error) {
    switch (error) {
    case QAudio::NoError: return "no error";
    case QAudio::OpenError: return "it cannot be opened";
    case QAudio::IOError: return "reading from it failed";
    case QAudio::UnderrunError: return "it stopped delivering";
    case QAudio::FatalError: return "the stream failed";
    }
    return "unknown error";
}

} // namespace

// The device end of the stream: Qt writes the packets it reads from the server here.
class CaptureStream : public QIODevice {
  public:
    CaptureStream(AudioCapture& owner, const QAudioDevice& device, const QAudioFormat& format)
        : owner_(owner), name_(device.description().toStdString()), format_(format),
          bytesPerSample_(format.bytesPerSample()), channels_(format.channelCount()),
          frameBytes_(format.bytesPerFrame()), partial_(std::size_t(frameBytes_)),
          mono_(owner.framesPerCall_) {
        source_ = new QAudioSource(device, format, this);
        // About 20 ms of buffering between the server and us: the tuner's latency budget beside its block.
        source_->setBufferSize(qsizetype(format.bytesForDuration(10000)));
        QObject::connect(source_, &QAudioSource::stateChanged, this, [this](QAudio::State) { checkError(); });
    }

    bool begin(std::string* error) {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        source_->start(this);
        if (source_->error() != QAudio::NoError || source_->state() == QAudio::StoppedState) {
            *error = "the input device \"" + name_ + "\" cannot be opened (" + errorName(source_->error()) + ")";
            source_->stop();
            return false;
        }
        return true;
    }

    void end() {
        stopping_ = true;
        source_->stop();
        close();
    }

  protected:
    qint64 readData(char*, qint64) override { return -1; }

    // [audio-thread] One packet: whole frames are converted and rendered; a frame cut at the end of a packet
    // waits for the rest in partial_.
    qint64 writeData(const char* data, qint64 length) override {
        const auto* bytes = reinterpret_cast<const unsigned char*>(data);
        qint64 at = 0;
        std::uint64_t frames = 0;
        if (partialBytes_ > 0) {
            const qint64 take = std::min<qint64>(length, frameBytes_ - partialBytes_);
            std::memcpy(partial_.data() + partialBytes_, bytes, std::size_t(take));
            partialBytes_ += int(take);
            at = take;
            if (partialBytes_ == frameBytes_) {
                push(partial_.data());
                partialBytes_ = 0;
                ++frames;
            }
        }
        for (; at + frameBytes_ <= length; at += frameBytes_, ++frames)
            push(bytes + at);
        if (at < length) {
            std::memcpy(partial_.data(), bytes + at, std::size_t(length - at));
            partialBytes_ = int(length - at);
        }
        owner_.frames_.fetch_add(frames, std::memory_order_acq_rel);
        owner_.lastPacketNs_.store(nowNs(), std::memory_order_release);
        return length;
    }

  private:
    float sample(const unsigned char* at) const {
        switch (format_.sampleFormat()) {
        case QAudioFormat::UInt8: return (float(*at) - 128.0f) / 128.0f;
        case QAudioFormat::Int16: {
            std::int16_t v;
            std::memcpy(&v, at, sizeof v);
            return float(v) / 32768.0f;
        }
        case QAudioFormat::Int32: {
            std::int32_t v;
            std::memcpy(&v, at, sizeof v);
            return float(double(v) / 2147483648.0);
        }
        case QAudioFormat::Float: {
            float v;
            std::memcpy(&v, at, sizeof v);
            return v;
        }
        default: return 0.0f;
        }
    }

    // One frame: the chosen channel, or the mean of all (as the unit mixes its channels); a full call's worth
    // goes to the renderer.
    void push(const unsigned char* frame) {
        const int channel = owner_.channel_.load(std::memory_order_relaxed);
        float value = 0.0f;
        if (channel >= 1 && channel <= channels_) {
            value = sample(frame + std::size_t(channel - 1) * std::size_t(bytesPerSample_));
        } else {
            for (int c = 0; c < channels_; ++c)
                value += sample(frame + std::size_t(c) * std::size_t(bytesPerSample_));
            value /= float(channels_);
        }
        mono_[filled_++] = value;
        if (filled_ == mono_.size()) {
            owner_.renderer_.render(mono_.data(), UInt32(filled_));
            filled_ = 0;
        }
    }

    void checkError() {
        if (stopping_) return;
        const QAudio::Error error = source_->error();
        if (error == QAudio::NoError || error == QAudio::UnderrunError) return;
        owner_.fail("the input device \"" + name_ + "\" has failed: " + errorName(error));
    }

    AudioCapture& owner_;
    std::string name_;
    QAudioFormat format_;
    int bytesPerSample_, channels_, frameBytes_;
    std::vector<unsigned char> partial_;
    int partialBytes_ = 0;
    std::vector<Float32> mono_;
    std::size_t filled_ = 0;
    QAudioSource* source_ = nullptr;
    bool stopping_ = false;
};

AudioCapture::AudioCapture(CaptureRenderer& renderer, UInt32 framesPerCall)
    : renderer_(renderer), framesPerCall_(framesPerCall) {}

AudioCapture::~AudioCapture() {
    stop();
}

bool AudioCapture::nativeFormat(const InputDevice& device, double* sampleRate, int* channels,
                                std::string* error) {
    QAudioDevice found;
    if (!findDevice(device, &found)) {
        *error = "the input device \"" + device.name + "\" is not there any more";
        return false;
    }
    const QAudioFormat format = found.preferredFormat();
    if (!format.isValid() || format.sampleRate() <= 0 || format.channelCount() <= 0) {
        *error = "the input device \"" + device.name + "\" names no format it records in";
        return false;
    }
    *sampleRate = format.sampleRate();
    *channels = format.channelCount();
    return true;
}

bool AudioCapture::start(const InputDevice& device, std::string* error) {
    stop();
    QAudioDevice found;
    if (!findDevice(device, &found)) {
        *error = "the input device \"" + device.name + "\" is not there any more";
        return false;
    }
    const QAudioFormat format = found.preferredFormat();
    if (!format.isValid() || format.sampleFormat() == QAudioFormat::Unknown) {
        *error = "the input device \"" + device.name + "\" names no format it records in";
        return false;
    }
    failed_.store(false, std::memory_order_release);
    failure_.clear();
    frames_.store(0, std::memory_order_release);
    lastPacketNs_.store(nowNs(), std::memory_order_release);

    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QStringLiteral("quillane audio"));
    thread_->start();
    bool started = false;
    QObject context; // a receiver on the audio thread for the calls below
    context.moveToThread(thread_.get());
    QMetaObject::invokeMethod(
        &context,
        [&] {
            auto* stream = new CaptureStream(*this, found, format);
            if (stream->begin(error)) {
                stream_ = stream;
                started = true;
            } else {
                delete stream;
            }
        },
        Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(&context, [&] { context.moveToThread(nullptr); }, Qt::BlockingQueuedConnection);
    if (!started) {
        thread_->quit();
        thread_->wait();
        thread_.reset();
    }
    return started;
}

void AudioCapture::stop() {
    if (!thread_) return;
    if (stream_) {
        CaptureStream* stream = stream_;
        QMetaObject::invokeMethod(
            stream,
            [stream] {
                stream->end();
                delete stream;
            },
            Qt::BlockingQueuedConnection);
        stream_ = nullptr;
    }
    thread_->quit();
    thread_->wait();
    thread_.reset();
}

void AudioCapture::fail(const std::string& message) {
    if (failed_.load(std::memory_order_acquire)) return;
    failure_ = message;
    failed_.store(true, std::memory_order_release);
}

std::string AudioCapture::failure() const {
    return failed_.load(std::memory_order_acquire) ? failure_ : std::string();
}

double AudioCapture::secondsSinceLastPacket() const {
    return double(nowNs() - lastPacketNs_.load(std::memory_order_acquire)) * 1e-9;
}
