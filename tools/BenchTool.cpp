// SPDX-License-Identifier: MIT
// quillane-benchtool, the helper of scripts/bench-analyze: `make FILE SECONDS` writes a long stereo WAV (the
// demo's six strings over and over), `decode FILE` reads a file to its end exactly as the host reads it
// (libsndfile, 512-frame calls, split into channels) and nothing more: the baseline analyze is measured
// against. [main-thread]
#include "host/AudioSource.h"
#include "host/HostEngine.h"

#include <sndfile.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr UInt32 kFramesPerCall = 512;

int make(const std::string& path, double seconds) {
    std::unique_ptr<AudioSource> demo = openDemo();
    SF_INFO info{};
    info.samplerate = static_cast<int>(demo->sampleRate());
    info.channels = static_cast<int>(demo->channels());
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw HostError(path + ": cannot be written (" + sf_strerror(nullptr) + ")");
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
        for (UInt32 i = 0; i < got; ++i) {
            interleaved[2 * i] = l[i];
            interleaved[2 * i + 1] = r[i];
        }
        sf_writef_float(file, interleaved.data(), got);
        left -= got;
    }
    sf_close(file);
    return 0;
}

int decode(const std::string& path) {
    std::unique_ptr<AudioSource> source = openSoundFile(path, kFramesPerCall);
    std::vector<std::vector<Float32>> buffers(source->channels(), std::vector<Float32>(kFramesPerCall));
    std::vector<Float32*> channels;
    for (auto& b : buffers)
        channels.push_back(b.data());
    std::uint64_t frames = 0;
    double sum = 0; // keeps the reads from being optimised away
    for (UInt32 got; (got = source->read(channels.data(), kFramesPerCall)) > 0;) {
        frames += got;
        sum += channels[0][0];
    }
    std::printf("%llu frames (%g)\n", static_cast<unsigned long long>(frames), sum);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "make" && argc == 4) return make(argv[2], std::atof(argv[3]));
        if (command == "decode" && argc == 3) return decode(argv[2]);
        std::fprintf(stderr, "usage: quillane-benchtool make FILE SECONDS | decode FILE\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillane-benchtool: %s\n", e.what());
        return 1;
    }
}
