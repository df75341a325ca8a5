// SPDX-License-Identifier: MIT
// LiveSession in a real JACK graph: a dummy-driver server per test, a player/recorder client feeding the
// session's inputs and recording its outputs. [test-thread]; the renderer and the player on JACK's threads.
#include "host/live/LiveSession.h"
#include "JackTestSupport.h"
#include "RunAgainAfterAnXrun.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace {

using namespace std::chrono_literals;

constexpr unsigned kRate = 48000, kPeriod = 256;

// Checks the renderer contract from the inside, counts what it rendered, keeps what it saw on the first
// channel (up to captureFrames), and can negate its buffers to show that it renders in place on the outputs.
class CheckingRenderer : public InPlaceRenderer {
  public:
    struct Preparation {
        double sampleRate;
        uint32_t maxFrames, channels;
        bool operator==(const Preparation&) const = default;
    };
    explicit CheckingRenderer(bool negate = false, size_t captureFrames = 0)
        : negate_(negate), captured_(captureFrames) {}

    bool prepare(double sampleRate, uint32_t maxFrames, uint32_t channels, std::string*) override {
        std::lock_guard lock(mutex_);
        preparations_.push_back({sampleRate, maxFrames, channels});
        maxFrames_ = maxFrames;
        channels_ = channels;
        return true;
    }
    bool sampleRateChanged(double sampleRate, std::string*) override {
        std::lock_guard lock(mutex_);
        rateChanges_.push_back(sampleRate);
        return true;
    }
    void render(float* const* buffers, uint32_t frames) override {
        if (frames == 0 || frames > maxFrames_) violations_.fetch_add(1, std::memory_order_relaxed);
        // Allocations on the process thread from one cycle to the next: libjack's cycle and our callback.
        const size_t allocations = quillane::test::AllocationCounter::allocationsOnThisThread();
        if (calls_.load(std::memory_order_relaxed) > kWarmUpCalls)
            allocations_.fetch_add(allocations - lastAllocations_, std::memory_order_relaxed);
        lastAllocations_ = allocations;
        const size_t keep = std::min<size_t>(frames, captured_.size() - capturedFrames_);
        std::copy(buffers[0], buffers[0] + keep, captured_.begin() + std::ptrdiff_t(capturedFrames_));
        capturedFrames_ += keep;
        if (negate_)
            for (uint32_t c = 0; c < channels_; ++c)
                for (uint32_t i = 0; i < frames; ++i)
                    buffers[c][i] = -buffers[c][i];
        lastFrames_.store(frames, std::memory_order_relaxed);
        frames_.fetch_add(frames, std::memory_order_relaxed);
        calls_.fetch_add(1, std::memory_order_relaxed);
    }

    std::vector<Preparation> preparations() const {
        std::lock_guard lock(mutex_);
        return preparations_;
    }
    size_t rateChanges() const {
        std::lock_guard lock(mutex_);
        return rateChanges_.size();
    }
    uint64_t frames() const { return frames_.load(); }
    uint64_t calls() const { return calls_.load(); }
    uint32_t lastFrames() const { return lastFrames_.load(); }
    int violations() const { return violations_.load(); }
    size_t allocations() const { return allocations_.load(); }
    // What render() saw on the first channel; read it after the session has stopped.
    std::vector<float> captured() const {
        return {captured_.begin(), captured_.begin() + std::ptrdiff_t(capturedFrames_)};
    }

    // Waits for a condition the process thread brings about.
    template <class F> bool waitUntil(F condition, std::chrono::milliseconds timeout = 10s) const {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

  private:
    static constexpr uint64_t kWarmUpCalls = 16;
    const bool negate_;
    mutable std::mutex mutex_;
    std::vector<Preparation> preparations_;
    std::vector<double> rateChanges_;
    uint32_t maxFrames_ = 0, channels_ = 0; // written in prepare, which the gate keeps apart from render
    size_t lastAllocations_ = 0;            // process thread only
    std::vector<float> captured_;           // process thread only, until the session stops
    size_t capturedFrames_ = 0;
    std::atomic<uint64_t> frames_{0}, calls_{0};
    std::atomic<uint32_t> lastFrames_{0};
    std::atomic<int> violations_{0};
    std::atomic<size_t> allocations_{0};
};

using quillane::test::Player;

class LiveSessionWithServer : public testing::Test {
  protected:
    void SetUp() override {
        if (!quillane::test::JackServer::installed())
            FAIL() << "jackd is not installed (Debian package jackd2; scripts/deps installs it): the live "
                      "tests need its dummy driver";
        std::string error;
        ASSERT_TRUE(server_.start(kRate, kPeriod, &error)) << error;
        options_.serverName = server_.name();
        options_.clientName = quillane::test::clientName("quillane");
    }
    quillane::test::JackServer server_;
    LiveOptions options_;
};

// 1. End to end: what the player plays comes back from the session's outputs bit for bit (or negated, when
//    the renderer negates in place), and the renderer rendered every cycle with the server's period.
struct EndToEndCase {
    const char* label;
    uint32_t channels;
    bool negate;
};
void PrintTo(const EndToEndCase& c, std::ostream* os) {
    *os << c.label;
}

class LiveSessionEndToEnd : public LiveSessionWithServer, public testing::WithParamInterface<EndToEndCase> {
  protected:
    void outputsCarryThePlayedSignal();
};

std::vector<std::vector<float>> knownSignals(uint32_t channels, size_t frames) {
    std::vector<std::vector<float>> signals(channels, std::vector<float>(frames));
    // An A4 on the first channel, starting off zero so that the recording can be aligned on its first sample;
    // noise with a different seed on every other, so that crossed channels show.
    quillane::test::Sine(440.0, kRate, 0.5f, 0.5).fill(signals[0].data(), frames);
    for (uint32_t c = 1; c < channels; ++c)
        quillane::test::Noise(7 + c, 0.8f).fill(signals[c].data(), frames);
    return signals;
}

size_t firstSound(const std::vector<float>& samples) {
    return size_t(std::find_if(samples.begin(), samples.end(), [](float x) { return x != 0; }) -
                  samples.begin());
}

uint32_t bits(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// A cycle JACK dropped on a loaded machine shows as a gap in the recording: that attempt runs again.
TEST_P(LiveSessionEndToEnd, OutputsCarryThePlayedSignal) {
    quillane::test::runAgainAfterAnXrun([&] { outputsCarryThePlayedSignal(); });
}

void LiveSessionEndToEnd::outputsCarryThePlayedSignal() {
    const EndToEndCase& c = GetParam();
    constexpr size_t kFrames = kRate / 2, kRecordFrames = kFrames + 8 * kPeriod;
    const auto signals = knownSignals(c.channels, kFrames);
    for (const auto& s : signals)
        ASSERT_NE(s[0], 0.0f);

    CheckingRenderer renderer(c.negate, 10 * kRate);
    Player player;
    ASSERT_TRUE(player.open(server_.name(), c.channels, signals, kRecordFrames));
    LiveSession session(renderer);
    options_.channels = c.channels;
    options_.connect = {quillane::test::clientName("player") + ":play_.*"}; // one source per input
    std::string error;
    ASSERT_TRUE(session.start(options_, &error)) << error;
    ASSERT_TRUE(player.recordFrom(session.outputPortNames()));
    ASSERT_TRUE(renderer.waitUntil([&] { return renderer.calls() > 32; })) << "the session does not render";

    player.arm();
    ASSERT_TRUE(renderer.waitUntil([&] { return player.done(); })) << "the player never finished";
    EXPECT_EQ(session.poll(), LiveSession::State::Running) << session.message();
    session.stop();
    const uint64_t callsAtStop = renderer.calls();

    // The graph's latency: whole periods, the same on every channel.
    const size_t latency = firstSound(player.recorded(0));
    ASSERT_LT(latency, 4 * kPeriod) << "nothing came back";
    EXPECT_EQ(latency % kPeriod, 0u);
    for (uint32_t ch = 0; ch < c.channels; ++ch) {
        const auto& recorded = player.recorded(ch);
        for (size_t i = 0; i < latency; ++i)
            ASSERT_EQ(recorded[i], 0.0f) << "channel " << ch + 1 << " early at frame " << i;
        const uint32_t flip = c.negate ? 0x80000000u : 0u;
        for (size_t i = 0; i < kFrames; ++i)
            ASSERT_EQ(bits(recorded[latency + i]), bits(signals[ch][i]) ^ flip)
                << "channel " << ch + 1 << ", frame " << i;
    }

    using Preparation = CheckingRenderer::Preparation;
    EXPECT_EQ(renderer.preparations(), (std::vector<Preparation>{{double(kRate), kPeriod, c.channels}}));
    EXPECT_EQ(session.sampleRate(), double(kRate));
    EXPECT_EQ(renderer.rateChanges(), 0u);
    EXPECT_EQ(renderer.violations(), 0);
    EXPECT_EQ(renderer.frames(), renderer.calls() * kPeriod) << "every call a whole period";
    // The renderer saw every frame of the signal once, in order: no cycle skipped, none rendered twice.
    const std::vector<float> seen = renderer.captured();
    const size_t start = firstSound(seen);
    ASSERT_LE(start + kFrames, seen.size()) << "the renderer missed the signal";
    for (size_t i = 0; i < kFrames; ++i)
        ASSERT_EQ(bits(seen[start + i]), bits(signals[0][i])) << "rendered frame " << i;
    EXPECT_EQ(renderer.allocations(), 0u) << "the process thread allocated";
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(renderer.calls(), callsAtStop) << "rendered after stop()";
}

const EndToEndCase kEndToEnd[] = {
    {"TwoChannelsBitForBit", 2, false},
    {"ThreeChannelsBitForBit", 3, false},
    {"RenderedInPlaceOnTheOutputs", 2, true},
};

INSTANTIATE_TEST_SUITE_P(Signals, LiveSessionEndToEnd, testing::ValuesIn(kEndToEnd),
                         [](const auto& p) { return std::string(p.param.label); });

// 2. The server's period changes: a larger one re-prepares the renderer before it arrives, a smaller one just
//    arrives as fewer frames.
TEST_F(LiveSessionWithServer, FollowsTheServersPeriod) {
    CheckingRenderer renderer;
    LiveSession session(renderer);
    std::string error;
    ASSERT_TRUE(session.start(options_, &error)) << error;
    jack_client_t* control =
        quillane::test::openClient(quillane::test::clientName("control"), server_.name());
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(renderer.waitUntil([&] { return renderer.lastFrames() == kPeriod; }));

    ASSERT_EQ(jack_set_buffer_size(control, 1024), 0);
    EXPECT_TRUE(renderer.waitUntil([&] { return renderer.lastFrames() == 1024; })) << renderer.lastFrames();
    ASSERT_EQ(jack_set_buffer_size(control, 128), 0);
    EXPECT_TRUE(renderer.waitUntil([&] { return renderer.lastFrames() == 128; })) << renderer.lastFrames();
    jack_client_close(control);

    using Preparation = CheckingRenderer::Preparation;
    EXPECT_EQ(renderer.preparations(),
              (std::vector<Preparation>{{double(kRate), kPeriod, 2}, {double(kRate), 1024, 2}}));
    EXPECT_EQ(renderer.violations(), 0);
    EXPECT_EQ(session.poll(), LiveSession::State::Running) << session.message();
}

// 3. --connect: which sources reach which inputs, and the errors that leave nothing behind.
struct ConnectCase {
    const char* label;
    std::vector<std::string> connect;
    std::map<std::string, std::set<std::string>> sources; // input port -> the ports connected to it
    std::string error;                                    // instead, when not empty
};
void PrintTo(const ConnectCase& c, std::ostream* os) {
    *os << c.label;
}

class LiveSessionConnect : public LiveSessionWithServer, public testing::WithParamInterface<ConnectCase> {};

// The table names the clients "quillane" and "player"; in the test they carry the process id.
std::string named(std::string text) {
    for (const char* role : {"quillane", "player"}) {
        const std::string from = std::string(role) + ":", to = quillane::test::clientName(role) + ":";
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    return text;
}

ConnectCase named(const ConnectCase& c) {
    ConnectCase n{c.label, {}, {}, named(c.error)};
    for (const std::string& pattern : c.connect)
        n.connect.push_back(named(pattern));
    for (const auto& [input, sources] : c.sources)
        for (const std::string& source : sources)
            n.sources[named(input)].insert(named(source));
    return n;
}

TEST_P(LiveSessionConnect, DealsTheSourcesToTheInputs) {
    const ConnectCase c = named(GetParam());
    Player player; // three play_ outputs: more sources than the session's two inputs
    ASSERT_TRUE(player.open(server_.name(), 3, {{}, {}, {}}, 0));
    CheckingRenderer renderer;
    LiveSession session(renderer);
    options_.connect = c.connect;
    std::string error;
    const bool started = session.start(options_, &error);
    if (!c.error.empty()) {
        EXPECT_FALSE(started);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(session.poll(), LiveSession::State::Closed);
        EXPECT_EQ(jack_port_by_name(player.client(), named("quillane:in_1").c_str()), nullptr)
            << "the client was left open";
        return;
    }
    ASSERT_TRUE(started) << error;
    // Other clients see a new connection from the next cycle on.
    const auto connections = [&] {
        std::map<std::string, std::set<std::string>> sources;
        for (const std::string& input : {named("quillane:in_1"), named("quillane:in_2")})
            if (const char** names = jack_port_get_all_connections(
                    player.client(), jack_port_by_name(player.client(), input.c_str()))) {
                for (size_t i = 0; names[i]; ++i)
                    sources[input].insert(names[i]);
                jack_free(names);
            }
        return sources;
    };
    renderer.waitUntil([&] { return connections() == c.sources; }, 5s);
    EXPECT_EQ(connections(), c.sources);
}

const ConnectCase kConnects[] = {
    {"NoneWithoutTheOption", {}, {}, ""},
    {"OneSourceFeedsEveryInput",
     {"player:play_1"},
     {{"quillane:in_1", {"player:play_1"}}, {"quillane:in_2", {"player:play_1"}}},
     ""},
    {"PatternOneSourcePerInput",
     {"player:play_[12]"},
     {{"quillane:in_1", {"player:play_1"}}, {"quillane:in_2", {"player:play_2"}}},
     ""},
    {"MoreSourcesStartOverAtTheFirstInput",
     {"player:play_.*"},
     {{"quillane:in_1", {"player:play_1", "player:play_3"}}, {"quillane:in_2", {"player:play_2"}}},
     ""},
    {"SeveralOptionsInTheirOrder",
     {"player:play_2", "player:play_1"},
     {{"quillane:in_1", {"player:play_2"}}, {"quillane:in_2", {"player:play_1"}}},
     ""},
    {"NothingMatches",
     {"nobody:.*"},
     {},
     "--connect nobody:.*: no JACK audio output port has that name or matches it"},
    {"AnInputPort",
     {"player:rec_1"},
     {},
     "--connect player:rec_1: not a source; name another client's output port, such as system:capture_1"},
    {"OurOwnOutput",
     {"quillane:out_1"},
     {},
     "--connect quillane:out_1: not a source; name another client's output port, such as system:capture_1"},
};

INSTANTIATE_TEST_SUITE_P(Options, LiveSessionConnect, testing::ValuesIn(kConnects),
                         [](const auto& p) { return std::string(p.param.label); });

// 4. What the JACK tests' second attempt after an xrun rests on: the server tells the player of a cycle it
//    could not run in time, here one in which another client takes ten periods.
TEST_F(LiveSessionWithServer, ThePlayerHearsOfACycleRunLate) {
    Player player;
    ASSERT_TRUE(player.open(server_.name(), 1, {{}}, 0));
    jack_client_t* slow = quillane::test::openClient(quillane::test::clientName("slow"), server_.name());
    ASSERT_NE(slow, nullptr);
    // The slow cycle comes well after the client's start, which a busy machine can make late by itself; the
    // xruns are counted from just before it.
    struct Slow {
        std::atomic<int> calls{0};
        std::atomic<bool> slept{false};
        std::atomic<unsigned> xrunsBefore{0};
    } s;
    ASSERT_EQ(jack_set_process_callback(
                  slow,
                  [](jack_nframes_t, void* arg) {
                      auto* self = static_cast<Slow*>(arg);
                      if (self->calls.fetch_add(1) == 100) {
                          self->xrunsBefore.store(quillane::test::xrunsReported().load());
                          std::this_thread::sleep_for(10 * kPeriod * 1000000us / kRate);
                          self->slept.store(true);
                      }
                      return 0;
                  },
                  &s),
              0);
    ASSERT_EQ(jack_activate(slow), 0);
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!(s.slept.load() && quillane::test::xrunsReported().load() > s.xrunsBefore.load()) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(s.slept.load()) << "the slow cycle never came (" << s.calls.load() << " cycles)";
    EXPECT_GT(quillane::test::xrunsReported().load(), s.xrunsBefore.load()) << "no xrun reported";
    jack_client_close(slow);
}

} // namespace
