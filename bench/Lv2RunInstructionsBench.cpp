// SPDX-License-Identifier: MIT
// Instructions the LV2 plug-in's run() spends per second of mono audio at 64-, 256- and 1024-frame cycles,
// beside a baseline counted in the same run: the unit rendered on the same audio in calls of the same length,
// with a block callback that makes one call of the core's estimator. Counted by the CPU's instruction counter
// (perf_event_open), or, where the kernel offers none (virtual machines), by callgrind: the program then runs
// itself again under valgrind. Instructions, unlike times, do not change with the load of a shared machine,
// which is what makes a per-call fixed cost of a few hundred instructions visible. One thread.
#include "BaselineUnit.h"
#include "BenchTable.h"
#include "core/PeriodEstimator.h"
#include "lv2/plugin/QuillaneLv2Plugin.h"
#include "lv2/plugin/QuillaneLv2Ports.h"
#include "support/UridMap.h"

#include <linux/perf_event.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace lv2 = quillane::lv2;

constexpr double kRate = 44100;
// The stretch counted: long enough that the blocks (2405 frames) and the cycles line up many times over,
// short enough for callgrind's pace (about a second per case).
constexpr std::size_t kFrames = std::size_t(kRate) * 4;
// The goals: run() at 64-frame cycles within this many instructions per second of audio, and every case
// within this factor of the baseline.
constexpr double kMaxInstructionsPerSecondAt64 = 0.9e6;
constexpr double kMaxRatio = 1.5;

// A plucked A with a little noise: blocks hold a pitch, so the estimator does its whole work.
std::vector<float> signal() {
    std::vector<float> s(kFrames);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < s.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double t = double(i) / kRate;
        s[i] = float(0.6 * std::sin(2 * M_PI * 441.0 * t) + 0.2 * std::sin(2 * M_PI * 882.0 * t) +
                     0.01 * (double(seed >> 8) / 8388608.0 - 1.0));
    }
    return s;
}

// Counts the user-space instructions of one stretch of work, by whichever counter this machine has.
class InstructionCounter {
  public:
    InstructionCounter() {
        perf_event_attr a{};
        a.type = PERF_TYPE_HARDWARE;
        a.size = sizeof a;
        a.config = PERF_COUNT_HW_INSTRUCTIONS;
        a.disabled = 1;
        a.exclude_kernel = 1;
        a.exclude_hv = 1;
        fd_ = int(syscall(SYS_perf_event_open, &a, 0, -1, -1, 0));
        if (const char* out = std::getenv("QUILLANE_CALLGRIND_OUT")) callgrindOut_ = out;
    }
    ~InstructionCounter() {
        if (fd_ >= 0) close(fd_);
    }
    bool available() const { return fd_ >= 0 || RUNNING_ON_VALGRIND; }
    // Under a valgrind this program did not start itself (a profile: valgrind --tool=callgrind
    // --toggle-collect='QuillaneLv2Plugin::run*' Lv2RunInstructionsBench) the work runs uncounted.
    bool profiling() const { return fd_ < 0 && callgrindOut_.empty(); }
    const char* source() const { return fd_ >= 0 ? "perf_event_open" : "callgrind"; }

    // The instructions work() executed; -1 when they could not be counted.
    double count(const std::function<void()>& work) {
        if (fd_ >= 0) {
            ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
            ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
            work();
            ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
            long long n = 0;
            return read(fd_, &n, sizeof n) == sizeof n ? double(n) : -1.0;
        }
        if (profiling()) {
            work();
            return 1.0;
        }
        CALLGRIND_ZERO_STATS;
        CALLGRIND_TOGGLE_COLLECT;
        work();
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS;
        return lastDumpTotal();
    }

  private:
    // Callgrind writes each dump to OUT.N, N counting from 1; its "totals:" line holds the instructions.
    double lastDumpTotal() {
        const std::string file = callgrindOut_ + "." + std::to_string(++dumps_);
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("totals:", 0) == 0) return std::strtod(line.c_str() + 7, nullptr);
        std::fprintf(stderr, "Lv2RunInstructionsBench: no totals in %s\n", file.c_str());
        return -1.0;
    }
    int fd_ = -1;
    std::string callgrindOut_;
    int dumps_ = 0;
};

// Runs this program again under callgrind, collecting nothing but what the counter asks for. Answers the
// exit status, or -1 when valgrind cannot be started.
int rerunUnderCallgrind(int argc, char** argv) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quillane-callgrind-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string out = (dir / "out").string();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string command = "QUILLANE_CALLGRIND_OUT='" + out + "' valgrind --tool=callgrind -q" +
                          " --collect-atstart=no --callgrind-out-file='" + out + "' '" + self + "'";
    for (int i = 1; i < argc; ++i)
        command += std::string(" '") + argv[i] + "'";
    std::fflush(stdout);
    const int status = std::system(command.c_str());
    std::filesystem::remove_all(dir);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) == 127) return -1;
    return WEXITSTATUS(status);
}

struct Plugin {
    quillane::test::UridMap map;
    std::unique_ptr<QuillaneLv2Plugin> plugin;
    float control[lv2::kControlPortCount] = {440.0f, 0.0f, 0.0f, 0.0f};
    std::vector<std::uint64_t> notify = std::vector<std::uint64_t>(lv2::kNotifyMinimumBytes / 8);
    std::vector<std::uint64_t> transport = std::vector<std::uint64_t>(64);
};

// run() over the whole signal in cycles of `frames`, as a host without a user interface drives it: the
// atom ports connected, the control port empty every cycle.
double countRun(InstructionCounter& counter, const std::vector<float>& in, std::uint32_t frames) {
    Plugin p;
    std::string error;
    p.plugin = QuillaneLv2Plugin::create(1, kRate, frames, p.map.map(), QUILLANE_LV2_BUNDLE, error);
    if (!p.plugin) {
        std::fprintf(stderr, "Lv2RunInstructionsBench: %s\n", error.c_str());
        return -1.0;
    }
    std::vector<float> out(in.size());
    for (std::uint32_t port = 0; port < lv2::kNotify; ++port)
        p.plugin->connectPort(lv2::portIndex(1, lv2::ControlPort(port)), &p.control[port]);
    p.plugin->connectPort(lv2::portIndex(1, lv2::kNotify), p.notify.data());
    p.plugin->connectPort(lv2::portIndex(1, lv2::kControl), p.transport.data());
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(p.notify.data());
    auto* control = reinterpret_cast<LV2_Atom_Sequence*>(p.transport.data());
    control->atom.type = p.map.map()->map(p.map.map()->handle, LV2_ATOM__Sequence);
    control->atom.size = sizeof(LV2_Atom_Sequence_Body);
    control->body = {0, 0};
    p.plugin->activate();
    auto pass = [&] {
        for (std::size_t pos = 0; pos + frames <= in.size(); pos += frames) {
            p.plugin->connectPort(0, const_cast<float*>(in.data()) + pos);
            p.plugin->connectPort(1, out.data() + pos);
            seq->atom.size = lv2::kNotifyMinimumBytes - sizeof(LV2_Atom);
            p.plugin->run(frames);
        }
    };
    pass(); // the first pass touches every page and fills the caches' worth of branch history
    return counter.count(pass);
}

struct Baseline {
    const std::vector<float>* in = nullptr;
    std::size_t offset = 0;
    float pitch = 0.0f;
    static OSStatus supply(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                           UInt32 frames, AudioBufferList* io) {
        auto& self = *static_cast<Baseline*>(refCon);
        io->mBuffers[0].mData = const_cast<float*>(self.in->data()) + self.offset;
        io->mBuffers[0].mDataByteSize = frames * UInt32(sizeof(float));
        return noErr;
    }
    static void block(void* context, const Float32* samples, UInt32 frames) {
        static_cast<Baseline*>(context)->pitch =
            quillane::PeriodEstimator::detectPitch(samples, frames, float(kRate));
    }
};

// The unit's own render, in place on the same audio, and one estimator call per block.
double countBaseline(InstructionCounter& counter, const std::vector<float>& in, std::uint32_t frames) {
    TunerUnit unit(nullptr);
    unit.PostConstructor();
    unit.SetProcessesInPlace(true);
    const AudioStreamBasicDescription f = CanonicalStreamFormat(kRate, 1, false);
    Baseline baseline;
    baseline.in = &in;
    if (!prepareBaselineUnit(unit, f, frames, baseline)) return -1.0;
    std::vector<float> out(in.size());
    std::vector<UInt64> storage(4);
    auto& list = *reinterpret_cast<AudioBufferList*>(storage.data());
    Float64 time = 0;
    auto pass = [&] {
        for (std::size_t pos = 0; pos + frames <= in.size(); pos += frames) {
            baseline.offset = pos;
            list.mNumberBuffers = 1;
            list.mBuffers[0] = {1, frames * UInt32(sizeof(float)), out.data() + pos};
            AudioTimeStamp ts{};
            ts.mSampleTime = time;
            ts.mFlags = kAudioTimeStampSampleTimeValid;
            AudioUnitRenderActionFlags flags = 0;
            unit.DoRender(&flags, &ts, 0, frames, &list);
            time += frames;
        }
    };
    pass();
    const double n = counter.count(pass);
    unit.PreDestructor();
    return n;
}

} // namespace

int main(int argc, char** argv) {
    InstructionCounter counter;
    if (!counter.available()) {
        // No instruction counter in this kernel: callgrind counts instead.
        const int status = rerunUnderCallgrind(argc, argv);
        if (status >= 0) return status;
        std::fprintf(stderr, "Lv2RunInstructionsBench: no instruction counter here and valgrind would not "
                             "start (scripts/deps installs it)\n");
        return 1;
    }
    const std::vector<float> in = signal();
    const double seconds = double(kFrames) / kRate;
    std::printf("instructions counted by %s over %.0f s of mono audio at %.0f Hz\n", counter.source(),
                seconds, kRate);
    std::printf("%-8s %18s %18s %8s\n", "cycle", "run() (M/s audio)", "baseline (M/s)", "ratio");
    bool met = true;
    for (std::uint32_t frames : {64u, 256u, 1024u}) {
        // Both count the same whole cycles: the signal's tail that fills no cycle is left out of both.
        const double counted = double(kFrames / frames * frames) / kRate;
        const double run = countRun(counter, in, frames) / counted;
        const double base = countBaseline(counter, in, frames) / counted;
        if (!(run > 0) || !(base > 0)) {
            std::fprintf(stderr, "Lv2RunInstructionsBench: the %u-frame case could not be counted\n", frames);
            return 1;
        }
        const bool absoluteMet = frames != 64 || run <= kMaxInstructionsPerSecondAt64;
        met = met && absoluteMet && run / base <= kMaxRatio;
        std::printf("%-8u %18.3f %18.3f %8.2f%s%s\n", frames, run / 1e6, base / 1e6, run / base,
                    run / base <= kMaxRatio ? "" : "  (goal: ratio at most 1.5)",
                    absoluteMet ? "" : "  (goal: at most 0.9 M/s at 64 frames)");
        bench::printBenchRow("Lv2RunInstructionsBench", std::to_string(frames) + "Frames", run / 1e6,
                             "Minstr/s", base / 1e6, kMaxRatio);
    }
    std::printf("run() at 64-frame cycles %s the goal of at most %.1f M instructions per second of audio\n",
                met ? "meets" : "misses", kMaxInstructionsPerSecondAt64 / 1e6);
    return met ? 0 : 1;
}
