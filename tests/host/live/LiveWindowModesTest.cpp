// SPDX-License-Identifier: MIT
// The live command's parts in one process, as they meet in its window: the unit rendered by JACK's process
// thread, the editor view on the main run loop. While the loop runs in the event-tracking mode (the mouse
// held in a control) or the modal-panel mode, the live blocks still reach the view and its meters move, while
// a parameter notification waits for the default mode. [test-thread] is the main thread; the unit renders on
// JACK's process thread.
#include "JackTestSupport.h"
#include "host/cli/HostOptionTable.h"
#include "host/live/LiveSession.h"
#include "host/session/TunerHost.h"
#include "host/session/UnitRenderer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace std::chrono_literals;

constexpr unsigned kRate = 48000, kPeriod = 256;

class LiveWindowModes : public testing::TestWithParam<NSString*> {};

TEST_P(LiveWindowModes, MetersMoveAndParameterNotificationsWait) {
    NSString* const mode = GetParam();
    if (!quillane::test::JackServer::installed())
        FAIL() << "jackd is not installed (Debian package jackd2; scripts/deps installs it): the live "
                  "tests need its dummy driver";
    quillane::test::JackServer server;
    std::string error;
    ASSERT_TRUE(server.start(kRate, kPeriod, &error)) << error;

    // Three seconds of G3 with a harmonic on one channel.
    constexpr double kPi = 3.14159265358979323846;
    std::vector<float> tone(3 * kRate);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(0.4 * std::sin(2 * kPi * 196.0 * double(i) / kRate) +
                        0.2 * std::sin(4 * kPi * 196.0 * double(i) / kRate));
    quillane::test::Player player;
    ASSERT_TRUE(player.open(server.name(), 1, {tone}, tone.size()));

    NSAutoreleasePool pool;
    HostOptions options;
    options.engine.unitPath = defaultUnitBundle();
    TunerHost host(options, nullptr);
    UnitRenderer renderer(host.engine());
    LiveSession session(renderer);
    LiveOptions live;
    live.serverName = server.name();
    live.clientName = quillane::test::clientName("quillane");
    live.channels = 1;
    live.connect = {quillane::test::clientName("player") + ":play_1"};
    ASSERT_TRUE(session.start(live, &error)) << error;
    Editor& editor = host.editor();
    ASSERT_EQ(editor.state().level, 0) << "a level before anything played";
    ASSERT_EQ(editor.referencePitch(), 440.0f);

    // A host's automation sets the reference pitch just as the loop goes into the mode.
    const AudioUnitParameter pitch{host.engine().unit(), kParam_ReferencePitch, kAudioUnitScope_Global, 0};
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &pitch, 442.0f, 0), noErr);
    player.arm();
    NSRunLoop* loop = NSRunLoop::mainRunLoop();
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (editor.state().note != "G" && std::chrono::steady_clock::now() < until) {
        NSAutoreleasePool turn;
        loop->runMode(mode, 0.05);
    }
    const ViewState inMode = editor.state();
    EXPECT_GT(inMode.level, 0) << "the level meter stood still";
    EXPECT_EQ(inMode.note + inMode.octave, "G3") << "the readout stood still";
    EXPECT_EQ(editor.referencePitch(), 440.0f) << "the notification came in the mode";

    // Back in the default mode the notification arrives.
    const auto back = std::chrono::steady_clock::now() + 5s;
    while (editor.referencePitch() != 442.0f && std::chrono::steady_clock::now() < back) {
        NSAutoreleasePool turn;
        loop->runMode(NSDefaultRunLoopMode, 0.05);
    }
    EXPECT_EQ(editor.referencePitch(), 442.0f);
    EXPECT_EQ(session.poll(), LiveSession::State::Running) << session.message();
    EXPECT_EQ(renderer.renderFailure(), noErr);
    session.stop();
}

INSTANTIATE_TEST_SUITE_P(Modes, LiveWindowModes,
                         testing::Values(NSEventTrackingRunLoopMode, NSModalPanelRunLoopMode),
                         [](const auto& p) {
                             return std::string(p.param == NSEventTrackingRunLoopMode ? "EventTracking"
                                                                                      : "ModalPanel");
                         });

} // namespace
