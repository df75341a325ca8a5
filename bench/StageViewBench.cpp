// SPDX-License-Identifier: MIT
// The stage view while it tunes: a 960 x 600 window on an X server of the program's own (Xvfb) shows a model
// fed with a sine 3 cents sharp, one analysis block every 3/55 s as the capture delivers them, for three
// seconds, three times (the least disturbed counts). Its main thread's CPU time against the wall time of the
// same seconds is its share of one core (goal: 2 %); its frames against the screen's refresh period say
// whether it kept the rate (goal: the mean interval within 5 % of the period, no interval as long as one and
// a half, which a dropped frame makes). Then the whole program: `quillane tune --gui` on its demo in real
// time, with the editor's window and with the stage view, each process's CPU over the same three seconds; the
// ratio is for information (both render and analyse the same audio, so it is the windows that differ).
// Arguments of the other benchmark programs (--benchmark_...) are ignored. [main-thread]
#include "host/stage/StageWindow.h"

#include "core/Interval.h"
#include "support/ChildProcess.h"
#include "support/Signals.h"
#include "support/VirtualDisplay.h"

#include <QApplication>

#include <QEventLoop>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

constexpr double kRate = 48000.0;
constexpr std::uint32_t kBlock = 2618; // 3/55 s at 48 kHz
constexpr int kWarmUpMs = 1000, kMeasureMs = 3000, kRepetitions = 3;

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The CPU time a process has used so far, seconds (user and system, from /proc).
double processSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field && i <= 15; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field); // utime, stime
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The share of one core `quillane tune --gui --view VIEW` uses over kMeasureMs, after two seconds to start.
double programShare(const std::string& display, const char* view) {
    quillane::test::ChildProcess program;
    const std::string path = std::string(QUILLANE_BINARY_DIR) + "/bin/quillane";
    if (!program.spawn({path, "tune", "--gui", "--view", view, "--no-settings"},
                       {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"}))
        return NAN;
    std::this_thread::sleep_for(std::chrono::milliseconds(kWarmUpMs + 1000));
    const double cpu0 = processSeconds(program.pid()), wall0 = wallSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(kMeasureMs));
    const double share = (processSeconds(program.pid()) - cpu0) / (wallSeconds() - wall0);
    program.terminate();
    return share;
}

} // namespace

int main() {
    quillane::test::VirtualDisplay display;
    if (!display.start("1920x1080x24")) {
        std::fprintf(stderr, "StageViewBench: no X server (Debian package xvfb): %s\n",
                     display.state().c_str());
        return 1;
    }
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int argc = 1;
    char name[] = "StageViewBench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    StageModel model;
    const double start = wallSeconds();
    const auto clock = [start] { return wallSeconds() - start; };
    StageWindow window(model, clock);
    window.resize(960, 600);
    window.show();

    quillane::test::Sine sine(440.0 * quillane::Interval::ratioOfCents(3.0), kRate);
    std::vector<float> block(kBlock);
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    feed.setInterval(static_cast<int>(1000.0 * kBlock / kRate));
    QObject::connect(&feed, &QTimer::timeout, [&] {
        sine.fill(block.data(), block.size());
        model.analyse(block.data(), kBlock, static_cast<float>(kRate), clock());
    });
    feed.start();

    // Local loops: the application's quit() would close the window first.
    const auto runFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    runFor(kWarmUpMs);
    // The least disturbed of a few repetitions, as the other benchmarks keep their fastest: on a shared
    // machine another program's burst lands on one of them, not on all.
    double cpu = INFINITY, wall = 1;
    std::uint64_t frames = 0;
    double longestInterval = 0;
    for (int repetition = 0; repetition < kRepetitions; ++repetition) {
        window.resetFrameCount();
        const double cpu0 = threadSeconds(), wall0 = wallSeconds();
        runFor(kMeasureMs);
        const double used = threadSeconds() - cpu0, took = wallSeconds() - wall0;
        if (used / took < cpu / wall) {
            cpu = used;
            wall = took;
            frames = window.framesPainted();
        }
        longestInterval = std::max(longestInterval, window.longestFrameInterval());
    }

    const double refresh =
        window.screen() && window.screen()->refreshRate() > 1 ? window.screen()->refreshRate() : 60.0;
    const double period = 1000.0 / refresh;
    const double meanInterval = frames > 1 ? 1000.0 * wall / static_cast<double>(frames) : INFINITY;
    const double longest = 1000.0 * longestInterval;
    std::printf(
        "stage view, %.1f s at 960 x 600: %.2f %% of one core, %llu frames (%.2f ms apart on average, "
        "%.2f ms at most; the screen refreshes every %.2f ms)\n",
        wall, 100.0 * cpu / wall, static_cast<unsigned long long>(frames), meanInterval, longest, period);
    std::printf(
        "BENCHROW\tStageViewBench\tCPU while tuning, share of one core\t%.6g\t%%\t%.6g\t%.4f\t<=0.02\n",
        100.0 * cpu / wall, 100.0, cpu / wall);
    std::printf("BENCHROW\tStageViewBench\tmean frame interval\t%.6g\tms\t%.6g\t%.4f\t<=1.05\n", meanInterval,
                period, meanInterval / period);
    std::printf("BENCHROW\tStageViewBench\tlongest frame interval\t%.6g\tms\t%.6g\t%.4f\t<=1.5\n", longest,
                period, longest / period);

    const double editorShare = programShare(display.name(), "editor");
    const double stageShare = programShare(display.name(), "stage");
    std::printf(
        "quillane tune --gui on its demo: %.2f %% of one core with the editor's window, %.2f %% with the "
        "stage view\n",
        100.0 * editorShare, 100.0 * stageShare);
    std::printf("BENCHROW\tStageViewBench\ttune --gui, stage view beside the editor's "
                "window\t%.6g\t%%\t%.6g\t%.4f\t-\n",
                100.0 * stageShare, 100.0 * editorShare, stageShare / editorShare);
    return 0;
}
