// SPDX-License-Identifier: MIT
// quillane-baseline [--decode-only | --estimator-only] FILE, the baselines of scripts/bench-analyze: the work
// no analyser of a file can save, and nothing else. libsndfile decodes the file in reads of 65536 frames; by
// default the channels are mixed to mono as the unit mixes them, cut into blocks of 3/55 s, and each block
// goes through the level meter's peak and the tuner core's estimator (--estimator-only: the estimator
// alone; --decode-only: nothing after the decoder). It links libsndfile and the core alone, so its process
// starts as fast as a program can. [main-thread]
#include "core/LevelMeter.h"
#include "core/PeriodEstimator.h"

#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr sf_count_t kReadFrames = 65536;
constexpr double kBlockSeconds = 0.05454545454545454; // 3/55 s, as the unit cuts its blocks

enum class Work { Decode, Estimator, MeterAndEstimator };

int baseline(const std::string& path, Work work) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "quillane-baseline: %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return 1;
    }
    const auto rate = static_cast<float>(info.samplerate);
    const auto channels = static_cast<std::size_t>(info.channels);
    const auto blockFrames = static_cast<std::uint32_t>(static_cast<double>(info.samplerate) * kBlockSeconds);
    std::vector<float> frames(static_cast<std::size_t>(kReadFrames) * channels);
    std::vector<float> block(blockFrames);
    std::uint32_t filled = 0;
    std::uint64_t blocks = 0, decoded = 0;
    double sum = 0; // keeps the results from being optimised away
    for (sf_count_t got; (got = sf_readf_float(file, frames.data(), kReadFrames)) > 0;) {
        decoded += std::uint64_t(got);
        if (work == Work::Decode) {
            sum += frames[0];
            continue;
        }
        for (sf_count_t i = 0; i < got; ++i) {
            float x = frames[std::size_t(i) * channels];
            for (std::size_t c = 1; c < channels; ++c)
                x += frames[std::size_t(i) * channels + c];
            block[filled++] = channels == 1 ? x : x / static_cast<float>(channels);
            if (filled == blockFrames) {
                if (work == Work::MeterAndEstimator)
                    sum += quillane::LevelMeter::levelForPeak(
                        quillane::LevelMeter::peakOf(block.data(), blockFrames));
                sum += quillane::PeriodEstimator::detectPitch(block.data(), blockFrames, rate);
                filled = 0;
                ++blocks;
            }
        }
    }
    sf_close(file);
    std::printf("%llu frames, %llu blocks (%g)\n", static_cast<unsigned long long>(decoded),
                static_cast<unsigned long long>(blocks), sum);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Work work = Work::MeterAndEstimator;
    if (argc == 3 && std::strcmp(argv[1], "--decode-only") == 0) work = Work::Decode;
    if (argc == 3 && std::strcmp(argv[1], "--estimator-only") == 0) work = Work::Estimator;
    if (argc != 2 && (argc != 3 || work == Work::MeterAndEstimator)) {
        std::fprintf(stderr, "usage: quillane-baseline [--decode-only | --estimator-only] FILE\n");
        return 2;
    }
    return baseline(argv[argc - 1], work);
}
