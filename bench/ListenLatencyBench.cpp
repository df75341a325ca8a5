// SPDX-License-Identifier: MIT
// Sound to display in `quillane listen`: clicks are played into the null sink of a private PulseAudio
// daemon; a plain recorder (parec with 2 ms of buffering) on the same source marks when each click arrives,
// and the tuner's plain readout marks when its level meter lights up for it. The latency is the difference,
// for clicks that fall at every phase of the analysis block; its goal is one analysis block (3/55 s) plus
// 20 ms of capture buffering. Both clocks are the same steady clock, read when the bytes reach this process.
// Arguments of the other benchmark programs (--benchmark_...) are ignored.
#include "host/listen/PulseTestSupport.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <poll.h>

namespace {

using Clock = std::chrono::steady_clock;
using quillane::test::pulse::PulseServer;
namespace pulse = quillane::test::pulse;

constexpr int kRate = 48000; // the test sink's rate
constexpr int kClicks = 8;
constexpr double kClickSpacing = 1.5; // seconds: the level meter and its held peak go dark between clicks
constexpr double kBlockSeconds = 3.0 / 55.0; // the unit's analysis block
constexpr double kCaptureBudget = 0.020;     // seconds of buffering between the server and the tuner
constexpr int kArrivalThreshold = 3000;      // of 32768: well above silence, well below the click

// Clicks of 5 ms of a 1 kHz tone at half scale, each a little later in its slot than the one before, so
// that they meet the analysis block at different phases.
void writeClicks(const std::string& path) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return;
    std::vector<float> samples(std::size_t((kClicks * kClickSpacing + 1.0) * kRate), 0.0f);
    for (int k = 0; k < kClicks; ++k) {
        const std::size_t start =
            std::size_t((0.5 + k * kClickSpacing + k * kBlockSeconds / kClicks) * kRate);
        for (int i = 0; i < kRate / 200; ++i)
            samples[start + std::size_t(i)] = float(0.5 * std::sin(2.0 * M_PI * 1000.0 * i / kRate));
    }
    sf_writef_float(f, samples.data(), sf_count_t(samples.size()));
    sf_close(f);
}

// A child whose standard output comes back through a pipe, read as it arrives.
struct Piped {
    pid_t pid = -1;
    int fd = -1;
    bool spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
        int p[2];
        if (pipe2(p, O_CLOEXEC) != 0) return false;
        std::vector<std::string> envStrings(environment);
        for (char** e = environ; *e; ++e)
            envStrings.emplace_back(*e);
        std::vector<char*> env, args;
        for (std::string& e : envStrings)
            env.push_back(e.data());
        env.push_back(nullptr);
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            dup2(p[1], 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            execve(args[0], args.data(), env.data());
            _exit(127);
        }
        close(p[1]);
        fd = p[0];
        return pid > 0;
    }
    ~Piped() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (fd >= 0) close(fd);
    }
};

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Whether a plain readout line shows any level LED lit: "... level gggg...." (dark LEDs are '.').
bool levelLit(const std::string& line) {
    const auto at = line.rfind("level ");
    return at != std::string::npos && line.find_first_not_of(". ", at + 6) != std::string::npos;
}

} // namespace

int main() {
    if (!PulseServer::installed()) {
        std::fprintf(stderr, "ListenLatencyBench: pulseaudio, paplay or pactl is missing (scripts/deps)\n");
        return 1;
    }
    PulseServer server;
    std::string error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "ListenLatencyBench: %s\n", error.c_str());
        return 1;
    }
    pulse::Folder files;
    const std::string clicks = files.file("clicks.wav");
    writeClicks(clicks);

    Piped recorder, tuner;
    recorder.spawn({pulse::findOnPath("parec"), "--device", PulseServer::kSource, "--latency-msec=2",
                    "--format=s16le", "--rate=48000", "--channels=1", "--raw"},
                   server.environment());
    tuner.spawn({std::string(QUILLANE_BINARY_DIR) + "/bin/quillane", "listen", "--no-settings", "--device",
                 PulseServer::kSource},
                server.environment());

    std::vector<double> arrivals, displays;
    std::string pending; // a readout line not yet complete
    bool listening = false, lit = false, playing = false, quietRecorder = true;
    pulse::Child player;
    Clock::time_point started = Clock::now(), lastLoud{}, listeningSince{};
    std::string samples; // the recorder's bytes not yet looked at
    while (seconds(started, Clock::now()) < 60 && int(displays.size()) < kClicks) {
        pollfd fds[2] = {{recorder.fd, POLLIN, 0}, {tuner.fd, POLLIN, 0}};
        poll(fds, 2, 5);
        const Clock::time_point now = Clock::now();
        char buffer[16384];
        if (fds[0].revents & POLLIN) {
            const ssize_t n = read(recorder.fd, buffer, sizeof buffer);
            if (n > 0) samples.append(buffer, std::size_t(n));
            std::size_t at = 0;
            for (; at + 2 <= samples.size(); at += 2) {
                int16_t v;
                std::memcpy(&v, samples.data() + at, 2);
                if (std::abs(int(v)) > kArrivalThreshold) {
                    if (playing && quietRecorder) arrivals.push_back(seconds(started, now));
                    quietRecorder = false;
                    lastLoud = now;
                }
            }
            samples.erase(0, at); // an odd byte waits for its other half
            if (!quietRecorder && seconds(lastLoud, now) > 0.3) quietRecorder = true;
        }
        if (fds[1].revents & POLLIN) {
            const ssize_t n = read(tuner.fd, buffer, sizeof buffer);
            if (n <= 0) break;
            pending.append(buffer, std::size_t(n));
            for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos;
                 pending.erase(0, eol + 1)) {
                const std::string line = pending.substr(0, eol);
                if (line.starts_with("listening to")) {
                    listening = true;
                    listeningSince = now;
                    continue;
                }
                const bool litNow = levelLit(line);
                if (litNow && !lit && playing) displays.push_back(seconds(started, now));
                lit = litNow;
            }
        }
        // A second of the tuner running before the clicks start.
        if (listening && !playing && seconds(listeningSince, now) > 1.0) {
            playing = server.play(player, clicks);
            if (!playing) break;
        }
    }
    if (arrivals.size() != std::size_t(kClicks) || displays.size() != std::size_t(kClicks)) {
        std::fprintf(stderr, "ListenLatencyBench: %zu clicks arrived, %zu shown, of %d\n", arrivals.size(),
                     displays.size(), kClicks);
        return 1;
    }
    std::vector<double> latency;
    for (int k = 0; k < kClicks; ++k)
        latency.push_back((displays[std::size_t(k)] - arrivals[std::size_t(k)]) * 1000.0);
    std::vector<double> sorted = latency;
    std::sort(sorted.begin(), sorted.end());
    const double budget = (kBlockSeconds + kCaptureBudget) * 1000.0;
    std::printf(
        "quillane listen, a click from the source to the display (%d clicks at every phase of the block)\n",
        kClicks);
    for (int k = 0; k < kClicks; ++k)
        std::printf("  click %d  arrives %8.3f s  shown %8.3f s  latency %6.1f ms\n", k + 1,
                    arrivals[std::size_t(k)], displays[std::size_t(k)], latency[std::size_t(k)]);
    std::printf("  median %.1f ms, worst %.1f ms; budget one block (%.1f ms) + %.0f ms = %.1f ms\n",
                sorted[sorted.size() / 2], sorted.back(), kBlockSeconds * 1000.0, kCaptureBudget * 1000.0,
                budget);
    std::printf("BENCHROW\tListenLatencyBench\tclick to display, worst of %d\t%.6g\tms\t%.6g\t%.4f\t<=1\n",
                kClicks, sorted.back(), budget, sorted.back() / budget);
    std::printf("BENCHROW\tListenLatencyBench\tclick to display, median of %d\t%.6g\tms\t%.6g\t%.4f\t<=1\n",
                kClicks, sorted[sorted.size() / 2], budget, sorted[sorted.size() / 2] / budget);
    return 0;
}
