// SPDX-License-Identifier: MIT
// What `quillane listen` costs while it tunes: a note is played into the null sink of a private PulseAudio
// daemon, and in turns of a few seconds each either `quillane listen` or a plain recorder records the same
// source: parec in 32-bit float with 10 ms of buffering (what a low-latency recorder asks for), or with
// listen's own buffering (AudioCapture::kFragmentUsec), which tells what listen makes the daemon do beyond
// what any reader at that pace costs it. listen's turn lies between the two recorders' turns, each recorder
// before it in every other group. For each turn, the CPU time of the recorder's threads and of the daemon's,
// from the kernel's per-thread accounting, and the daemon's wakeups (its threads' voluntary context
// switches), which the machine's load hardly moves. Rows: listen's share of one core against 1 % of it (the
// fewest of seven turns, the least disturbed by the machine), and the daemon's time and wakeups while listen
// records against those while each parec does: the median of the ratios of the seven pairs of neighbouring
// turns, which a drift of the machine's load moves less than the fewest of each alone (the daemon's time
// includes playing the note, the same in all). Arguments of the other benchmark programs (--benchmark_...)
// are ignored. [main-thread]
#include "host/listen/AudioCapture.h"
#include "host/listen/PulseTestSupport.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using quillane::test::pulse::Child;
using quillane::test::pulse::PulseServer;
namespace pulse = quillane::test::pulse;
using namespace std::chrono_literals;

constexpr int kRate = 48000;           // the test sink's rate
constexpr double kNoteSeconds = 200.0; // longer than every turn together (21 of some 6 s each)
constexpr auto kSettle = 1500ms;       // a recorder's start-up, left out of its turn
constexpr auto kTurn = 4s;             // the measured part of a turn
constexpr int kTurns = 7;

// A G3 with its first harmonics at a third of full scale, in stereo (the sink's channels).
void writeNote(const std::string& path) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return;
    std::vector<float> frames(2 * std::size_t(kRate));
    for (std::size_t second = 0; second < std::size_t(kNoteSeconds); ++second) {
        for (std::size_t i = 0; i < std::size_t(kRate); ++i) {
            const double t = double(second * std::size_t(kRate) + i) / kRate;
            const double x = 0.2 * std::sin(2 * M_PI * 196.0 * t) + 0.1 * std::sin(2 * M_PI * 392.0 * t) +
                             0.05 * std::sin(2 * M_PI * 588.0 * t);
            frames[2 * i] = frames[2 * i + 1] = float(x);
        }
        sf_writef_float(f, frames.data(), kRate);
    }
    sf_close(f);
}

// A sum over every thread of a process, of what one of its /proc/PID/task/TID files says.
template <typename Read> double overThreads(pid_t pid, const char* file, Read read) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return NAN;
    double sum = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream in(tasks + "/" + entry->d_name + "/" + file);
        sum += read(in);
    }
    closedir(dir);
    return sum;
}

// Seconds on a CPU, from schedstat's first field (nanoseconds).
double cpuSeconds(pid_t pid) {
    return 1e-9 * overThreads(pid, "schedstat", [](std::istream& in) {
               double running = 0;
               return in >> running ? running : 0.0;
           });
}

// The times a thread went to sleep of itself: each is a wakeup to come.
double wakeups(pid_t pid) {
    return overThreads(pid, "status", [](std::istream& in) {
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("voluntary_ctxt_switches:")) return std::stod(line.substr(24));
        return 0.0;
    });
}

struct Turn {
    double recorder = NAN; // share of one core
    double daemon = NAN;   // seconds of the daemon's time per second
    double wakeups = NAN;  // the daemon's per second
};

// Starts a recorder, lets it settle, measures it and the daemon for one turn, then stops it.
Turn measure(const PulseServer& server, const std::vector<std::string>& argv, const char* ready) {
    Child recorder;
    Turn turn;
    if (!recorder.spawn(argv, server.environment())) return turn;
    if (ready != nullptr && !recorder.waitForOutput(ready, 20s)) return turn;
    std::this_thread::sleep_for(kSettle);
    const Clock::time_point start = Clock::now();
    const double recorderStart = cpuSeconds(recorder.pid()), daemonStart = cpuSeconds(server.pid());
    const double wakeupsStart = wakeups(server.pid());
    std::this_thread::sleep_for(kTurn);
    const double recorderEnd = cpuSeconds(recorder.pid()), daemonEnd = cpuSeconds(server.pid());
    const double wakeupsEnd = wakeups(server.pid());
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    recorder.signal(SIGINT);
    recorder.waitFor(10s);
    turn.recorder = (recorderEnd - recorderStart) / wall;
    turn.daemon = (daemonEnd - daemonStart) / wall;
    turn.wakeups = (wakeupsEnd - wakeupsStart) / wall;
    return turn;
}

} // namespace

int main() {
    if (!PulseServer::installed()) {
        std::fprintf(stderr, "ListenCpuBench: pulseaudio, paplay or pactl is missing (scripts/deps)\n");
        return 1;
    }
    PulseServer server;
    std::string error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "ListenCpuBench: %s\n", error.c_str());
        return 1;
    }
    pulse::Folder files;
    const std::string note = files.file("note.wav");
    writeNote(note);
    Child player;
    if (!server.play(player, note)) {
        std::fprintf(stderr, "ListenCpuBench: paplay does not play\n");
        return 1;
    }
    const std::vector<std::string> listen = {std::string(QUILLANE_BINARY_DIR) + "/bin/quillane", "listen",
                                             "--no-settings", "--device", PulseServer::kSource};
    const auto parecAt = [](long long msec) {
        return std::vector<std::string>{pulse::findOnPath("parec"),
                                        "--device",
                                        PulseServer::kSource,
                                        "--format=float32le",
                                        "--rate=" + std::to_string(kRate),
                                        "--channels=2",
                                        "--latency-msec=" + std::to_string(msec),
                                        "--raw",
                                        "/dev/null"};
    };
    const long long listenMsec = static_cast<long long>(AudioCapture::kFragmentUsec / 1000);
    const std::vector<std::string> parec = parecAt(10), parecAlike = parecAt(listenMsec);
    std::vector<Turn> listens, parecs, alikes;
    // listen between the two, each recorder first in every other group: none gains from what the daemon
    // does over time, and listen's turn neighbours both.
    for (int i = 0; i < kTurns; ++i) {
        const bool even = i % 2 == 0;
        (even ? parecs : alikes).push_back(measure(server, even ? parec : parecAlike, nullptr));
        listens.push_back(measure(server, listen, "listening to"));
        (even ? alikes : parecs).push_back(measure(server, even ? parecAlike : parec, nullptr));
    }
    const auto fewest = [](const std::vector<Turn>& turns, double Turn::*field) {
        double best = NAN;
        for (const Turn& t : turns)
            if (!std::isnan(t.*field) && (std::isnan(best) || t.*field < best)) best = t.*field;
        return best;
    };
    // The pairs measured side by side, listen's turn over the recorder's: their median, least and most.
    struct Ratios {
        double median = NAN, least = NAN, most = NAN;
        std::size_t pairs = 0;
    };
    const auto ratios = [&listens](const std::vector<Turn>& others, double Turn::*field) {
        std::vector<double> r;
        for (std::size_t i = 0; i < listens.size() && i < others.size(); ++i)
            if (!std::isnan(listens[i].*field) && others[i].*field > 0)
                r.push_back(listens[i].*field / others[i].*field);
        Ratios out;
        if (r.empty()) return out;
        std::sort(r.begin(), r.end());
        out.median = r.size() % 2 == 1 ? r[r.size() / 2] : (r[r.size() / 2 - 1] + r[r.size() / 2]) / 2;
        out.least = r.front();
        out.most = r.back();
        out.pairs = r.size();
        return out;
    };
    const double listenCore = fewest(listens, &Turn::recorder), parecCore = fewest(parecs, &Turn::recorder);
    const double listenDaemon = fewest(listens, &Turn::daemon), parecDaemon = fewest(parecs, &Turn::daemon);
    const double alikeCore = fewest(alikes, &Turn::recorder), alikeDaemon = fewest(alikes, &Turn::daemon);
    const Ratios daemon = ratios(parecs, &Turn::daemon), daemonAlike = ratios(alikes, &Turn::daemon);
    const Ratios wakeAlike = ratios(alikes, &Turn::wakeups);
    if (std::isnan(listenCore) || std::isnan(parecCore) || std::isnan(alikeCore) ||
        std::isnan(listenDaemon) || std::isnan(parecDaemon) || std::isnan(alikeDaemon) ||
        std::isnan(daemon.median) || std::isnan(daemonAlike.median) || std::isnan(wakeAlike.median)) {
        std::fprintf(stderr, "ListenCpuBench: a recorder did not start or its threads could not be read\n");
        return 1;
    }
    std::printf(
        "quillane listen against parec on the same source, a note playing (fewest of %d turns of %lld s)\n",
        kTurns, static_cast<long long>(kTurn.count()));
    std::printf(
        "  quillane listen  %6.2f %% of a core   the daemon meanwhile %6.2f %%   (%lld ms buffering)\n",
        100 * listenCore, 100 * listenDaemon, listenMsec);
    std::printf("  parec 10 ms      %6.2f %% of a core   the daemon meanwhile %6.2f %%\n", 100 * parecCore,
                100 * parecDaemon);
    std::printf("  parec %2lld ms      %6.2f %% of a core   the daemon meanwhile %6.2f %%\n", listenMsec,
                100 * alikeCore, 100 * alikeDaemon);
    std::printf("BENCHROW\tListenCpuBench\tlisten, share of one core vs 1 %%\t%.6g\t%%\t%.6g\t%.4f\t<=1\n",
                100 * listenCore, 1.0, listenCore / 0.01);
    const auto pairs = [](const char* what, const char* recorder, const Ratios& r) {
        std::printf(
            "  the daemon's %s for listen over for %s, turn by turn: median %.3f of %zu (%.3f to %.3f)\n",
            what, recorder, r.median, r.pairs, r.least, r.most);
    };
    pairs("time", "parec 10 ms", daemon);
    pairs("time", "parec at listen's buffering", daemonAlike);
    pairs("wakeups", "parec at listen's buffering", wakeAlike);
    std::printf("BENCHROW\tListenCpuBench\tdaemon's CPU for listen vs for parec\t%.6g\t%%\t%.6g\t%.4f\t<=1\n",
                100 * listenDaemon, 100 * listenDaemon / daemon.median, daemon.median);
    std::printf(
        "BENCHROW\tListenCpuBench\tdaemon's CPU for listen vs for parec at listen's buffering\t%.6g\t%%\t%."
        "6g\t%.4f\t<=1\n",
        100 * listenDaemon, 100 * listenDaemon / daemonAlike.median, daemonAlike.median);
    const double listenWakeups = fewest(listens, &Turn::wakeups);
    std::printf("BENCHROW\tListenCpuBench\tdaemon's wakeups for listen vs for parec at listen's "
                "buffering\t%.6g\t/s\t%.6g\t%.4f\t<=1\n",
                listenWakeups, listenWakeups / wakeAlike.median, wakeAlike.median);
    std::printf("BENCHROW\tListenCpuBench\tlisten vs parec, share of one core\t%.6g\t%%\t%.6g\t%.4f\t-\n",
                100 * listenCore, 100 * parecCore, listenCore / parecCore);
    return 0;
}
