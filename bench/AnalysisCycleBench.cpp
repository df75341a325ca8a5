// SPDX-License-Identifier: MIT
// Benchmark of one whole analysis cycle on the main thread: QLNACallback on a 2405-sample block (55 ms at
// 44100 Hz) for a view made by the factory from the shipped layout and bound to the built unit, once with a
// block whose pitch is the one shown (no redraw) and once alternating two pitches (the readout and the tuning
// meter refreshed every block). Beside each, detectPitch's own cost on the same blocks in the same run, and
// the ratio: what the cycle adds around the estimator. Single-threaded (the main thread).
#include "BenchTable.h"
#include "CocoaUI/QuillaneCocoaUI.h"
#include "CocoaUI/QuillaneCocoaUIView.h"
#include "support/QtOffscreen.h"
#include "support/Signals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBlockFrames = 2405;
constexpr double kRate = 44100.0;

NSData* sineBlock(double frequency) {
    std::vector<float> s(kBlockFrames);
    quillane::test::Sine(frequency, kRate, 0.5f, 0.3).fill(s.data(), s.size());
    return NSData::newDataWithBytes(s.data(), s.size() * 4);
}

struct Scene {
    AudioUnit unit = nullptr;
    QuillaneCocoaUIView* view = nullptr;
    NSData* steady = nullptr;    // 440 Hz
    NSData* alternate = nullptr; // 446 Hz: another accepted pitch, the same level
};

Scene& scene() {
    static Scene s;
    return s;
}

bool makeScene() {
    Scene& s = scene();
    const std::string unitBundle = std::string(QUILLANE_BUNDLE_DIR) + "/QuillaneAU.component";
    const std::string viewBundle = unitBundle + "/Contents/Resources/QuillaneCocoaUI.bundle";
    // The factory's class lives in this program, so its layout and images come from the main bundle.
    CFURLRef main = CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(viewBundle.c_str()), CFIndex(viewBundle.size()), true);
    CFBundleSetMainBundleURL(main);
    CFRelease(main);
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(unitBundle.c_str()), CFIndex(unitBundle.size()), true);
    AudioComponent component = nullptr;
    const OSStatus registered = AudioComponentRegisterBundle(url, 0, &component);
    CFRelease(url);
    if (registered != noErr || AudioComponentInstanceNew(component, &s.unit) != noErr) return false;

    NSAutoreleasePool pool;
    auto* factory = dynamic_cast<AUCocoaUIBase*>(QuillaneCocoaUI::class_()->alloc());
    NSView* view = factory ? factory->uiViewForAudioUnit(s.unit, NSSize{}) : nullptr;
    s.view = dynamic_cast<QuillaneCocoaUIView*>(view);
    if (s.view) s.view->retain();
    if (auto* object = dynamic_cast<NSObject*>(factory)) object->release();
    s.steady = sineBlock(440.0);
    s.alternate = sineBlock(446.0);
    return s.view != nullptr;
}

void cycleWithoutRefresh(benchmark::State& state) {
    Scene& s = scene();
    s.view->QLNACallback(s.steady); // the pitch is shown from here on
    for (auto _ : state)
        s.view->QLNACallback(s.steady);
}

void cycleWithRefresh(benchmark::State& state) {
    Scene& s = scene();
    bool flip = false;
    for (auto _ : state) {
        s.view->QLNACallback(flip ? s.alternate : s.steady);
        flip = !flip;
    }
}

void detectPitchSteady(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(QuillaneCocoaUIView::detectPitch(scene().steady, float(kRate)));
}

void detectPitchAlternating(benchmark::State& state) {
    bool flip = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            QuillaneCocoaUIView::detectPitch(flip ? scene().alternate : scene().steady, float(kRate)));
        flip = !flip;
    }
}

} // namespace

int main(int argc, char** argv) {
    quillane::test::qtOffscreenApplication();
    NSApplication::sharedApplication();
    NSAutoreleasePool pool;
    NSLogSetSink([](const std::string&) {});
    if (!makeScene()) {
        std::fprintf(stderr, "AnalysisCycleBench: the unit or the view could not be made\n");
        return 1;
    }
    const std::pair<const char*, void (*)(benchmark::State&)> runs[] = {
        {"DetectPitch/Steady", &detectPitchSteady},
        {"Cycle/WithoutRefresh", &cycleWithoutRefresh},
        {"DetectPitch/Alternating", &detectPitchAlternating},
        {"Cycle/WithRefresh", &cycleWithRefresh}};
    for (auto [name, fn] : runs)
        benchmark::RegisterBenchmark(name, fn)
            ->Repetitions(15)
            ->MinTime(0.05)
            ->ComputeStatistics("min", bench::smallest)
            ->ReportAggregatesOnly(true);
    benchmark::Initialize(&argc, argv);
    bench::FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nOne main-thread cycle (QLNACallback) on %zu-sample blocks against detectPitch on the same "
                "blocks (fastest of 15 repetitions, CPU time)\n",
                kBlockFrames);
    const std::pair<const char*, const char*> pairs[] = {{"Cycle/WithoutRefresh", "DetectPitch/Steady"},
                                                         {"Cycle/WithRefresh", "DetectPitch/Alternating"}};
    for (auto [cycle, estimator] : pairs) {
        auto c = reporter.fastest.find(cycle);
        auto d = reporter.fastest.find(estimator);
        if (c == reporter.fastest.end() || d == reporter.fastest.end()) continue; // filtered out
        std::printf("  %-22s %8.0f ns   detectPitch %8.0f ns   ratio %.2f\n", cycle, c->second, d->second,
                    c->second / d->second);
        bench::printBenchRow("AnalysisCycleBench", cycle, c->second, "ns", d->second, bench::kNoGoal);
    }
    Scene& s = scene();
    s.view->release(); // unbinds from the unit
    s.steady->release();
    s.alternate->release();
    AudioComponentInstanceDispose(s.unit);
    NSLogSetSink(nullptr);
    benchmark::Shutdown();
    return 0;
}
