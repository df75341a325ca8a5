// SPDX-License-Identifier: MIT
// LiveRenderGate without JACK: which server changes re-prepare the renderer, what a refusal does, and that a
// render on another thread never overlaps a re-preparation. [test-thread] and one render thread.
#include "host/live/LiveRenderGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

class RecordingRenderer : public InPlaceRenderer {
  public:
    struct Preparation {
        double sampleRate;
        uint32_t maxFrames, channels;
    };
    bool prepare(double sampleRate, uint32_t maxFrames, uint32_t channels, std::string* error) override {
        // Noted before the refusal is decided, so refused attempts count in preparations too.
        preparations.push_back({sampleRate, maxFrames, channels});
        if (refuse) *error = "refused for the test";
        return !refuse;
    }
    void render(float* const*, uint32_t frames) override { rendered.push_back(frames); }
    bool sampleRateChanged(double sampleRate, std::string* error) override {
        rateChanges.push_back(sampleRate);
        if (refuse) *error = "refused for the test";
        return !refuse;
    }

    // Applies to prepare and sampleRateChanged alike, and can be switched between calls to let one
    // succeed and the next fail.
    bool refuse = false;
    std::vector<Preparation> preparations;
    std::vector<double> rateChanges;
    std::vector<uint32_t> rendered;
};

// One sample is enough even for the 256-frame renders below, because RecordingRenderer notes the
// frame count and never touches the buffers. A renderer that reads or writes samples would run
// past it.
float sample = 0.0f;
float* const oneChannel[] = {&sample};

TEST(LiveRenderGate, RendersOnlyBetweenASuccessfulPrepareAndClose) {
    RecordingRenderer renderer;
    LiveRenderGate gate(renderer);
    EXPECT_FALSE(gate.render(oneChannel, 1)) << "before any prepare";

    renderer.refuse = true;
    std::string error;
    EXPECT_FALSE(gate.prepare(48000, 256, 1, &error));
    EXPECT_EQ(error, "refused for the test");
    EXPECT_FALSE(gate.render(oneChannel, 1)) << "after a refused prepare";

    renderer.refuse = false;
    ASSERT_TRUE(gate.prepare(48000, 256, 1, &error)) << error;
    EXPECT_TRUE(gate.render(oneChannel, 256));
    EXPECT_FALSE(gate.render(oneChannel, 257)) << "more frames than prepared for, unannounced";

    gate.close();
    EXPECT_FALSE(gate.render(oneChannel, 1)) << "after close";
    // Larger than the 256 frames prepared before, so on an open gate this change would prepare the
    // renderer again.
    gate.bufferSizeChanged(512);
    EXPECT_FALSE(gate.render(oneChannel, 1)) << "a late notification must not reopen a closed gate";

    ASSERT_TRUE(gate.prepare(44100, 128, 1, &error)) << "a new run after close: " << error;
    EXPECT_TRUE(gate.render(oneChannel, 128));
    // Just the two accepted renders arrived; the gate turned the others away without calling the
    // renderer.
    EXPECT_EQ(renderer.rendered, (std::vector<uint32_t>{256, 128}));
    // The refused attempt, the one at 48000 Hz and the one at 44100 Hz; the notification after
    // close added none.
    EXPECT_EQ(renderer.preparations.size(), 3u);
}

enum class Change { Period, Rate };

struct ChangeCase {
    const char* label;
    Change change;
    // Frames for a Period row, Hz for a Rate row; the frames are cast back to an integer where
    // they are used.
    double value;
    bool refused;
    size_t preparations; // counting the first one, at 48000 Hz and 256 frames
    size_t rateChanges;
    uint32_t renderFrames; // a render after the change
    bool rendered;
    double sampleRateAfter;
    uint32_t maxFramesAfter;
};
void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.label;
}

class LiveRenderGateChange : public testing::TestWithParam<ChangeCase> {};

TEST_P(LiveRenderGateChange, FollowsTheServer) {
    const ChangeCase& c = GetParam();
    RecordingRenderer renderer;
    LiveRenderGate gate(renderer);
    std::string error;
    ASSERT_TRUE(gate.prepare(48000, 256, 2, &error)) << error;
    // Set after the first preparation, so that one succeeds and the refusal hits the change alone.
    renderer.refuse = c.refused;
    if (c.change == Change::Period)
        gate.bufferSizeChanged(uint32_t(c.value));
    else
        gate.sampleRateChanged(c.value);

    EXPECT_EQ(renderer.preparations.size(), c.preparations);
    // Just the rows with a larger period get here, so value is a frame count, and the rate and
    // channels must be those of the first preparation.
    if (renderer.preparations.size() == 2) {
        const auto& again = renderer.preparations.back();
        EXPECT_EQ(again.sampleRate, 48000);
        EXPECT_EQ(again.maxFrames, uint32_t(c.value));
        EXPECT_EQ(again.channels, 2u);
    }
    EXPECT_EQ(renderer.rateChanges.size(), c.rateChanges);
    if (!renderer.rateChanges.empty()) {
        EXPECT_EQ(renderer.rateChanges.back(), c.value);
    }

    float left = 0, right = 0;
    float* const buffers[] = {&left, &right};
    EXPECT_EQ(gate.render(buffers, c.renderFrames), c.rendered);
    EXPECT_EQ(renderer.rendered.size(), c.rendered ? 1u : 0u);
    std::string message;
    EXPECT_EQ(gate.failed(&message), c.refused);
    // Looks for the renderer's words inside the message rather than an exact match, so the gate
    // may add its own around them.
    EXPECT_EQ(message.find("refused for the test") != std::string::npos, c.refused) << message;
    // After a refusal the gate keeps reporting the last accepted values: a refused period of 1024
    // leaves 256, a refused 96000 Hz leaves 48000.
    EXPECT_EQ(gate.sampleRate(), c.sampleRateAfter);
    EXPECT_EQ(gate.maxFrames(), c.maxFramesAfter);
}

// A smaller period still fits what was prepared, so 128 frames cause no new preparation and
// maxFrames stays 256.
const ChangeCase kChanges[] = {
    {"LargerPeriodReprepares", Change::Period, 512, false, 2, 0, 512, true, 48000, 512},
    {"SmallerPeriodNeedsNothing", Change::Period, 128, false, 1, 0, 128, true, 48000, 256},
    {"SamePeriodNeedsNothing", Change::Period, 256, false, 1, 0, 256, true, 48000, 256},
    {"NewRateReinitializes", Change::Rate, 44100, false, 1, 1, 256, true, 44100, 256},
    {"SameRateNeedsNothing", Change::Rate, 48000, false, 1, 0, 256, true, 48000, 256},
    {"RefusedPeriodStopsRendering", Change::Period, 1024, true, 2, 0, 256, false, 48000, 256},
    {"RefusedRateStopsRendering", Change::Rate, 96000, true, 1, 1, 256, false, 48000, 256},
};

INSTANTIATE_TEST_SUITE_P(Changes, LiveRenderGateChange, testing::ValuesIn(kChanges),
                         [](const auto& p) { return std::string(p.param.label); });

// Re-prepares resize the renderer's scratch memory while another thread renders as fast as it can: a render
// inside a re-preparation, or one with more frames than the scratch holds, is the fault this catches (and
// ThreadSanitizer sees the plain scratch memory race if the gate lets them overlap).
class ScratchRenderer : public InPlaceRenderer {
  public:
    bool prepare(double, uint32_t maxFrames, uint32_t, std::string*) override {
        reconfigure([&] { scratch_.assign(maxFrames, 0.0f); });
        return true;
    }
    bool sampleRateChanged(double, std::string*) override {
        // The size stays the same, but assign still writes each element, so a render running at
        // that moment would conflict with it.
        reconfigure([&] { scratch_.assign(scratch_.size(), 0.0f); });
        return true;
    }
    void render(float* const* buffers, uint32_t frames) override {
        if (inside_.load(std::memory_order_relaxed)) overlaps.fetch_add(1, std::memory_order_relaxed);
        // Frames must be at least 1, or the index below would wrap around; the render thread
        // passes 1 to 600.
        if (frames > scratch_.size())
            overruns.fetch_add(1, std::memory_order_relaxed);
        else
            scratch_[frames - 1] = buffers[0][0];
        renders.fetch_add(1, std::memory_order_relaxed);
    }

    std::atomic<int> overlaps{0}, overruns{0}, renders{0};

  private:
    template <class F> void reconfigure(F change) {
        // Relaxed on purpose of the check: the flag orders nothing between the threads, so only
        // the gate can keep accesses to the plain scratch_ apart, and ThreadSanitizer can still
        // see it if the gate does not.
        inside_.store(true, std::memory_order_relaxed);
        change();
        // Long enough that an unguarded render would land inside.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        inside_.store(false, std::memory_order_relaxed);
    }
    std::atomic<bool> inside_{false};
    std::vector<float> scratch_;
};

TEST(LiveRenderGate, NeverRendersDuringARepreparation) {
    ScratchRenderer renderer;
    LiveRenderGate gate(renderer);
    std::string error;
    ASSERT_TRUE(gate.prepare(48000, 256, 1, &error)) << error;

    std::atomic<bool> done{false};
    std::thread renderThread([&] {
        float input = 0.25f;
        float* const buffers[] = {&input};
        for (uint32_t n = 0; !done.load(std::memory_order_relaxed); ++n)
            gate.render(buffers, 1 + n % 600); // sometimes more than prepared for: skipped, never overrun
    });
    // Each pass changes both values: the period grows from 257 to 456 frames, and the rate
    // alternates from 44100 on the first pass to 48000 on the last. A repeated value would need no
    // work and test nothing.
    for (uint32_t i = 1; i <= 200; ++i) {
        gate.bufferSizeChanged(256 + i);
        gate.sampleRateChanged(i % 2 ? 44100 : 48000);
    }
    // Let the render thread show it is still rendering through an open gate.
    const int before = renderer.renders.load();
    // The time limit turns a gate that stays shut into a failed expectation below instead of a
    // test that hangs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (renderer.renders.load() < before + 100 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    // Nothing between starting the thread and joining it may return early, as a fatal assertion
    // would: destroying a thread that is still joinable ends the whole process.
    done.store(true);
    renderThread.join();

    EXPECT_EQ(renderer.overlaps.load(), 0);
    EXPECT_EQ(renderer.overruns.load(), 0);
    EXPECT_GE(renderer.renders.load(), before + 100);
    // 256 + 200, the period of the last pass.
    EXPECT_EQ(gate.maxFrames(), 456u);
    EXPECT_FALSE(gate.failed(nullptr));
}

} // namespace
