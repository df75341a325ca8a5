// SPDX-License-Identifier: MIT
// Cost of the LV2 plug-in's run() per analysis block (the unit's render on the port buffers, the core's
// analysis and readout of each block; as for a host with no user interface open, no block is copied to the
// atom port, which holds an empty sequence) beside a baseline measured in
// the same run: the unit rendered the same way on the same audio, with a block callback that makes one call
// of the core's estimator and nothing else. Mono and stereo, runs of 64, 512 and 4096 frames and a host's
// mixed run lengths (up to 4096, the length the plug-in is prepared for); prints ratios.
#include "BaselineUnit.h"
#include "BenchTable.h"
#include "core/LevelMeter.h"
#include "core/PeriodEstimator.h"
#include "lv2/plugin/QuillaneLv2Plugin.h"
#include "support/UridMap.h"

#include <benchmark/benchmark.h>
#include <lv2/atom/atom.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

namespace lv2 = quillane::lv2;

constexpr double kRate = 44100;
constexpr std::uint32_t kBlockFrames = 2405;
constexpr std::uint32_t kBlocks = 40; // the stretch each iteration processes

// The run() lengths of a host that varies its cycle, at automation events, loop points and the end of a
// bounce.
const std::vector<std::uint32_t> kMixedLengths = {1024, 300, 724, 512, 512, 1000, 24, 1, 17, 4096, 64};

struct Case {
    std::uint32_t channels;
    std::vector<std::uint32_t> lengths; // the run() lengths, over and over
    bool mixed() const { return lengths.size() > 1; }
    // The longest run, which the plug-in and the baseline's unit are prepared for.
    std::uint32_t maxFrames() const { return *std::max_element(lengths.begin(), lengths.end()); }
    std::string name() const {
        return std::string(channels == 1 ? "Mono" : "Stereo") + "/" +
               (mixed() ? std::string("Mixed") : std::to_string(lengths[0]));
    }
};

// A plucked A with a little noise: blocks hold a pitch, so the estimator does its whole work.
std::vector<std::vector<float>> signal(std::uint32_t channels) {
    std::vector<std::vector<float>> s(channels, std::vector<float>(kBlocks * kBlockFrames));
    std::uint32_t seed = 12345;
    for (std::uint32_t c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < s[c].size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            const double t = double(i) / kRate;
            s[c][i] = float(0.6 * std::sin(2 * M_PI * 441.0 * t) + 0.2 * std::sin(2 * M_PI * 882.0 * t) +
                            0.01 * (double(seed >> 8) / 8388608.0 - 1.0));
        }
    return s;
}

void benchRun(benchmark::State& state, Case c) {
    quillane::test::UridMap map;
    std::string error;
    auto plugin =
        QuillaneLv2Plugin::create(c.channels, kRate, c.maxFrames(), map.map(), QUILLANE_LV2_BUNDLE, error);
    if (!plugin) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto in = signal(c.channels), out = in;
    float control[lv2::kControlPortCount] = {440.0f, 0.0f, 0.0f, 0.0f};
    std::vector<std::uint64_t> notify(lv2::kNotifyMinimumBytes / 8);
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(notify.data());
    for (std::uint32_t p = 0; p < lv2::kNotify; ++p)
        plugin->connectPort(lv2::portIndex(c.channels, lv2::ControlPort(p)), &control[p]);
    plugin->connectPort(lv2::portIndex(c.channels, lv2::kNotify), notify.data());
    plugin->activate();
    const std::size_t total = in[0].size();
    for (auto _ : state) {
        for (std::size_t pos = 0, k = 0; pos < total; pos += c.lengths[k++ % c.lengths.size()]) {
            const std::uint32_t n =
                std::uint32_t(std::min<std::size_t>(c.lengths[k % c.lengths.size()], total - pos));
            for (std::uint32_t ch = 0; ch < c.channels; ++ch) {
                plugin->connectPort(ch, in[ch].data() + pos);
                plugin->connectPort(c.channels + ch, out[ch].data() + pos);
            }
            seq->atom.size = lv2::kNotifyMinimumBytes - sizeof(LV2_Atom);
            plugin->run(n);
        }
        benchmark::DoNotOptimize(control);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
}

struct Baseline {
    std::vector<std::vector<float>>* in;
    std::size_t offset = 0;
    float pitch = 0.0f;
    static OSStatus supply(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                           UInt32 frames, AudioBufferList* io) {
        auto& self = *static_cast<Baseline*>(refCon);
        for (UInt32 b = 0; b < io->mNumberBuffers; ++b) {
            io->mBuffers[b].mData = (*self.in)[b].data() + self.offset;
            io->mBuffers[b].mDataByteSize = frames * UInt32(sizeof(float));
        }
        return noErr;
    }
    static void block(void* context, const Float32* samples, UInt32 frames) {
        static_cast<Baseline*>(context)->pitch =
            quillane::PeriodEstimator::detectPitch(samples, frames, float(kRate));
    }
};

void benchBaseline(benchmark::State& state, Case c) {
    TunerUnit unit(nullptr);
    unit.PostConstructor();
    unit.SetProcessesInPlace(true);
    const AudioStreamBasicDescription f = CanonicalStreamFormat(kRate, c.channels, false);
    auto in = signal(c.channels), out = in;
    Baseline baseline{&in};
    if (!prepareBaselineUnit(unit, f, c.maxFrames(), baseline)) {
        state.SkipWithError("initialization failed");
        return;
    }
    std::vector<UInt64> storage(8);
    auto& list = *reinterpret_cast<AudioBufferList*>(storage.data());
    const std::size_t total = in[0].size();
    Float64 time = 0;
    for (auto _ : state) {
        for (std::size_t pos = 0, k = 0; pos < total; pos += c.lengths[k++ % c.lengths.size()]) {
            const UInt32 n = UInt32(std::min<std::size_t>(c.lengths[k % c.lengths.size()], total - pos));
            baseline.offset = pos;
            list.mNumberBuffers = c.channels;
            for (std::uint32_t ch = 0; ch < c.channels; ++ch)
                list.mBuffers[ch] = {1, n * UInt32(sizeof(float)), out[ch].data() + pos};
            AudioTimeStamp ts{};
            ts.mSampleTime = time;
            ts.mFlags = kAudioTimeStampSampleTimeValid;
            AudioUnitRenderActionFlags flags = 0;
            unit.DoRender(&flags, &ts, 0, n, &list);
            time += n;
        }
        benchmark::DoNotOptimize(baseline.pitch);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
    unit.PreDestructor();
}

// For the record beside the ratios: what the core's level step (the peak scan of one block) costs alone,
// the main part of what run() does beyond the baseline.
void benchPeakScan(benchmark::State& state) {
    const auto in = signal(1);
    for (auto _ : state) {
        for (std::uint32_t b = 0; b < kBlocks; ++b)
            benchmark::DoNotOptimize(
                quillane::LevelMeter::peakOf(in[0].data() + b * kBlockFrames, kBlockFrames));
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<Case> cases;
    for (std::uint32_t channels : {1u, 2u}) {
        for (std::uint32_t frames : {64u, 512u, 4096u})
            cases.push_back(Case{channels, {frames}});
        cases.push_back(Case{channels, kMixedLengths});
    }
    for (const Case& c : cases)
        for (auto* b :
             {benchmark::RegisterBenchmark(("Lv2Run/" + c.name()).c_str(), benchRun, c),
              benchmark::RegisterBenchmark(("UnitAndEstimator/" + c.name()).c_str(), benchBaseline, c)})
            bench::repeatForFastest(b);
    bench::repeatForFastest(benchmark::RegisterBenchmark("PeakScan", benchPeakScan));
    bench::FastestRunReporter reporter(false);
    if (!bench::runInterleaved(argc, argv, reporter)) return 1;

    std::printf("\n%-16s %16s %16s %8s\n", "case", "run() (ns/blk)", "baseline (ns/blk)", "ratio");
    for (const Case& c : cases) {
        const auto r = reporter.fastest.find("Lv2Run/" + c.name());
        const auto b = reporter.fastest.find("UnitAndEstimator/" + c.name());
        if (r == reporter.fastest.end() || b == reporter.fastest.end()) continue;
        const double run = r->second / kBlocks, base = b->second / kBlocks;
        std::printf("%-16s %16.1f %16.1f %8.2f%s\n", c.name().c_str(), run, base, run / base,
                    run / base <= 1.5 ? "" : "  (goal: at most 1.5)");
        bench::printBenchRow("Lv2RunBench", c.name(), run, "ns/block", base, 1.5);
    }
    if (const auto p = reporter.fastest.find("PeakScan"); p != reporter.fastest.end()) {
        const auto b = reporter.fastest.find("UnitAndEstimator/" + cases[1].name());
        if (b != reporter.fastest.end()) {
            std::printf("%-16s %16.1f %16.1f %8.2f  (the core's peak scan of a block, for information)\n",
                        "PeakScan", p->second / kBlocks, b->second / kBlocks, p->second / b->second);
            bench::printBenchRow("Lv2RunBench", "PeakScanAlone", p->second / kBlocks, "ns/block",
                                 b->second / kBlocks, bench::kNoGoal);
        }
    }
    benchmark::Shutdown();
    return 0;
}
