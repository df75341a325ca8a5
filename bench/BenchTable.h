// SPDX-License-Identifier: MIT
// The one machine-readable row every benchmark program prints beside its own table, so that scripts/bench can
// gather all of them into one report. Called from a benchmark's main thread after its runs.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

// No goal: the ratio is reported for information only.
inline constexpr double kNoGoal = NAN;

// "BENCHROW<tab>benchmark<tab>case<tab>cost<tab>unit<tab>baseline<tab>ratio<tab>goal", the goal written as
// "<=X" (the ratio must not exceed X) or "-". Cost and baseline come from the same run in the same unit.
inline void printBenchRow(const std::string& benchmark, const std::string& caseName, double cost,
                          const char* unit, double baseline, double maxRatio) {
    char goal[32] = "-";
    if (!std::isnan(maxRatio)) std::snprintf(goal, sizeof goal, "<=%g", maxRatio);
    std::printf("BENCHROW\t%s\t%s\t%.6g\t%s\t%.6g\t%.4f\t%s\n", benchmark.c_str(), caseName.c_str(), cost,
                unit, baseline, cost / baseline, goal);
}

// The "min" statistic the benchmarks register: their fastest repetition, the one least disturbed by the rest
// of a shared machine.
inline double smallest(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

// Keeps the fastest repetition of every benchmark (by CPU time, or by wall time for work that waits) while
// the console shows the usual table.
class FastestRunReporter : public benchmark::ConsoleReporter {
  public:
    explicit FastestRunReporter(bool cpuTime = true) : cpuTime_(cpuTime) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
                fastest[run.run_name.function_name] =
                    cpuTime_ ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> fastest;

  private:
    bool cpuTime_;
};

// Nine repetitions of a benchmark, of which only the aggregates are shown and the fastest is kept ("min").
inline void repeatForFastest(benchmark::internal::Benchmark* b) {
    b->Repetitions(9)->ReportAggregatesOnly(true)->ComputeStatistics("min", smallest);
}

// Runs the registered benchmarks with their repetitions in random order, so that a case and its baseline
// see the machine in the same states; flags given on the command line come later and win. Answers false on
// a flag benchmark does not know (it has said so).
inline bool runInterleaved(int argc, char** argv, FastestRunReporter& reporter) {
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    argc = int(args.size());
    benchmark::Initialize(&argc, args.data());
    if (benchmark::ReportUnrecognizedArguments(argc, args.data())) return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return true;
}

} // namespace bench
