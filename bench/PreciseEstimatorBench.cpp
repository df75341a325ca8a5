// SPDX-License-Identifier: MIT
// Benchmark of the precise estimator on streams of 2405-sample blocks (55 ms at 44100 Hz) of six signals,
// each beside the faithful estimator on the same blocks in the same run, the baseline. Each iteration takes
// the next block of two seconds of the signal, so the window and the held note move as they do in use.
// Prints the ratio per signal and over all six; the goal is at most 10. Single-threaded.
#include "BenchTable.h"
#include "core/PeriodEstimator.h"
#include "core/PreciseEstimator.h"
#include "support/Signals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBlockFrames = 2405;
constexpr std::size_t kBlocks = 37; // two seconds
constexpr double kRate = 44100.0;

// Harmonics at the given amplitudes, below 0.45 of the rate.
std::vector<float> harmonics(double frequency, std::vector<double> amplitudes, float peak) {
    std::vector<float> out(kBlockFrames * kBlocks);
    double sum = 0.0;
    for (double a : amplitudes)
        sum += a;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate;
        double v = 0.0;
        for (std::size_t k = 1; k <= amplitudes.size(); ++k)
            if (k * frequency < 0.45 * kRate)
                v += amplitudes[k - 1] * std::sin(2.0 * M_PI * k * frequency * t);
        out[i] = float(peak * v / sum);
    }
    return out;
}

struct Signal {
    const char* name;
    std::vector<float> samples;
};

const std::vector<Signal>& signals() {
    static const std::vector<Signal> made = [] {
        std::vector<Signal> s;
        std::vector<float> pluck(kBlockFrames * kBlocks), noise(kBlockFrames * kBlocks);
        quillane::test::Plucked(82.41, kRate, 0.7f, 1.0).fill(pluck.data(), pluck.size());
        quillane::test::Noise(12345, 0.5f).fill(noise.data(), noise.size());
        s.push_back({"PluckedE2", pluck});
        s.push_back({"BassE1", harmonics(41.2, {0.3, 1.0, 0.7, 0.5, 0.4, 0.3}, 0.7f)});
        s.push_back({"ViolinA4", harmonics(440.0, {1.0, 0.5, 0.33, 0.25, 0.2, 0.17, 0.14, 0.12}, 0.5f)});
        s.push_back({"FluteC7", harmonics(2093.0, {1.0, 0.3, 0.1}, 0.5f)});
        s.push_back({"Noise", noise});
        s.push_back({"Silence", std::vector<float>(kBlockFrames * kBlocks, 0.0f)});
        return s;
    }();
    return made;
}

void faithful(benchmark::State& state) {
    const std::vector<float>& x = signals()[std::size_t(state.range(0))].samples;
    std::size_t block = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(quillane::PeriodEstimator::detectPitch(x.data() + block * kBlockFrames,
                                                                        kBlockFrames, float(kRate)));
        block = (block + 1) % kBlocks;
    }
}

void precise(benchmark::State& state) {
    const std::vector<float>& x = signals()[std::size_t(state.range(0))].samples;
    quillane::PreciseEstimator estimator;
    estimator.prepare(kRate, kBlockFrames);
    std::size_t block = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(estimator.estimate(x.data() + block * kBlockFrames, kBlockFrames));
        block = (block + 1) % kBlocks;
    }
}

} // namespace

int main(int argc, char** argv) {
    for (std::size_t i = 0; i < signals().size(); ++i)
        for (auto [name, fn] : {std::pair{"Faithful", &faithful}, std::pair{"Precise", &precise}})
            bench::repeatForFastest(
                benchmark::RegisterBenchmark((std::string(name) + "/" + signals()[i].name).c_str(), fn)
                    ->Arg(int64_t(i))
                    ->MinTime(0.05));
    bench::FastestRunReporter reporter;
    if (!bench::runInterleaved(argc, argv, reporter)) return 1;

    std::printf(
        "\nPreciseEstimator::estimate against PeriodEstimator::detectPitch on the same %zu-sample blocks "
        "(fastest of 9 repetitions, CPU time; goal: ratio <= 10)\n",
        kBlockFrames);
    double preciseSum = 0.0, faithfulSum = 0.0;
    for (const Signal& s : signals()) {
        const auto f = reporter.fastest.find(std::string("Faithful/") + s.name);
        const auto p = reporter.fastest.find(std::string("Precise/") + s.name);
        if (f == reporter.fastest.end() || p == reporter.fastest.end()) continue; // filtered out
        std::printf("  %-10s precise %8.0f ns   faithful %8.0f ns   ratio %.2f\n", s.name, p->second,
                    f->second, p->second / f->second);
        bench::printBenchRow("PreciseEstimatorBench", s.name, p->second, "ns", f->second, bench::kNoGoal);
        preciseSum += p->second;
        faithfulSum += f->second;
    }
    // The goal holds for a mix of all six, as a second of audio holds notes, noise and silence.
    if (faithfulSum > 0.0)
        bench::printBenchRow("PreciseEstimatorBench", "AllSignals", preciseSum, "ns", faithfulSum, 10.0);
    benchmark::Shutdown();
    return 0;
}
