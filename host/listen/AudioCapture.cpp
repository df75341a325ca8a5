// SPDX-License-Identifier: MIT
// The capture's audio thread turns a libpulse main loop of its own, so that the sound server's packets
// arrive however busy the main thread is with drawing. The read callback converts and renders there,
// allocating nothing: the converter is made before the stream is connected. The main thread waits for the
// first packet in short steps, so that a stream the server takes but never starts, and Ctrl-C, end the wait.
#include "host/listen/AudioCapture.h"

#include "host/cli/Interrupts.h"
#include "host/listen/CaptureConverter.h"
#include "host/listen/PulseClient.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>

#include <chrono>

namespace {

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// The stream of one start(): made and destroyed on the main thread while its loop does not run, run() on the
// audio thread.
class CaptureStream {
  public:
    enum class Phase { Starting, Started, Failed };

    CaptureStream(AudioCapture& owner, const InputDevice& device) : owner_(owner), device_(device) {}
    ~CaptureStream() {
        if (stream_ != nullptr) {
            pa_stream_set_read_callback(stream_, nullptr, nullptr);
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
    }
    CaptureStream(const CaptureStream&) = delete;
    CaptureStream& operator=(const CaptureStream&) = delete;

    Phase phase() const { return phase_.load(std::memory_order_acquire); }
    const std::string& startError() const { return startError_; } // once phase() is Failed
    // [any-thread]
    void requestStop() {
        stopping_.store(true, std::memory_order_release);
        client_.wakeUp();
    }

    // [audio-thread] Connects, opens the stream and delivers its packets until requestStop().
    void run() {
        const auto keepWaiting = [this] { return !stopping_.load(std::memory_order_acquire); };
        std::string error;
        if (!client_.connect(keepWaiting, &error))
            return startFailed("the sound server cannot be reached (" + error + ")");
        if (!openStream()) return;
        while (keepWaiting() && client_.turn(100)) {
            if (!client_.connected()) break;
        }
        if (!keepWaiting()) return;
        const std::string reason = "the sound server has gone away (" + client_.lastError() + ")";
        if (phase() == Phase::Started)
            owner_.fail(reason);
        else
            startFailed(reason);
    }

  private:
    struct SourceQuery {
        bool done = false, found = false;
        pa_sample_spec spec{};
        pa_channel_map map{};
    };

    static void sourceInfo(pa_context*, const pa_source_info* info, int last, void* data) {
        auto* query = static_cast<SourceQuery*>(data);
        if (last != 0 || info == nullptr) {
            query->done = true;
            return;
        }
        query->found = true;
        query->spec = info->sample_spec;
        query->map = info->channel_map;
    }

    bool openStream() {
        const auto keepWaiting = [this] { return !stopping_.load(std::memory_order_acquire); };
        // The source's own channel map: the server then hands the channels over as it lists them, none
        // mixed into another and none left out, whatever their positions (aux0 ... aux31 on an interface).
        SourceQuery query;
        pa_operation* request =
            pa_context_get_source_info_by_name(client_.context(), device_.id.c_str(), sourceInfo, &query);
        const bool answered = request != nullptr && client_.runUntil([&] { return query.done; }, keepWaiting);
        if (request != nullptr) {
            pa_operation_cancel(request);
            pa_operation_unref(request);
        }
        if (!answered) {
            if (keepWaiting()) startFailed("the sound server failed (" + client_.lastError() + ")");
            return false;
        }
        if (!query.found) {
            startFailed("the input device \"" + device_.name + "\" is not there any more");
            return false;
        }
        pa_sample_spec spec = query.spec;
        spec.format = PA_SAMPLE_FLOAT32NE;
        // The rate the renderer was prepared for; the server converts should the device have changed since.
        if (device_.sampleRate > 0) spec.rate = std::uint32_t(device_.sampleRate);
        converter_ = std::make_unique<CaptureConverter>(owner_.renderer_, CaptureSampleFormat::Float32,
                                                        spec.channels, owner_.framesPerCall_);
        stream_ = pa_stream_new(client_.context(), "quillane listen", &spec, &query.map);
        if (stream_ == nullptr) {
            startFailed(cannotOpen());
            return false;
        }
        pa_stream_set_read_callback(stream_, readable, this);
        pa_stream_set_state_callback(stream_, stateChanged, this);
        pa_buffer_attr attributes;
        attributes.maxlength = std::uint32_t(-1);
        attributes.tlength = attributes.prebuf = attributes.minreq = std::uint32_t(-1);
        attributes.fragsize = std::uint32_t(pa_usec_to_bytes(AudioCapture::kFragmentUsec, &spec));
        // Never moved to another source: a tuner told which input to hear must not hear another one.
        if (pa_stream_connect_record(stream_, device_.id.c_str(), &attributes,
                                     pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE)) < 0) {
            startFailed(cannotOpen());
            return false;
        }
        return true;
    }

    std::string cannotOpen() const {
        return "the input device \"" + device_.name + "\" cannot be opened (" + client_.lastError() + ")";
    }

    void startFailed(const std::string& message) {
        if (phase() != Phase::Starting) return;
        startError_ = message;
        phase_.store(Phase::Failed, std::memory_order_release);
    }

    static void stateChanged(pa_stream* stream, void* data) {
        auto* self = static_cast<CaptureStream*>(data);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state != PA_STREAM_FAILED && state != PA_STREAM_TERMINATED) return;
        if (self->stopping_.load(std::memory_order_acquire)) return;
        if (self->phase() == Phase::Starting)
            self->startFailed(self->cannotOpen());
        else
            self->owner_.fail("the input device \"" + self->device_.name + "\" has failed (" +
                              self->client_.lastError() + ")");
    }

    // [audio-thread] Packets from the server.
    static void readable(pa_stream* stream, std::size_t, void* data) {
        auto* self = static_cast<CaptureStream*>(data);
        const void* bytes = nullptr;
        std::size_t length = 0;
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &bytes, &length) == 0) {
            if (length == 0) break; // nothing yet
            if (bytes != nullptr) {
                const std::uint64_t frames =
                    self->converter_->write(static_cast<const unsigned char*>(bytes), length,
                                            self->owner_.channel_.load(std::memory_order_relaxed));
                self->owner_.frames_.fetch_add(frames, std::memory_order_acq_rel);
                self->owner_.lastPacketNs_.store(nowNs(), std::memory_order_release);
                if (self->phase() == Phase::Starting)
                    self->phase_.store(Phase::Started, std::memory_order_release);
            }
            pa_stream_drop(stream); // a hole (no bytes) is dropped alike
        }
        self->owner_.renderer_.callsDone();
    }

    AudioCapture& owner_;
    InputDevice device_;
    PulseClient client_;
    pa_stream* stream_ = nullptr;
    std::unique_ptr<CaptureConverter> converter_;
    std::atomic<Phase> phase_{Phase::Starting};
    std::atomic<bool> stopping_{false};
    std::string startError_; // written once before phase_ becomes Failed
};

AudioCapture::AudioCapture(InPlaceRenderer& renderer, UInt32 framesPerCall)
    : renderer_(renderer), framesPerCall_(framesPerCall) {}

AudioCapture::~AudioCapture() {
    stop();
}

bool AudioCapture::nativeFormat(const InputDevice& device, double* sampleRate, int* channels,
                                std::string* error) {
    std::string problem;
    for (const InputDevice& d : inputDevices(&problem))
        if (d.id == device.id) {
            if (d.sampleRate <= 0 || d.channels <= 0) break;
            *sampleRate = d.sampleRate;
            *channels = d.channels;
            return true;
        }
    if (!problem.empty())
        *error = problem;
    else if (interrupted())
        error->clear();
    else
        *error = "the input device \"" + device.name + "\" is not there any more";
    return false;
}

bool AudioCapture::start(const InputDevice& device, std::string* error) {
    stop();
    failed_.store(false, std::memory_order_release);
    failure_.clear();
    frames_.store(0, std::memory_order_release);
    lastPacketNs_.store(nowNs(), std::memory_order_release);
    stream_ = std::make_unique<CaptureStream>(*this, device);
    thread_ = std::thread([stream = stream_.get()] { stream->run(); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
    for (;;) {
        const CaptureStream::Phase phase = stream_->phase();
        if (phase == CaptureStream::Phase::Started) return true;
        if (phase == CaptureStream::Phase::Failed) {
            *error = stream_->startError();
            break;
        }
        if (interrupted()) {
            error->clear();
            break;
        }
        if (std::chrono::steady_clock::now() > until) {
            *error = "the input device \"" + device.name +
                     "\" delivers nothing: the sound server took the "
                     "stream but did not start it within " +
                     std::to_string(kStartSeconds) + " s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop();
    return false;
}

void AudioCapture::stop() {
    if (!stream_) return;
    stream_->requestStop();
    if (thread_.joinable()) thread_.join();
    stream_.reset();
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
