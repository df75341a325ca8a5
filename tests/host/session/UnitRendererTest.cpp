// SPDX-License-Identifier: MIT
// The render path of `live` (two channels in place on the port buffers) and `listen` (one channel in place
// on the capture's buffer) with the real editor view bound: the audio thread allocates nothing from the
// first call after prepare(), whatever the sequence of call lengths and with the parameters changing under
// it, and the view's blocks still reach it through the host's ring. [test-thread] is the main thread; an
// audio thread of the test renders.
#include "host/session/UnitRenderer.h"
#include "host/cli/HostOptionTable.h"
#include "host/session/TunerHost.h"
#include "support/AllocationCounter.h"

#include "AudioToolbox/AudioToolbox.h"
#include "Foundation/Foundation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kRate = 48000;
constexpr UInt32 kMaxFrames = 8192;

struct CallSequence {
    const char* label;
    std::vector<UInt32> lengths; // rendered in turn until kFrames frames have gone through
    UInt32 warmCalls;            // the calls before the measured ones (0: from the first after prepare())
    bool changeParameters;       // the main thread moves the reference pitch and the tuning meanwhile
};

struct FrontEnd {
    const char* label;
    UInt32 channels; // live's stereo ports, listen's one channel
};

void PrintTo(const CallSequence& c, std::ostream* os) {
    *os << c.label;
}

// Two seconds: some 36 analysis blocks.
constexpr std::uint64_t kFrames = std::uint64_t(2 * kRate);

class UnitRendererAllocation : public testing::TestWithParam<std::tuple<FrontEnd, CallSequence>> {};

TEST_P(UnitRendererAllocation, AudioThreadAllocatesNothingAndTheViewHearsTheBlocks) {
    const auto& [frontEnd, sequence] = GetParam();
    NSAutoreleasePool pool;
    HostOptions options;
    options.engine.unitPath = defaultUnitBundle();
    TunerHost host(options, nullptr);
    UnitRenderer renderer(host.engine());
    ASSERT_TRUE(renderer.relaysBlocks()) << "the view did not register for the unit's blocks";
    std::string error;
    ASSERT_TRUE(renderer.prepare(kRate, kMaxFrames, frontEnd.channels, &error)) << error;

    std::size_t allocations = 0;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        // A 440 Hz tone, continuous across calls; the buffers are the audio thread's own.
        std::vector<std::vector<float>> buffers(frontEnd.channels, std::vector<float>(kMaxFrames));
        std::vector<float*> channels;
        for (auto& b : buffers)
            channels.push_back(b.data());
        std::uint64_t at = 0;
        std::size_t call = 0;
        std::optional<quillane::test::AllocationCounter::Scope> scope;
        if (sequence.warmCalls == 0) scope.emplace();
        const auto start = std::chrono::steady_clock::now();
        while (at < kFrames) {
            const UInt32 frames = sequence.lengths[call % sequence.lengths.size()];
            for (auto& b : buffers)
                for (UInt32 i = 0; i < frames; ++i)
                    b[i] = float(0.5 * std::sin(2 * M_PI * 440.0 * double(at + i) / kRate));
            renderer.render(channels.data(), frames);
            at += frames;
            if (++call == sequence.warmCalls) scope.emplace();
            // Paced as a sound card would (four times faster), so that the ring is drained as it would be.
            std::this_thread::sleep_until(start + std::chrono::duration<double>(double(at) / kRate / 4));
        }
        allocations = scope ? scope->count() : 0;
        done.store(true);
    });
    // The main thread meanwhile: the view's messages, and a host's automation when the row asks for it.
    NSRunLoop* loop = NSRunLoop::mainRunLoop();
    for (int turn = 0; !done.load(); ++turn) {
        NSAutoreleasePool inner;
        if (sequence.changeParameters) {
            const AudioUnitParameter pitch{host.engine().unit(), kParam_ReferencePitch,
                                           kAudioUnitScope_Global, 0};
            const AudioUnitParameter tuning{host.engine().unit(), kParam_Tuning, kAudioUnitScope_Global, 0};
            AUParameterSet(nullptr, nullptr, &pitch, turn % 2 ? 441.0f : 440.0f, 0);
            AUParameterSet(nullptr, nullptr, &tuning, float(turn % 3), 0);
        }
        loop->runMode(NSDefaultRunLoopMode, 0.005);
    }
    audio.join();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (host.editor().state().note != "A" && std::chrono::steady_clock::now() < until) {
        NSAutoreleasePool inner;
        loop->runMode(NSDefaultRunLoopMode, 0.02);
    }
    EXPECT_EQ(allocations, 0u) << "heap allocations on the audio thread";
    EXPECT_EQ(renderer.renderFailure(), noErr);
    EXPECT_EQ(renderer.droppedBlocks(), 0u);
    EXPECT_GE(renderer.relayedBlocks(), 30u);
    EXPECT_EQ(host.editor().state().note, "A") << "the view did not hear the tone";
    EXPECT_NEAR(renderer.seconds(), double(kFrames) / kRate, double(kMaxFrames) / kRate);
}

const FrontEnd kFrontEnds[] = {{"Live", 2}, {"Listen", 1}};

// What the ring and the driver answer for on their own: calls of one length once the first has gone.
INSTANTIATE_TEST_SUITE_P(
    Steady, UnitRendererAllocation,
    testing::Combine(testing::ValuesIn(kFrontEnds),
                     testing::Values(CallSequence{"OneLengthAfterTheFirstCall", {1024}, 1, false},
                                     CallSequence{"OneLengthWithParameterChanges", {512}, 1, true})),
    [](const auto& p) { return std::string(std::get<0>(p.param).label) + std::get<1>(p.param).label; });

// Calls whose length changes, and the first call after prepare(): the kernel takes its mix from the reserve
// made at initialization, so a new length allocates nothing either.
INSTANTIATE_TEST_SUITE_P(
    LengthsThatChange, UnitRendererAllocation,
    testing::Combine(
        testing::ValuesIn(kFrontEnds),
        testing::Values(CallSequence{"FirstRunAfterPrepare", {1024}, 0, false},
                        CallSequence{"Calls1024And682", {1024, 682}, 0, false},
                        CallSequence{"Calls1024And1And8192", {1024, 1, 8192}, 0, false},
                        CallSequence{
                            "MixedWithParameterChanges", {256, 1024, 77, 4096, 512, 3, 2048}, 0, true})),
    [](const auto& p) { return std::string(std::get<0>(p.param).label) + std::get<1>(p.param).label; });

} // namespace
