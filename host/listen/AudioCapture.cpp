// SPDX-License-Identifier: MIT
// The capture's audio thread is a QThread running its own event loop, so that the sound server's packets
// arrive however busy the main thread is with drawing. The stream writes each packet into a QIODevice of
// ours (Qt's push mode); writeData() converts and renders there, on the audio thread, allocating nothing:
// its buffers are made in start().
#include "host/listen/AudioCapture.h"

#include "host/listen/CaptureConverter.h"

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
    case QAudio::NoError:
        return "no error";
    case QAudio::OpenError:
        return "it cannot be opened";
    case QAudio::IOError:
        return "reading from it failed";
    case QAudio::UnderrunError:
        return "it stopped delivering";
    case QAudio::FatalError:
        return "the stream failed";
    }
    return "unknown error";
}

CaptureSampleFormat sampleFormat(QAudioFormat::SampleFormat format) {
    switch (format) {
    case QAudioFormat::UInt8:
        return CaptureSampleFormat::UInt8;
    case QAudioFormat::Int16:
        return CaptureSampleFormat::Int16;
    case QAudioFormat::Int32:
        return CaptureSampleFormat::Int32;
    default:
        return CaptureSampleFormat::Float32;
    }
}

} // namespace

// The device end of the stream: Qt writes the packets it reads from the server here.
class CaptureStream : public QIODevice {
  public:
    CaptureStream(AudioCapture& owner, const QAudioDevice& device, const QAudioFormat& format)
        : owner_(owner), name_(device.description().toStdString()),
          converter_(owner.renderer_, sampleFormat(format.sampleFormat()), format.channelCount(),
                     owner.framesPerCall_) {
        source_ = new QAudioSource(device, format, this);
        // 10 ms of buffering between the server and us: with the analysis block, the sound reaches the
        // display within a block and 20 ms.
        source_->setBufferSize(qsizetype(format.bytesForDuration(10000)));
        QObject::connect(source_, &QAudioSource::stateChanged, this, [this](QAudio::State) { checkError(); });
    }

    bool begin(std::string* error) {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        source_->start(this);
        if (source_->error() != QAudio::NoError || source_->state() == QAudio::StoppedState) {
            *error =
                "the input device \"" + name_ + "\" cannot be opened (" + errorName(source_->error()) + ")";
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

    // [audio-thread] One packet from the server.
    qint64 writeData(const char* data, qint64 length) override {
        const std::uint64_t frames =
            converter_.write(reinterpret_cast<const unsigned char*>(data), std::size_t(length),
                             owner_.channel_.load(std::memory_order_relaxed));
        owner_.frames_.fetch_add(frames, std::memory_order_acq_rel);
        owner_.lastPacketNs_.store(nowNs(), std::memory_order_release);
        return length;
    }

  private:
    void checkError() {
        if (stopping_) return;
        const QAudio::Error error = source_->error();
        if (error == QAudio::NoError || error == QAudio::UnderrunError) return;
        owner_.fail("the input device \"" + name_ + "\" has failed: " + errorName(error));
    }

    AudioCapture& owner_;
    std::string name_;
    CaptureConverter converter_;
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
    onAudioThread([&] {
        auto* stream = new CaptureStream(*this, found, format);
        if (stream->begin(error)) {
            stream_ = stream;
            started = true;
        } else {
            delete stream;
        }
    });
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
        onAudioThread([stream] {
            stream->end();
            delete stream;
        });
        stream_ = nullptr;
    }
    thread_->quit();
    thread_->wait();
    thread_.reset();
}

void AudioCapture::onAudioThread(const std::function<void()>& work) {
    // A receiver of its own on the audio thread for the call, handed back before it goes: the stream itself
    // cannot be the receiver of the call that deletes it.
    QObject context;
    context.moveToThread(thread_.get());
    QMetaObject::invokeMethod(
        &context,
        [&] {
            work();
            context.moveToThread(nullptr);
        },
        Qt::BlockingQueuedConnection);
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
