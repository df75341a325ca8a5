// SPDX-License-Identifier: MIT
// quillane-pitchtrack faithful|precise FILE: the tuner core's estimators alone over a sound file, as the
// evaluation of scripts/bench scores them. The file is mixed to mono as the unit mixes it and cut into blocks
// of 3/55 s; each block's estimate is printed as "END-SECONDS<tab>HERTZ" (0 for no pitch), then one line
// "# cpu SECONDS audio SECONDS" with the thread CPU time spent inside the estimator (the least of three
// passes).
// quillane-pitchtrack reference FILE: the scorer's reference pitch of each note, for lines "START END HERTZ"
// on standard input (seconds, and the nominal pitch): from a Hann-windowed spectrum of that whole stretch,
// searched within 60 cents of each of the first four harmonics, the strong partials' frequencies divided by
// their numbers, weighted by their strength. No per-block estimator works this way, so it favours none.
// [main-thread]
#include "core/PeriodEstimator.h"
#include "core/PreciseEstimator.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kBlockSeconds = 0.05454545454545454; // 3/55 s, as the unit cuts its blocks

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Audio {
    std::vector<float> mono;
    int rate = 0;
};

bool load(const std::string& path, Audio& audio) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "quillane-pitchtrack: %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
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
    audio.mono = std::move(mono);
    audio.rate = info.samplerate;
    return true;
}

// The magnitude of the Hann-windowed spectrum of x at `hertz`.
double magnitudeAt(const std::vector<double>& x, double hertz, int rate) {
    const double w = 2.0 * M_PI * hertz / rate;
    // A rotating phasor, renormalised now and then, instead of a sine and cosine per sample.
    double re = 0.0, im = 0.0, c = 1.0, s = 0.0;
    const double dc = std::cos(w), ds = -std::sin(w);
    for (std::size_t n = 0; n < x.size(); ++n) {
        re += x[n] * c;
        im += x[n] * s;
        const double nc = c * dc - s * ds;
        s = c * ds + s * dc;
        c = nc;
        if ((n & 1023) == 1023) {
            const double r = std::sqrt(c * c + s * s);
            c /= r;
            s /= r;
        }
    }
    return std::sqrt(re * re + im * im);
}

// The strongest partial within 60 cents of `hertz`: its frequency and magnitude, the grid refined by a
// parabola through the logarithms of the three points around the peak.
std::pair<double, double> partialNear(const std::vector<double>& x, double hertz, int rate) {
    const double low = hertz * std::pow(2.0, -60.0 / 1200.0), high = hertz * std::pow(2.0, 60.0 / 1200.0);
    const double step = 0.25 * rate / static_cast<double>(x.size()); // a quarter of a bin
    std::vector<double> grid;
    for (double f = low; f <= high; f += step)
        grid.push_back(magnitudeAt(x, f, rate));
    std::size_t top = 0;
    for (std::size_t i = 1; i < grid.size(); ++i)
        if (grid[i] > grid[top]) top = i;
    double f = low + step * static_cast<double>(top);
    if (top > 0 && top + 1 < grid.size()) {
        const double a = std::log(grid[top - 1] + 1e-30), b = std::log(grid[top] + 1e-30),
                     c = std::log(grid[top + 1] + 1e-30);
        const double curve = a - 2.0 * b + c;
        if (curve < 0.0) f += step * 0.5 * (a - c) / curve;
    }
    return {f, grid[top]};
}

int reference(const std::string& path) {
    Audio audio;
    if (!load(path, audio)) return 1;
    double start = 0.0, end = 0.0, nominal = 0.0;
    while (std::scanf("%lf %lf %lf", &start, &end, &nominal) == 3) {
        const auto from = static_cast<std::size_t>(std::max(0.0, start * audio.rate));
        const auto to = std::min(audio.mono.size(), static_cast<std::size_t>(end * audio.rate));
        std::vector<double> x;
        for (std::size_t i = from; i < to; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i - from) / double(to - from));
            x.push_back(audio.mono[i] * hann);
        }
        std::pair<double, double> partials[4];
        double strongest = 0.0;
        for (int k = 0; k < 4; ++k) {
            partials[k] = nominal * (k + 1) < 0.45 * audio.rate
                              ? partialNear(x, nominal * (k + 1), audio.rate)
                              : std::pair{0.0, 0.0};
            strongest = std::max(strongest, partials[k].second);
        }
        // The partials' own estimates of the pitch, weighted by their strength, among those as strong as a
        // tenth of the strongest and within 25 cents of its estimate: a weak or missing partial, or a
        // neighbour within the search, does not move the reference.
        int top = 0;
        for (int k = 1; k < 4; ++k)
            if (partials[k].second > partials[top].second) top = k;
        const double anchor = partials[top].first / (top + 1);
        double weighted = 0.0, weights = 0.0;
        for (int k = 0; k < 4 && strongest > 0.0; ++k) {
            const double f = partials[k].first / (k + 1);
            if (partials[k].second >= 0.1 * strongest && std::fabs(1200.0 * std::log2(f / anchor)) < 25.0) {
                weighted += f * partials[k].second;
                weights += partials[k].second;
            }
        }
        const double found = weights > 0.0 ? weighted / weights : 0.0;
        std::printf("%.6f\n", found);
    }
    return 0;
}

int track(bool precise, const std::string& path) {
    Audio audio;
    if (!load(path, audio)) return 1;
    const std::vector<float>& mono = audio.mono;
    SF_INFO info{};
    info.samplerate = audio.rate;
    const auto blockFrames = static_cast<std::uint32_t>(static_cast<double>(info.samplerate) * kBlockSeconds);
    // Three passes, each with an estimator of its own: the readings of the first, the least CPU time of
    // the three, the one least disturbed by the rest of a shared machine.
    std::vector<float> estimates;
    double cpu = 0.0;
    for (int pass = 0; pass < 3; ++pass) {
        quillane::PreciseEstimator estimator;
        estimator.prepare(info.samplerate, blockFrames);
        std::vector<float> these;
        these.reserve(mono.size() / blockFrames);
        const double start = threadSeconds();
        for (std::size_t at = 0; at + blockFrames <= mono.size(); at += blockFrames)
            these.push_back(precise ? estimator.estimate(mono.data() + at, blockFrames)
                                    : quillane::PeriodEstimator::detectPitch(mono.data() + at, blockFrames,
                                                                             float(info.samplerate)));
        const double spent = threadSeconds() - start;
        cpu = pass == 0 ? spent : std::min(cpu, spent);
        if (pass == 0) estimates = std::move(these);
    }
    for (std::size_t b = 0; b < estimates.size(); ++b)
        std::printf("%.6f\t%.6f\n", double((b + 1) * blockFrames) / info.samplerate, double(estimates[b]));
    std::printf("# cpu %.9f audio %.6f\n", cpu, double(mono.size()) / info.samplerate);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string method = argc == 3 ? argv[1] : "";
    if (method == "reference") return reference(argv[2]);
    if (method != "faithful" && method != "precise") {
        std::fprintf(stderr, "usage: quillane-pitchtrack faithful|precise|reference FILE\n");
        return 2;
    }
    return track(method == "precise", argv[2]);
}
