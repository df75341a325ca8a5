// SPDX-License-Identifier: MIT
// quillane-benchtool, the helper of scripts/bench-analyze. `make FILE SECONDS [mono]` writes a long WAV (the
// demo's six strings over and over, stereo unless told); `concat FILE SECONDS INPUT...` writes a mono 16-bit
// WAV at 44100 Hz of the inputs one after another, over and over (each mixed down to mono; inputs at other
// rates are refused); `split FILE SECONDS OUTPUT...` writes consecutive SECONDS-long pieces of FILE, one per
// OUTPUT, starting over at the beginning when FILE ends; `spread FILE CHANNELS OUTPUT` writes FILE's first
// channel to every one of CHANNELS; `rss PROGRAM ARG...` runs a program and prints its peak resident memory
// in MB. [main-thread]
#include "host/engine/AudioSource.h"
#include "host/engine/HostEngine.h"

#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr UInt32 kFramesPerCall = 512;
constexpr sf_count_t kReadFrames = 65536; // frames per read of split
constexpr int kConcatRate = 44100;

struct SoundFile {
    SNDFILE* file = nullptr;
    SF_INFO info{};
    SoundFile(const std::string& path, int mode, const SF_INFO& format = {}) : info(format) {
        file = sf_open(path.c_str(), mode, &info);
        if (file == nullptr) throw HostError(path + ": " + sf_strerror(nullptr));
    }
    ~SoundFile() { sf_close(file); }
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;
};

SF_INFO wavFormat(int rate, int channels) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    return info;
}

int make(const std::string& path, double seconds, bool mono) {
    std::unique_ptr<AudioSource> demo = openDemo();
    SoundFile out(path, SFM_WRITE, wavFormat(static_cast<int>(demo->sampleRate()), mono ? 1 : 2));
    auto left = static_cast<std::int64_t>(seconds * demo->sampleRate());
    std::vector<Float32> l(kFramesPerCall), r(kFramesPerCall), interleaved(2 * kFramesPerCall);
    Float32* channels[2] = {l.data(), r.data()};
    while (left > 0) {
        const auto want = static_cast<UInt32>(std::min<std::int64_t>(left, kFramesPerCall));
        UInt32 got = demo->read(channels, want);
        if (got == 0) { // the demo ended: pluck the strings again
            demo = openDemo();
            continue;
        }
        if (mono) {
            sf_writef_float(out.file, l.data(), got);
        } else {
            for (UInt32 i = 0; i < got; ++i) {
                interleaved[2 * i] = l[i];
                interleaved[2 * i + 1] = r[i];
            }
            sf_writef_float(out.file, interleaved.data(), got);
        }
        left -= got;
    }
    return 0;
}

// Mono samples of a whole file, mixed as the unit mixes: the sum of the channels over their count.
std::vector<float> readMono(const std::string& path) {
    SoundFile in(path, SFM_READ);
    if (in.info.samplerate != kConcatRate)
        throw HostError(path + ": " + std::to_string(in.info.samplerate) + " Hz, not " +
                        std::to_string(kConcatRate));
    std::vector<float> frames(static_cast<std::size_t>(in.info.frames * in.info.channels));
    const sf_count_t got = sf_readf_float(in.file, frames.data(), in.info.frames);
    std::vector<float> mono(static_cast<std::size_t>(got));
    for (std::size_t i = 0; i < mono.size(); ++i) {
        float sum = 0;
        for (int c = 0; c < in.info.channels; ++c)
            sum += frames[i * std::size_t(in.info.channels) + std::size_t(c)];
        mono[i] = sum / static_cast<float>(in.info.channels);
    }
    return mono;
}

int concat(const std::string& path, double seconds, const std::vector<std::string>& inputs) {
    std::vector<std::vector<float>> pieces;
    for (const std::string& input : inputs)
        pieces.push_back(readMono(input));
    SoundFile out(path, SFM_WRITE, wavFormat(kConcatRate, 1));
    auto left = static_cast<sf_count_t>(seconds * kConcatRate);
    for (std::size_t i = 0; left > 0; i = (i + 1) % pieces.size()) {
        const sf_count_t n = std::min<sf_count_t>(left, static_cast<sf_count_t>(pieces[i].size()));
        sf_writef_float(out.file, pieces[i].data(), n);
        left -= n;
    }
    return 0;
}

int split(const std::string& path, double seconds, const std::vector<std::string>& outputs) {
    SoundFile in(path, SFM_READ);
    const auto pieceFrames = static_cast<sf_count_t>(seconds * in.info.samplerate);
    std::vector<float> buffer(static_cast<std::size_t>(kReadFrames * in.info.channels));
    for (const std::string& output : outputs) {
        SoundFile out(output, SFM_WRITE, wavFormat(in.info.samplerate, in.info.channels));
        for (sf_count_t left = pieceFrames; left > 0;) {
            sf_count_t got = sf_readf_float(in.file, buffer.data(), std::min(left, kReadFrames));
            if (got <= 0) { // the end: start over
                sf_seek(in.file, 0, SEEK_SET);
                continue;
            }
            sf_writef_float(out.file, buffer.data(), got);
            left -= got;
        }
    }
    return 0;
}

int spread(const std::string& path, int channels, const std::string& output) {
    SoundFile in(path, SFM_READ);
    SoundFile out(output, SFM_WRITE, wavFormat(in.info.samplerate, channels));
    std::vector<float> frame(static_cast<std::size_t>(in.info.channels)),
        wide(static_cast<std::size_t>(channels));
    while (sf_readf_float(in.file, frame.data(), 1) == 1) {
        std::fill(wide.begin(), wide.end(), frame[0]);
        sf_writef_float(out.file, wide.data(), 1);
    }
    return 0;
}

// The peak resident set of one run of a program (its output discarded), in MB; fails when the program does.
int rss(char** argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
        execv(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "quillane-benchtool: %s failed\n", argv[0]);
        return 1;
    }
    std::printf("%.1f\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        const std::vector<std::string> rest(argv + std::min(argc, 4), argv + argc);
        if (command == "make" && (argc == 4 || (argc == 5 && std::string(argv[4]) == "mono")))
            return make(argv[2], std::atof(argv[3]), argc == 5);
        if (command == "concat" && argc >= 5) return concat(argv[2], std::atof(argv[3]), rest);
        if (command == "split" && argc >= 5) return split(argv[2], std::atof(argv[3]), rest);
        if (command == "spread" && argc == 5) return spread(argv[2], std::atoi(argv[3]), argv[4]);
        if (command == "rss" && argc >= 3) return rss(argv + 2);
        std::fprintf(stderr,
                     "usage: quillane-benchtool make FILE SECONDS [mono] | concat FILE SECONDS INPUT... | "
                     "split FILE SECONDS OUTPUT... | spread FILE CHANNELS OUTPUT | rss PROGRAM ARG...\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillane-benchtool: %s\n", e.what());
        return 1;
    }
}
