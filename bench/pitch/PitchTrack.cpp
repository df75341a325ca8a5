// SPDX-License-Identifier: MIT
// quillane-pitchtrack faithful|precise FILE: the tuner core's estimators alone over a sound file, as the
// evaluation of scripts/bench scores them. The file is mixed to mono as the unit mixes it and cut into blocks
// of 3/55 s; each block's estimate is printed as "END-SECONDS<tab>HERTZ" (0 for no pitch), then one line
// "# cpu SECONDS audio SECONDS" with the thread CPU time spent inside the estimator. [main-thread]
#include "core/PeriodEstimator.h"
#include "core/PreciseEstimator.h"

#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr double kBlockSeconds = 0.05454545454545454; // 3/55 s, as the unit cuts its blocks

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

int track(bool precise, const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "quillane-pitchtrack: %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return 1;
    }
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<float> frames(static_cast<std::size_t>(info.frames) * channels);
    const sf_count_t got = sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    std::vector<float> mono(static_cast<std::size_t>(got));
    for (std::size_t i = 0; i < mono.size(); ++i) {
        float x = 0.0f;
        for (std::size_t c = 0; c < channels; ++c)
            x += frames[i * channels + c];
        mono[i] = x / static_cast<float>(channels);
    }
    const auto blockFrames = static_cast<std::uint32_t>(static_cast<double>(info.samplerate) * kBlockSeconds);
    quillane::PreciseEstimator estimator;
    estimator.prepare(info.samplerate, blockFrames);
    std::vector<float> estimates;
    const double start = threadSeconds();
    for (std::size_t at = 0; at + blockFrames <= mono.size(); at += blockFrames)
        estimates.push_back(precise ? estimator.estimate(mono.data() + at, blockFrames)
                                    : quillane::PeriodEstimator::detectPitch(mono.data() + at, blockFrames,
                                                                             float(info.samplerate)));
    const double cpu = threadSeconds() - start;
    for (std::size_t b = 0; b < estimates.size(); ++b)
        std::printf("%.6f\t%.6f\n", double((b + 1) * blockFrames) / info.samplerate, double(estimates[b]));
    std::printf("# cpu %.9f audio %.6f\n", cpu, double(mono.size()) / info.samplerate);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string method = argc == 3 ? argv[1] : "";
    if (method != "faithful" && method != "precise") {
        std::fprintf(stderr, "usage: quillane-pitchtrack faithful|precise FILE\n");
        return 2;
    }
    return track(method == "precise", argv[2]);
}
