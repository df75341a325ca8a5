// SPDX-License-Identifier: MIT
// The host's two sources: sound files through libsndfile, and the built-in plucked-string demo, an additive
// model of a plucked string (harmonics weighted as a string plucked near one end, the higher ones dying
// sooner). A file opened by its path reaches libsndfile through reads of a quarter of a mebibyte at block
// boundaries of its file system (FileReader) instead of libsndfile's own 8 KiB ones: a long file takes a
// thirtieth of the system calls. Opened on the main thread; read() runs on the render thread and allocates
// nothing.
#include "host/engine/AudioSource.h"

#include "host/engine/DeclaredLength.h"
#include "host/engine/HostEngine.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

const DemoString kDemoStrings[6] = {
    {"E2", 82.406889, -4.0}, {"A2", 110.0, 0.0},       {"D3", 146.832384, 5.0},
    {"G3", 195.997718, 0.0}, {"B3", 246.941651, -7.0}, {"E4", 329.627557, 3.0},
};

namespace {

// A file as libsndfile's virtual I/O reads it: through one buffer refilled by pread() at the file system's
// block boundaries, a read as large as the buffer going straight to the caller. A failed pread() answers
// what came before it, as the end of the file would; failure() then tells the system's reason.
class FileReader {
  public:
    // Reads of at least this many bytes, a multiple of the file system's block size.
    static constexpr std::size_t kReadBytes = 256 * 1024;

    explicit FileReader(int fd) : fd_(fd) {
        struct stat st {};
        const auto block = std::size_t(::fstat(fd_, &st) == 0 && st.st_blksize > 0 ? st.st_blksize : 4096);
        block_ = block;
        size_ = (kReadBytes + block - 1) / block * block;
        // The buffer of a reader this thread finished with, when one of the size is kept: a fresh one would
        // be faulted in page by page for every file of a batch.
        auto& spare = spareBuffers();
        const auto kept =
            std::find_if(spare.begin(), spare.end(), [&](const auto& b) { return b.first == size_; });
        if (kept != spare.end()) {
            buffer_ = std::move(kept->second);
            spare.erase(kept);
        } else {
            buffer_.reset(new char[size_]); // every byte is written by pread() before it is read
        }
    }
    ~FileReader() {
        ::close(fd_);
        auto& spare = spareBuffers();
        if (spare.size() < kSpareBuffers) spare.emplace_back(size_, std::move(buffer_));
    }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    static SF_VIRTUAL_IO calls() {
        SF_VIRTUAL_IO io{};
        io.get_filelen = [](void* self) { return static_cast<FileReader*>(self)->length(); };
        io.seek = [](sf_count_t offset, int whence, void* self) {
            return static_cast<FileReader*>(self)->seek(offset, whence);
        };
        io.read = [](void* to, sf_count_t count, void* self) {
            return static_cast<FileReader*>(self)->read(static_cast<char*>(to), count);
        };
        io.write = [](const void*, sf_count_t, void*) { return sf_count_t(0); };
        io.tell = [](void* self) { return static_cast<FileReader*>(self)->position_; };
        return io;
    }
    // The system's reason for the last failed read, 0 for none.
    int failure() const { return failure_; }

  private:
    static constexpr std::size_t kSpareBuffers = 2;
    static std::vector<std::pair<std::size_t, std::unique_ptr<char[]>>>& spareBuffers() {
        thread_local std::vector<std::pair<std::size_t, std::unique_ptr<char[]>>> spare;
        return spare;
    }

    sf_count_t length() const {
        struct stat st {};
        return ::fstat(fd_, &st) == 0 ? sf_count_t(st.st_size) : -1;
    }
    sf_count_t seek(sf_count_t offset, int whence) {
        const sf_count_t base = whence == SEEK_CUR ? position_ : whence == SEEK_END ? length() : 0;
        if (base < 0 || base + offset < 0) return -1;
        position_ = base + offset;
        return position_;
    }
    sf_count_t read(char* to, sf_count_t count) {
        sf_count_t done = 0;
        while (done < count) {
            if (position_ >= start_ && position_ < start_ + filled_) {
                const sf_count_t n = std::min(count - done, start_ + filled_ - position_);
                std::memcpy(to + done, buffer_.get() + (position_ - start_), std::size_t(n));
                position_ += n;
                done += n;
                continue;
            }
            const bool straight = std::size_t(count - done) >= size_;
            const sf_count_t at = straight ? position_ : position_ - position_ % sf_count_t(block_);
            char* into = straight ? to + done : buffer_.get();
            const std::size_t want = straight ? std::size_t(count - done) : size_;
            ssize_t n;
            do
                n = ::pread(fd_, into, want, off_t(at));
            while (n < 0 && errno == EINTR);
            if (n < 0) failure_ = errno;
            if (n <= 0) break;
            if (straight) {
                position_ += n;
                done += n;
            } else {
                start_ = at;
                filled_ = n;
                if (position_ >= start_ + filled_) break; // the file ends before the position
            }
        }
        return done;
    }

    int fd_;
    std::size_t block_ = 4096, size_ = 0;
    std::unique_ptr<char[]> buffer_;
    sf_count_t start_ = 0, filled_ = 0; // the file's bytes the buffer holds
    sf_count_t position_ = 0;
    int failure_ = 0;
};

// 16-bit samples to floats in [-1, 1), as libsndfile scales them.
constexpr float kWholeScale = 1.0f / 32768.0f;

// Eight at a time: a loop of fixed length, which the compiler's straight-line vectoriser turns into vector
// instructions (indices in std::size_t: 32-bit ones may wrap, and a group would not be adjacent).
void scaleWhole(const short* __restrict in, Float32* __restrict out, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (std::size_t k = 0; k < 8; ++k)
            out[i + k] = float(in[i + k]) * kWholeScale;
    for (; i < n; ++i)
        out[i] = float(in[i]) * kWholeScale;
}

class SoundFile final : public AudioSource {
  public:
    // declared: what the header promises beyond what libsndfile found, for a file opened by its path;
    // reader: what libsndfile reads that file through, or null for standard input.
    SoundFile(std::string path, SNDFILE* file, const SF_INFO& info, UInt32 maxFrames,
              const DeclaredLength& declared, std::unique_ptr<FileReader> reader)
        : path_(std::move(path)), reader_(std::move(reader)), file_(file), info_(info),
          pieceFrames_(
              std::clamp<UInt32>(kInterleavedSamples / UInt32(info.channels), 1, std::max(maxFrames, 1u))),
          wholeSamples_((info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16),
          interleaved_(info.channels == 1 || wholeSamples_
                           ? 0
                           : std::size_t(pieceFrames_) * std::size_t(info.channels)),
          // Every sample is written by libsndfile before it is read: no zeros first.
          samples16_(wholeSamples_ ? new short[std::size_t(pieceFrames_) * std::size_t(info.channels)]
                                   : nullptr),
          promisedFrames_(promised() ? info.frames : -1) {
        if (!declared.cutShort) return;
        if (declared.promisedShare > 1 && promised())
            promisedFrames_ = std::max<std::int64_t>(
                info.frames + 1, std::llround(double(info.frames) * declared.promisedShare));
        else
            cutReason_ = "the stream ends without its last page: the file is cut short";
    }
    ~SoundFile() override { sf_close(file_); }

    double sampleRate() const override { return info_.samplerate; }
    UInt32 channels() const override { return static_cast<UInt32>(info_.channels); }
    std::int64_t frames() const override { return promised() ? info_.frames : -1; }
    std::string name() const override { return path_ == "-" ? "standard input" : path_; }

    UInt32 read(Float32* const* channels, UInt32 asked) override {
        if (!fault_.empty()) throw HostError(fault_);
        const UInt32 count = this->channels();
        // libsndfile reads no further than the length it found, and fills with zeros whatever is asked
        // beyond it: asked for no more than is left, it fills nothing.
        const UInt32 frames =
            promised() ? UInt32(std::clamp<std::int64_t>(info_.frames - position_, 0, asked)) : asked;
        UInt32 n = 0;
        if (wholeSamples_) {
            n = readWhole(channels, frames);
        } else if (count == 1) {
            // One channel is its own interleaving: it is read where it goes.
            n = static_cast<UInt32>(
                std::clamp<sf_count_t>(sf_readf_float(file_, channels[0], frames), 0, frames));
        } else {
            // In pieces of the interleaving buffer, whose size does not grow with the channels.
            while (n < frames) {
                const UInt32 want = std::min(frames - n, pieceFrames_);
                const auto got = static_cast<UInt32>(
                    std::clamp<sf_count_t>(sf_readf_float(file_, interleaved_.data(), want), 0, want));
                for (UInt32 c = 0; c < count; ++c) {
                    const float* in = interleaved_.data() + c;
                    Float32* out = channels[c] + n;
                    for (UInt32 i = 0; i < got; ++i)
                        out[i] = in[std::size_t(i) * count];
                }
                n += got;
                if (got < want) break;
            }
        }
        position_ += n;
        // A short read is the end of the file only when the decoder saw no fault and the header's length
        // (when it gives one) is reached; the frames before a fault are answered first, the fault next time.
        if (n < asked) {
            std::string reason;
            if (sf_error(file_) != SF_ERR_NO_ERROR)
                reason = sf_strerror(file_);
            else if (reader_ && reader_->failure() != 0)
                reason = std::strerror(reader_->failure());
            else if (promisedFrames_ >= 0 && position_ < promisedFrames_)
                reason = "the file ends before the " + seconds(promisedFrames_) + " s its header promises";
            else if (!cutReason_.empty())
                reason = cutReason_;
            if (!reason.empty()) {
                fault_ = name() + ": read error at " + seconds(position_) + " s: " + reason;
                if (n == 0) throw HostError(fault_);
            }
        }
        return n;
    }

  private:
    // A file of 16-bit samples, read as the integers it holds and scaled here, in pieces of the buffer. The
    // same floats as libsndfile's float reads give (an integer of 16 bits times 2^-15 is exact in a float,
    // however it is computed), at a fraction of their cost: libsndfile converts one sample at a time.
    UInt32 readWhole(Float32* const* channels, UInt32 frames) {
        const UInt32 count = this->channels();
        UInt32 n = 0;
        while (n < frames) {
            const UInt32 want = std::min(frames - n, pieceFrames_);
            const auto got = static_cast<UInt32>(
                std::clamp<sf_count_t>(sf_readf_short(file_, samples16_.get(), want), 0, want));
            const short* in = samples16_.get();
            if (count == 1) {
                scaleWhole(in, channels[0] + n, got);
            } else {
                for (UInt32 c = 0; c < count; ++c) {
                    Float32* out = channels[c] + n;
                    for (UInt32 i = 0; i < got; ++i)
                        out[i] = float(in[std::size_t(i) * count + c]) * kWholeScale;
                }
            }
            n += got;
            if (got < want) break;
        }
        return n;
    }

    // Whether the header tells the length (a stream may not).
    bool promised() const { return info_.frames >= 0 && info_.frames != SF_COUNT_MAX; }
    std::string seconds(std::int64_t frames) const {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", double(frames) / info_.samplerate);
        return text;
    }

    // Samples of the interleaving buffer: a file of many channels is read in pieces of fewer frames.
    static constexpr UInt32 kInterleavedSamples = 1 << 16;

    std::string path_;
    std::unique_ptr<FileReader> reader_; // closed after file_
    SNDFILE* file_;
    SF_INFO info_;
    UInt32 pieceFrames_; // frames of one piece
    bool wholeSamples_;  // 16-bit samples: read as integers
    std::vector<float> interleaved_;
    std::unique_ptr<short[]> samples16_; // the integers of one piece, interleaved
    // The length the header promises, beyond the frames libsndfile found when the file is cut short; -1
    // when it tells none. An Ogg stream tells no length: the reason its end is no end instead.
    std::int64_t promisedFrames_;
    std::string cutReason_;
    std::int64_t position_ = 0;
    std::string fault_; // set once a read met a fault; every later read throws it
};

// One string at a time: plucked at the start of its slot, damped just before the next one.
class PluckedStrings final : public AudioSource {
  public:
    PluckedStrings() {
        slotFrames_ = static_cast<std::int64_t>(std::llround(kDemoStringSeconds * kRate));
        leadFrames_ = static_cast<std::int64_t>(std::llround(kDemoLeadIn * kRate));
        total_ = leadFrames_ + 6 * slotFrames_;
        harmonics_.reserve(kMaxHarmonics); // plucking on the render thread allocates nothing
    }

    double sampleRate() const override { return kRate; }
    UInt32 channels() const override { return 2; }
    std::int64_t frames() const override { return total_; }
    std::string name() const override { return "the built-in demo (six open guitar strings)"; }

    UInt32 read(Float32* const* channels, UInt32 frames) override {
        const auto n = static_cast<UInt32>(std::clamp<std::int64_t>(total_ - position_, 0, frames));
        for (UInt32 i = 0; i < n; ++i, ++position_) {
            const double x = next();
            channels[0][i] = static_cast<Float32>(x);
            channels[1][i] = static_cast<Float32>(kRightGain * x);
        }
        return n;
    }

  private:
    static constexpr double kRate = 44100.0;
    static constexpr double kPi = 3.14159265358979323846;
    static constexpr double kPeak = 0.5;           // -6 dBFS at the pluck
    static constexpr double kRightGain = 0.8;      // the guitar sits a little left of centre
    static constexpr double kPluckPoint = 0.22;    // fraction of the string length from the bridge
    static constexpr double kFundamentalTau = 1.6; // seconds for the fundamental to fall by 1/e
    static constexpr double kAttack = 0.002;       // seconds: no click at the pluck
    static constexpr double kDamp = 0.1;           // seconds of damping at the end of a slot
    static constexpr int kMaxHarmonics = 30;
    static constexpr double kHighestHarmonicHz = 6000.0;

    // A harmonic as a phasor rotated once per sample and a decaying amplitude: no sine per sample.
    struct Harmonic {
        double c, s, cw, sw, amplitude, decay;
    };

    void pluck(int string) {
        const double f = kDemoStrings[string].nominalHz * std::pow(2.0, kDemoStrings[string].cents / 1200.0);
        harmonics_.clear();
        double sum = 0;
        for (int n = 1; n <= kMaxHarmonics && n * f < kHighestHarmonicHz; ++n) {
            // A string plucked at one point: the nth mode is excited as sin(n pi p) / n^2.
            const double weight = std::sin(n * kPi * kPluckPoint) / (n * n);
            const double w = 2.0 * kPi * n * f / kRate;
            const double tau = kFundamentalTau / (1.0 + 0.5 * (n - 1));
            harmonics_.push_back(
                {1.0, 0.0, std::cos(w), std::sin(w), weight, std::exp(-1.0 / (tau * kRate))});
            sum += std::abs(weight);
        }
        for (Harmonic& h : harmonics_)
            h.amplitude *= kPeak / sum;
    }

    double next() {
        const std::int64_t t = position_ - leadFrames_;
        if (t < 0) return 0.0;
        const auto string = static_cast<int>(t / slotFrames_);
        const std::int64_t inSlot = t % slotFrames_;
        if (inSlot == 0) pluck(string);
        const double seconds = double(inSlot) / kRate;
        double envelope = std::min(1.0, seconds / kAttack);
        const double untilNext = kDemoStringSeconds - seconds;
        if (untilNext < kDamp) envelope *= untilNext / kDamp;
        double x = 0;
        for (Harmonic& h : harmonics_) {
            x += h.amplitude * h.s;
            const double c = h.c * h.cw - h.s * h.sw;
            h.s = h.s * h.cw + h.c * h.sw;
            h.c = c;
            h.amplitude *= h.decay;
        }
        return envelope * x;
    }

    std::int64_t slotFrames_ = 0, leadFrames_ = 0, total_ = 0, position_ = 0;
    std::vector<Harmonic> harmonics_;
};

} // namespace

std::unique_ptr<AudioSource> openSoundFile(const std::string& path, UInt32 maxFrames) {
    SF_INFO info{};
    SNDFILE* file = nullptr;
    std::unique_ptr<FileReader> reader;
    const bool standardInput = path == "-";
    const std::string name = standardInput ? "standard input" : path;
    if (standardInput) {
        // libsndfile reads a stream as it comes when it cannot seek; the descriptor stays the process's.
        file = sf_open_fd(STDIN_FILENO, SFM_READ, &info, SF_FALSE);
    } else {
        std::error_code ec;
        const bool exists = std::filesystem::exists(path, ec);
        if (ec && ec != std::errc::no_such_file_or_directory)
            throw HostError(path + ": cannot be read (" + ec.message() + ")");
        if (!exists) throw HostError(path + ": no such file");
        if (std::filesystem::is_directory(path, ec))
            throw HostError(path + ": is a folder, not a sound file");
        if (::access(path.c_str(), R_OK) != 0)
            throw HostError(path + ": cannot be read (" + std::strerror(errno) + ")");
        // A regular file is read through the reader; anything else (a FIFO, a device) as libsndfile reads it.
        if (std::filesystem::is_regular_file(path, ec)) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) throw HostError(path + ": cannot be read (" + std::strerror(errno) + ")");
            reader = std::make_unique<FileReader>(fd);
            SF_VIRTUAL_IO io = FileReader::calls();
            file = sf_open_virtual(&io, SFM_READ, &info, reader.get());
        } else {
            file = sf_open(path.c_str(), SFM_READ, &info);
        }
    }
    if (file == nullptr)
        throw HostError(name + ": not a sound file libsndfile can read (" + sf_strerror(nullptr) + ")");
    auto refuse = [&](const std::string& why) {
        sf_close(file);
        throw HostError(name + ": " + why);
    };
    if (info.channels <= 0) refuse("has no channels");
    if (info.samplerate <= 0) refuse("has no sample rate");
    if (info.samplerate > kMaxFileSampleRate)
        refuse("a sample rate of " + std::to_string(info.samplerate) + " Hz is more than the tuner takes (" +
               std::to_string(kMaxFileSampleRate) + " Hz at most)");
    // Through a pipe libsndfile keeps the header's length; by path it trims it to what the file holds.
    return std::make_unique<SoundFile>(path, file, info, maxFrames,
                                       standardInput ? DeclaredLength{} : DeclaredLength::of(path),
                                       std::move(reader));
}

std::unique_ptr<AudioSource> openDemo() {
    return std::make_unique<PluckedStrings>();
}
