// SPDX-License-Identifier: MIT
// quillane-jack-passthrough: a live session with a renderer that only counts, for manual checks of a JACK
// set-up and for the tests. Runs until SIGINT or SIGTERM, or until the server goes. [main-thread]
#include "host/live/LiveSession.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

// Set by the signal handler and read by the loop in main(). Relaxed order is enough, as no other
// data is handed over with it.
std::atomic<bool> interrupted{false};

void onSignal(int) {
    interrupted.store(true, std::memory_order_relaxed);
}

// Leaves the samples alone, so the outputs keep the input that LiveSession::process() copied there
// before calling the gate.
class CountingRenderer : public InPlaceRenderer {
  public:
    bool prepare(double sampleRate, uint32_t maxFrames, uint32_t channels, std::string*) override {
        std::printf("prepared: %g Hz, up to %u frames, %u channels\n", sampleRate, maxFrames, channels);
        std::fflush(stdout);
        return true;
    }
    void render(float* const*, uint32_t frames) override {
        frames_.fetch_add(frames, std::memory_order_relaxed);
        calls_.fetch_add(1, std::memory_order_relaxed);
    }
    bool sampleRateChanged(double sampleRate, std::string*) override {
        std::printf("sample rate: %g Hz\n", sampleRate);
        std::fflush(stdout);
        return true;
    }
    uint64_t frames() const { return frames_.load(std::memory_order_relaxed); }
    uint64_t calls() const { return calls_.load(std::memory_order_relaxed); }

  private:
    // Written on JACK's process thread while the main thread may read, hence atomic. Three periods
    // of 256 frames give 768 frames in 3 calls.
    std::atomic<uint64_t> frames_{0}, calls_{0};
};

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    LiveOptions options;
    // Set before the options are parsed, so that --name can replace it.
    options.clientName = "passthrough";
    std::string error;
    if (!takeLiveOptions(args, &options, &error)) {
        std::fprintf(stderr, "quillane-jack-passthrough: %s\n", error.c_str());
        return 2;
    }
    // takeLiveOptions() removes what it recognizes; anything left over is a usage error.
    if (!args.empty()) {
        std::fprintf(stderr,
                     "usage: quillane-jack-passthrough [--name NAME] [--channels N] [--connect PORT]...\n");
        return 2;
    }
    // Installed before start(), so a signal during start-up is remembered and ends the loop at its
    // first check.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    // Declared before the session, so it is destroyed after it: the session's destructor may still
    // have to stop the rendering.
    CountingRenderer renderer;
    LiveSession session(renderer);
    if (!session.start(options, &error)) {
        std::fprintf(stderr, "quillane-jack-passthrough: %s\n", error.c_str());
        return 1;
    }
    std::printf("running as %s; stop with Ctrl-C\n", session.clientName().c_str());
    std::fflush(stdout);
    while (session.poll() == LiveSession::State::Running && !interrupted.load(std::memory_order_relaxed))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Comes before the totals are read: once it returns render() is no longer called, so both
    // counts are final.
    session.stop();
    std::printf("rendered %llu frames in %llu calls\n", (unsigned long long)renderer.frames(),
                (unsigned long long)renderer.calls());
    // stop() turns only Running into Closed. A server shutdown or renderer failure keeps its
    // state, and so exits with 1, while Ctrl-C exits with 0.
    if (session.poll() != LiveSession::State::Closed) {
        std::fprintf(stderr, "quillane-jack-passthrough: %s\n", session.message().c_str());
        return 1;
    }
    return 0;
}
