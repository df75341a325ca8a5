// SPDX-License-Identifier: MIT
// Cost per entry of filling a dictionary and looking every key up again (NSMutableDictionary with NSString
// keys, CFMutableDictionary with CFString keys), and of reading a temperaments table of that many entries
// from OpenStep property-list text, at 200000 entries; the baseline is the same work at 2000 entries in the
// same run. Insertion and lookup take constant time on average, so the ratio stays small (a dictionary that
// scans its keys would show about 100). [main-thread]
#include "BenchTable.h"
#include "CoreFoundation/CFRef.h"
#include "Foundation/Foundation.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kLarge = 200000;
constexpr int kSmall = 2000; // the baseline: small enough that any dictionary is fast
// Constant time per entry, give or take the caches: the large table outgrows them, and each lookup then waits
// for memory (3 to 4 times the small one's cost per entry on a shared machine); a dictionary that scanned its
// keys would show about 100, the growth in entries.
constexpr double kGoal = 10.0;

std::string keyText(int i) {
    return "Temperament " + std::to_string(i);
}

void benchFoundation(benchmark::State& state, int entries) {
    NSAutoreleasePool pool;
    std::vector<NSString*> keys;
    for (int i = 0; i < entries; ++i)
        keys.push_back(static_cast<NSString*>(NSString::stringWithStdString(keyText(i))->retain()));
    NSNumber* value = NSNumber::numberWithInt(1);
    for (auto _ : state) {
        NSAutoreleasePool inner;
        NSMutableDictionary* d = NSMutableDictionary::dictionary();
        for (NSString* k : keys)
            d->setObject(value, k);
        for (NSString* k : keys)
            benchmark::DoNotOptimize(d->objectForKey(k));
    }
    for (NSString* k : keys)
        k->release();
    state.SetItemsProcessed(state.iterations() * entries);
}

void benchCoreFoundation(benchmark::State& state, int entries) {
    std::vector<CFRef<CFStringRef>> keys;
    for (int i = 0; i < entries; ++i)
        keys.push_back(makeCFString(keyText(i)));
    for (auto _ : state) {
        CFRef<CFMutableDictionaryRef> d(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                  &kCFTypeDictionaryValueCallBacks));
        for (const auto& k : keys)
            CFDictionarySetValue(d.get(), k.get(), kCFBooleanTrue);
        for (const auto& k : keys)
            benchmark::DoNotOptimize(CFDictionaryGetValue(d.get(), k.get()));
    }
    state.SetItemsProcessed(state.iterations() * entries);
}

void benchTemperamentsText(benchmark::State& state, int entries) {
    std::string text = "{\n";
    for (int i = 0; i < entries; ++i)
        text += "\"" + keyText(i) + "\" = (0, -9.8, -3.9, -5.9, 3.9, -2, -7.8, -2, -7.8, 3.9, -3.9, 2);\n";
    text += "}\n";
    NSAutoreleasePool pool;
    NSString* source = static_cast<NSString*>(NSString::stringWithStdString(text)->retain());
    for (auto _ : state) {
        NSAutoreleasePool inner;
        std::string error;
        benchmark::DoNotOptimize(source->propertyListOrError(&error));
    }
    source->release();
    state.SetItemsProcessed(state.iterations() * entries);
}

struct Kind {
    const char* name;
    void (*run)(benchmark::State&, int entries);
};
constexpr Kind kKinds[] = {{"NSMutableDictionary", benchFoundation},
                           {"CFMutableDictionary", benchCoreFoundation},
                           {"TemperamentsText", benchTemperamentsText}};

} // namespace

int main(int argc, char** argv) {
    for (const Kind& kind : kKinds)
        for (int entries : {kLarge, kSmall})
            benchmark::RegisterBenchmark(
                (std::string(kind.name) + "/" + std::to_string(entries)).c_str(),
                [kind, entries](benchmark::State& state) { kind.run(state, entries); })
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true)
                ->ComputeStatistics("min", bench::smallest);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-22s %16s %16s %8s %12s\n", "case", "ns/entry (200k)", "ns/entry (2k)", "ratio",
                "200k total");
    for (const Kind& kind : kKinds) {
        const auto large = reporter.fastest.find(std::string(kind.name) + "/" + std::to_string(kLarge));
        const auto small = reporter.fastest.find(std::string(kind.name) + "/" + std::to_string(kSmall));
        if (large == reporter.fastest.end() || small == reporter.fastest.end()) continue;
        // Milliseconds per run, as ns per entry.
        const double perLarge = large->second * 1e6 / kLarge, perSmall = small->second * 1e6 / kSmall;
        std::printf("%-22s %16.1f %16.1f %8.2f %9.1f ms%s\n", kind.name, perLarge, perSmall,
                    perLarge / perSmall, large->second,
                    perLarge / perSmall <= kGoal ? "" : "  (goal: at most 10)");
        bench::printBenchRow("DictionaryBench", std::string(kind.name) + "/200000", perLarge, "ns/entry",
                             perSmall, kGoal);
    }
    benchmark::Shutdown();
    return 0;
}
