// SPDX-License-Identifier: MIT
// Benchmark of the period estimator on 2405-sample blocks (55 ms at 44100 Hz) of five signals, each beside a
// baseline from the same run: one bare pass over the same block that finds its largest magnitude, the least
// any estimator must do. Prints the ratio per signal; the goal is at most 2. Single-threaded.
#include "BenchTable.h"
#include "core/PeriodEstimator.h"
#include "support/Signals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBlockFrames = 2405;
constexpr float kRate = 44100.0f;

// A string plucked at a fifth of its length: the triangle it starts from holds harmonic h at sin(h pi / 5) /
// h^2, and higher harmonics die away faster, as on a guitar's low E.
std::vector<float> pluckedString(double frequency) {
    std::vector<float> out(kBlockFrames);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        double y = 0.0;
        for (int h = 1; h <= 12; ++h)
            y += std::sin(h * M_PI * 0.2) / (h * h) * std::sin(2.0 * M_PI * frequency * h * t) *
                 std::exp(-t * (1.5 + 0.8 * h));
        out[i] = static_cast<float>(0.6 * y);
    }
    return out;
}

std::vector<float> sine(double frequency) {
    std::vector<float> out(kBlockFrames);
    quillane::test::Sine(frequency, kRate, 0.5f, 0.3).fill(out.data(), out.size());
    return out;
}

struct Signal {
    const char* name;
    std::vector<float> block;
};

std::vector<Signal> makeSignals() {
    std::vector<float> noise(kBlockFrames);
    quillane::test::Noise(12345, 0.5f).fill(noise.data(), noise.size());
    return {{"Sine440Hz", sine(440.0)},
            {"PluckedString82Hz", pluckedString(82.4)},
            {"Tone4kHz", sine(4000.0)},
            {"Noise", noise},
            {"Silence", std::vector<float>(kBlockFrames, 0.0f)}};
}

float detect(const std::vector<float>& block) {
    return quillane::PeriodEstimator::detectPitch(block.data(), static_cast<std::uint32_t>(block.size()),
                                                  kRate);
}

const std::vector<Signal>& allSignals() {
    static const std::vector<Signal> made = makeSignals();
    return made;
}

// The baseline: the block's largest magnitude in one plain pass (not-a-number samples skipped).
float largestMagnitude(const std::vector<float>& block) {
    const float* x = block.data();
    const std::size_t n = block.size();
    float peak = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float m = std::fabs(x[i]);
        peak = m > peak ? m : peak;
    }
    return peak;
}

void detectPitch(benchmark::State& state) {
    const std::vector<float>& block = allSignals()[static_cast<std::size_t>(state.range(0))].block;
    for (auto _ : state)
        benchmark::DoNotOptimize(detect(block));
    state.SetLabel(allSignals()[static_cast<std::size_t>(state.range(0))].name);
}

void baseline(benchmark::State& state) {
    const std::vector<float>& block = allSignals()[static_cast<std::size_t>(state.range(0))].block;
    for (auto _ : state)
        benchmark::DoNotOptimize(largestMagnitude(block));
    state.SetLabel(allSignals()[static_cast<std::size_t>(state.range(0))].name);
}

} // namespace

int main(int argc, char** argv) {
    const auto& signals = allSignals();
    for (std::size_t i = 0; i < signals.size(); ++i) {
        // Each pair runs back to back, so both see the same machine.
        for (auto [name, fn] : {std::pair{"Baseline", &baseline}, std::pair{"DetectPitch", &detectPitch}})
            benchmark::RegisterBenchmark((std::string(name) + "/" + signals[i].name).c_str(), fn)
                ->Arg(static_cast<int64_t>(i))
                ->Repetitions(15)
                ->MinTime(0.05)
                ->ComputeStatistics("min", bench::smallest)
                ->ReportAggregatesOnly(true);
    }
    benchmark::Initialize(&argc, argv);
    bench::FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\ndetectPitch on %zu-sample blocks against one bare peak pass (fastest of 15 repetitions, "
                "CPU time; goal: ratio <= 2)\n",
                kBlockFrames);
    for (const Signal& s : signals) {
        auto b = reporter.fastest.find(std::string("Baseline/") + s.name);
        auto d = reporter.fastest.find(std::string("DetectPitch/") + s.name);
        if (b == reporter.fastest.end() || d == reporter.fastest.end()) continue; // filtered out
        std::printf("  %-18s detectPitch %8.0f ns   baseline %8.0f ns   ratio %.2f   (%.3f Hz)\n", s.name,
                    d->second, b->second, d->second / b->second, detect(s.block));
        bench::printBenchRow("DetectPitchBench", s.name, d->second, "ns", b->second, 2.0);
    }
    benchmark::Shutdown();
    return 0;
}
