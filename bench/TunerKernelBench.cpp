// SPDX-License-Identifier: MIT
// Cost of the tuner's processing (every TunerKernel of a stereo unit through ProcessBufferLists, with block
// delivery to a callback that does nothing) beside a baseline measured in the same run: a bare loop that
// reads every input sample once and writes the pass-through and the mono average into a block buffer.
// Interleaved and separate buffers, in place and out of place, 64, 512 and 4096 frames; prints the ratios.
#include "BenchTable.h"
#include "unit/TunerUnit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The code below counts on exactly two channels: the baseline reads channels 0 and 1 by number and
// divides their sum by 2.
constexpr UInt32 kChannels = 2;
// Only the baseline's block buffer takes this length; the unit is never told it, so the two have
// to be kept in step by hand.
constexpr UInt32 kBlockFrames = 2405; // at 44100 Hz

// Samples for two channels in the layout asked for, and an AudioBufferList over them.
struct Buffers {
    // AudioBufferList declares room for one AudioBuffer, and the separate layout needs two, so the
    // list lives in 64 bytes of UInt64 storage, which also gives its pointers their alignment. The
    // list points into samples_: resizing those vectors later, or using a copy after the original
    // is gone, would leave mData dangling.
    Buffers(UInt32 frames, bool interleaved) : interleaved_(interleaved), storage_(8) {
        auto& list = *reinterpret_cast<AudioBufferList*>(storage_.data());
        const UInt32 buffers = interleaved ? 1 : kChannels, perBuffer = interleaved ? kChannels : 1;
        list.mNumberBuffers = buffers;
        samples_.assign(buffers, std::vector<Float32>(std::size_t(frames) * perBuffer));
        UInt32 seed = 12345;
        for (UInt32 b = 0; b < buffers; ++b) {
            for (Float32& s : samples_[b]) {
                seed = seed * 1664525u + 1013904223u;
                // The top 24 bits of the seed fit a Float32 exactly and map to -1 up to just below
                // 1: 12582912 / 8388608 - 1 = 0.5. The fixed seed gives each run the same samples.
                s = Float32(seed >> 8) / 8388608.0f - 1.0f;
            }
            // At 512 frames this makes one buffer of 2 channels and 4096 bytes when interleaved,
            // or two buffers of 1 channel and 2048 bytes each.
            list.mBuffers[b] =
                AudioBuffer{perBuffer, UInt32(samples_[b].size() * sizeof(Float32)), samples_[b].data()};
        }
    }
    AudioBufferList& list() { return *reinterpret_cast<AudioBufferList*>(storage_.data()); }
    // Interleaved channels share one buffer and start c samples in, so the caller must step by
    // kChannels there and by 1 otherwise.
    Float32* channel(UInt32 c) { return interleaved_ ? samples_[0].data() + c : samples_[c].data(); }

    bool interleaved_;
    std::vector<UInt64> storage_;
    std::vector<std::vector<Float32>> samples_;
};

struct Case {
    bool interleaved, inPlace;
    UInt32 frames;
    // Serves as the key as well as the label: main registers each benchmark under this name and
    // looks its time up by it again, so it must differ between cases.
    std::string name() const {
        return std::string(interleaved ? "Interleaved" : "Separate") + (inPlace ? "InPlace" : "OutOfPlace") +
               "/" + std::to_string(frames);
    }
};

void ignoreBlock(void* context, const Float32*, UInt32) {
    ++*static_cast<UInt64*>(context);
}

// Both stream formats are set before DoInitialize, and the callback and its context before the
// first render. The loop calls ProcessBufferLists directly, so no input has to be pulled through
// DoRender.
void benchKernels(benchmark::State& state, Case c) {
    TunerUnit unit(nullptr);
    unit.PostConstructor();
    unit.SetProcessesInPlace(c.inPlace);
    const AudioStreamBasicDescription format = CanonicalStreamFormat(44100, kChannels, c.interleaved);
    unit.clientSetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &format, sizeof format);
    unit.clientSetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format,
                           sizeof format);
    if (unit.DoInitialize() != noErr) {
        state.SkipWithError("initialization failed");
        return;
    }
    unit.DoReset(kAudioUnitScope_Global, 0);
    // The unit is handed this local's address as the callback context, so it must outlive the last
    // ProcessBufferLists call.
    UInt64 delivered = 0;
    TunerBlockCallback callback = &ignoreBlock;
    void* context = &delivered;
    unit.clientSetProperty(kTunerProperty_BlockCallback, kAudioUnitScope_Global, 0, &callback,
                           sizeof callback);
    unit.clientSetProperty(kTunerProperty_BlockCallbackContext, kAudioUnitScope_Global, 0, &context,
                           sizeof context);

    Buffers in(c.frames, c.interleaved), out(c.frames, c.interleaved);
    AudioBufferList& outList = c.inPlace ? in.list() : out.list();
    for (auto _ : state) {
        AudioUnitRenderActionFlags flags = 0;
        unit.ProcessBufferLists(flags, in.list(), outList, c.frames);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(delivered);
    state.SetItemsProcessed(state.iterations() * c.frames);
    unit.PreDestructor();
}

void benchBaseline(benchmark::State& state, Case c) {
    Buffers in(c.frames, c.interleaved), out(c.frames, c.interleaved);
    Buffers& dest = c.inPlace ? in : out;
    std::vector<Float32> block(kBlockFrames);
    // Carried over between iterations, so blocks fill across calls as in a stream: at 64 frames a
    // block takes about 37.6 iterations, while 4096 frames wrap it at least once per iteration.
    UInt32 pos = 0;
    const std::size_t stride = c.interleaved ? kChannels : 1;
    for (auto _ : state) {
        const Float32* l = in.channel(0);
        const Float32* r = in.channel(1);
        Float32* outL = dest.channel(0);
        Float32* outR = dest.channel(1);
        for (UInt32 i = 0; i < c.frames; ++i) {
            // Both inputs are read before either output is written, because in place the outputs
            // are the same memory.
            const Float32 a = l[i * stride], b = r[i * stride];
            outL[i * stride] = a;
            outR[i * stride] = b;
            block[pos] = (a + b) / 2.0f;
            if (++pos == kBlockFrames) pos = 0;
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(block.data());
    state.SetItemsProcessed(state.iterations() * c.frames);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<Case> cases;
    for (bool interleaved : {true, false})
        for (bool inPlace : {true, false})
            for (UInt32 frames : {64u, 512u, 4096u})
                cases.push_back(Case{interleaved, inPlace, frames});
    for (const Case& c : cases) {
        // Repetitions of all cases run in random order, so that a kernel and its baseline see the machine in
        // the same states.
        for (auto* b : {benchmark::RegisterBenchmark(("TunerKernel/" + c.name()).c_str(), benchKernels, c),
                        benchmark::RegisterBenchmark(("Baseline/" + c.name()).c_str(), benchBaseline, c)})
            bench::repeatForFastest(b);
    }
    bench::FastestRunReporter reporter(false);
    if (!bench::runInterleaved(argc, argv, reporter)) return 1;

    std::printf("\n%-28s %14s %14s %8s\n", "case", "kernels (ns)", "baseline (ns)", "ratio");
    for (const Case& c : cases) {
        const auto k = reporter.fastest.find("TunerKernel/" + c.name());
        const auto b = reporter.fastest.find("Baseline/" + c.name());
        // A benchmark filter on the command line can leave out either half of a pair, and without
        // both there is no ratio.
        if (k == reporter.fastest.end() || b == reporter.fastest.end()) continue;
        // A ratio above 1.5 only adds the note, as with 150 ns against 90 ns (1.67); the exit
        // status stays 0.
        std::printf("%-28s %14.1f %14.1f %8.2f%s\n", c.name().c_str(), k->second, b->second,
                    k->second / b->second, k->second / b->second <= 1.5 ? "" : "  (goal: at most 1.5)");
        bench::printBenchRow("TunerKernelBench", c.name(), k->second, "ns", b->second, 1.5);
    }
    benchmark::Shutdown();
    return 0;
}
