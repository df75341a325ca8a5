// SPDX-License-Identifier: MIT
// The watch of the sound server's inputs against a PulseAudio daemon of the test's own: an input loaded
// while it watches is listed, one unloaded is gone, and the server's end is told as the connection's loss;
// each change reaches the caller without anybody asking. [test-thread] and the watch's thread.
#include "host/listen/DeviceWatch.h"
#include "host/listen/PulseTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using quillane::test::pulse::PulseServer;

class DeviceWatchTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!PulseServer::installed())
            FAIL() << "pulseaudio, paplay or pactl is not installed (Debian packages pulseaudio and "
                      "pulseaudio-utils; scripts/deps installs them)";
        std::string error;
        ASSERT_TRUE(server_.start(&error)) << error;
        // libpulse finds the daemon, and no configuration but the test's own, through the environment.
        for (const std::string& variable : server_.environment()) {
            const auto equals = variable.find('=');
            setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
        }
        ASSERT_TRUE(watch_.start(
            [this] {
                std::lock_guard guard(lock_);
                ++told_;
                changed_.notify_all();
            },
            &error))
            << error;
    }
    void TearDown() override { watch_.stop(); }

    // Waits, as long as a loaded machine may need, until what holds is true; each change wakes the wait.
    bool waitUntil(const std::function<bool()>& holds) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, 10s, holds);
    }
    int told() {
        std::lock_guard guard(lock_);
        return told_;
    }

    PulseServer server_;
    DeviceWatch watch_;
    std::mutex lock_;
    std::condition_variable changed_;
    int told_ = 0;
};

TEST_F(DeviceWatchTest, ListsAnInputLoadedAndForgetsOneUnloadedWhileItWatches) {
    ASSERT_TRUE(waitUntil([&] { return watch_.listed(); }));
    EXPECT_TRUE(watch_.has(PulseServer::kSource));
    EXPECT_FALSE(watch_.has("quillane_plugged")); // not yet there
    const std::uint64_t before = watch_.changes();
    const std::string module = server_.pactl(
        {"load-module", "module-null-source", "source_name=quillane_plugged", "description=Plugged"});
    ASSERT_EQ(module.find_first_not_of("0123456789\n"), std::string::npos) << module;
    ASSERT_TRUE(waitUntil([&] { return watch_.has("quillane_plugged"); })) << "the new input was not seen";
    EXPECT_GT(watch_.changes(), before);
    const std::vector<InputDevice> devices = watch_.devices();
    const auto plugged = std::find_if(devices.begin(), devices.end(),
                                      [](const InputDevice& d) { return d.id == "quillane_plugged"; });
    ASSERT_NE(plugged, devices.end());
    EXPECT_EQ(plugged->name, "Plugged");
    // The default stays the test's input; no monitor of the sink is offered as an input.
    for (const InputDevice& d : devices) {
        EXPECT_EQ(d.isDefault, d.id == PulseServer::kSource) << d.id;
        EXPECT_EQ(d.id.find(".monitor"), std::string::npos) << d.id;
    }
    server_.unloadSource();
    ASSERT_TRUE(waitUntil([&] { return !watch_.has(PulseServer::kSource); })) << "the unplugged input stays";
    EXPECT_TRUE(watch_.has("quillane_plugged"));
    EXPECT_FALSE(watch_.lost());
}

TEST_F(DeviceWatchTest, TheServerEndingIsTheLoss) {
    ASSERT_TRUE(waitUntil([&] { return watch_.listed(); }));
    const int before = told();
    server_.kill();
    ASSERT_TRUE(waitUntil([&] { return watch_.lost(); })) << "the server's end was not told";
    EXPECT_GT(told(), before);
}

} // namespace
