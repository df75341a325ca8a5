// SPDX-License-Identifier: MIT
// quillane listen: the tuner on an input device of the desktop's sound server, through libpulse. The
// capture's audio thread renders the unit on every call's worth of captured samples, as a host's audio
// thread would; the main thread runs the platform run loop, which delivers the view's blocks and draws the
// terminal line, or the editor window with --gui. In the terminal the loop sleeps until a block has been
// handed to the view, the server's inputs changed, or a tenth of a second passed; the inputs are watched on
// one connection subscribed to the server's events (DeviceWatch). Nothing is played back.
// Setup, the loop and teardown [main-thread]; the wake [any-thread].
#include "host/cli/Commands.h"
#include "host/cli/HostOptionTable.h"
#include "host/cli/Interrupts.h"
#include "host/cli/ListenOptions.h"
#include "host/cli/StandardOutput.h"
#include "host/commands/ListenWindow.h"
#include "host/commands/PreciseLine.h"
#include "host/engine/RunStart.h"
#include "host/errors/UsageError.h"
#include "host/listen/AudioCapture.h"
#include "host/listen/DeviceWatch.h"
#include "host/listen/InputDevices.h"
#include "host/session/RunEnding.h"
#include "host/session/TunerDisplay.h"
#include "host/session/TunerHost.h"
#include "host/session/UnitRenderer.h"
#include "host/session/WindowSystemLoss.h"

#include "AudioToolbox/AUNames.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace {

const char* const kUsage =
    "usage: quillane listen [--list-devices] [--device NAME|INDEX] [--channel mix|1|2|...] "
    "[--gui [--view stage|editor]] [--estimator E] [settings]\n"
    "  --list-devices       print the input devices (index, name, channels, native rate; * marks the "
    "default)\n"
    "  --device D           the input device: its index in that list, or a part of its name (default: the\n"
    "                       device listened to last, else the sound server's default)\n"
    "  --channel C          what the tuner hears: mix (all channels, the default) or one channel, 1, 2, ...\n"
    "  --gui                the stage view in a window, with a chooser of device and channel (I); F2\n"
    "                       switches to the editor view, with its own chooser\n"
    "  --view V             with --gui, the window shown first: stage (the default) or editor; the choice\n"
    "                       is kept with the settings\n"
    "  --estimator E        the estimator the terminal line follows: faithful (the view's, the default)\n"
    "                       or precise; the editor view always shows the faithful one, the stage view the\n"
    "                       precise one unless told faithful\n"
    "  The device, the channel, the estimator and the settings are kept for the next run (not with\n"
    "  --no-settings).\n"
    "  Ctrl-C stops. Needs a sound server: PulseAudio, or PipeWire with its PulseAudio service.\n";

// The longest the terminal loop sleeps without news: Ctrl-C, a stalled device and a failed render call are
// seen within it. A delivered block wakes it at once, so the line follows the view without a poll.
constexpr double kIdleSeconds = 0.1;
// Without the watch (its connection could not be made, or it was lost while the server still answers), how
// often the sound server is asked whether the device is still there.
constexpr std::chrono::milliseconds kDeviceCheckPeriod{250};
// A device that delivers nothing for this long is taken as gone: a live input never pauses.
constexpr double kSilentDeviceSeconds = 2.0;

const char* const kNoDevice = "no input device: the sound server offers nothing to record from (plug in a "
                              "microphone or an audio interface)";

// Ends the terminal loop's sleep, from any thread: the relay's after it handed blocks to the view (the
// message queued after the view's runs after it, so the line shows that block), the watch's after a change.
// One message waits at a time; only the terminal loop is woken (the window's loop runs until it closes).
class TerminalWake {
  public:
    TerminalWake()
        : modes_(NSRunLoop::expandedModes(NSArray::arrayWithObjects({NSDefaultRunLoopMode}))),
          state_(std::make_shared<State>()) {}
    ~TerminalWake() { arm(false); }
    TerminalWake(const TerminalWake&) = delete;
    TerminalWake& operator=(const TerminalWake&) = delete;

    // [main-thread] Whether the terminal loop is there to be woken.
    void arm(bool armed) { state_->armed.store(armed, std::memory_order_release); }
    // [any-thread]
    void operator()() const {
        const std::shared_ptr<State> state = state_; // the message may outlive this object
        if (!state->armed.load(std::memory_order_acquire) || state->queued.exchange(true)) return;
        NSRunLoop::mainRunLoop()->performInModes(
            [state] {
                state->queued.store(false);
                if (state->armed.load(std::memory_order_acquire)) NSRunLoop::mainRunLoop()->stop();
            },
            modes_);
    }

  private:
    struct State {
        std::atomic<bool> armed{false}, queued{false};
    };
    NSRunLoop::ModeSet modes_;
    std::shared_ptr<State> state_;
};

// The session the loop and the window share: which device and channel, and what became of them.
class ListenRun : public ListenInput {
  public:
    // watch: the server's inputs, or null when they could not be watched.
    ListenRun(TunerHost& host, UnitRenderer& renderer, AudioCapture& capture, TunerDisplay& display,
              StageViews& stage, UInt32 framesPerCall, TerminalWake& wake, const DeviceWatch* watch)
        : host_(host), renderer_(renderer), capture_(capture), display_(display), stage_(stage),
          framesPerCall_(framesPerCall), wake_(wake), watch_(watch) {
        // The relay's thread hands each block the view gets to the stage view, and with --estimator precise
        // to the main thread's terminal line too (the editor view shows the faithful one).
        const bool precise = host_.estimator() == quillane::EstimatorChoice::Kind::Precise;
        renderer_.tapBlocks([this, precise, post = stage_.poster()](const Float32* samples, UInt32 frames,
                                                                    std::int64_t endFrame, double rate) {
            post(samples, frames, static_cast<float>(rate));
            if (!precise) return;
            std::lock_guard guard(tappedLock_);
            // A main thread held up for a second or more (a dialog's modal loop) loses the oldest.
            if (tapped_.size() >= kMaxTapped) tapped_.pop_front();
            tapped_.push_back(
                {std::vector<Float32>(samples, samples + frames), double(endFrame) / rate, rate});
        });
    }
    ~ListenRun() override { renderer_.tapBlocks({}); }
    ListenRun(const ListenRun&) = delete;
    ListenRun& operator=(const ListenRun&) = delete;

    // Prepares the unit at the device's native rate and starts the capture; throws HostError. Ctrl-C on
    // the way leaves the capture stopped, for the loop to end the run. remember: the device and channel are
    // the ones to keep for the next run.
    void open(const InputDevice& device, int channel, bool remember = true) {
        capture_.stop();
        double rate = 0;
        int channels = 0;
        std::string error;
        if (!AudioCapture::nativeFormat(device, &rate, &channels, &error)) {
            if (interrupted()) return;
            throw HostError(error);
        }
        if (channel > channels)
            throw HostError("--channel " + std::to_string(channel) + ": the input device \"" + device.name +
                            "\" has " + std::to_string(channels) + " channel" + (channels == 1 ? "" : "s"));
        // The media clock of this device starts at 0.
        renderer_.restartClock();
        if (!renderer_.prepare(rate, framesPerCall_, 1, &error)) throw HostError(error);
        capture_.setChannel(channel);
        if (!capture_.start(device, &error)) {
            if (interrupted()) return;
            throw HostError(error);
        }
        device_ = device;
        device_.channels = channels;
        sampleRate_ = rate;
        if (KeptSettings* store = host_.keptSettings(); store && remember)
            store->setInput({device.id, device.name, channel});
        StandardOutput::print("listening to \"%s\" (%s) at %g Hz; Ctrl-C stops\n", device.name.c_str(),
                              channelText(channel, channels).c_str(), rate);
        StandardOutput::flush();
    }

    // One look; answers whether the run should go on.
    bool turn() {
        stage_.look();
        followPrecise();
        display_.setHearing(stage_.hearing());
        display_.show(precise_ ? precise_->state(host_.editor().state()) : host_.editor().state(),
                      renderer_.seconds());
        if (const OSStatus status = renderer_.renderFailure(); status != noErr)
            return fail("AudioUnitRender failed: " + AUNames::status(status));
        if (interrupted()) return false;
        std::string failure = capture_.failure();
        if (failure.empty() && capture_.secondsSinceLastPacket() > kSilentDeviceSeconds)
            failure = "the input device \"" + device_.name + "\" has delivered nothing for 2 s";
        if (failure.empty() && !deviceNews()) return true;
        // What became of the server and the device says more than the stream's own failure does.
        std::string where, problem;
        if (!soundServerAnswers(&where))
            return fail("the sound server has gone away (nothing answers at " + where + ")");
        const std::vector<InputDevice> devices = inputDevices(&problem);
        if (interrupted()) return false;
        if (!problem.empty()) return fail(problem);
        if (std::none_of(devices.begin(), devices.end(),
                         [&](const InputDevice& d) { return d.id == device_.id; }))
            return fail("the input device \"" + device_.name + "\" has gone away");
        return failure.empty() || fail(failure);
    }

    void runInTerminal() {
        NSRunLoop* loop = NSRunLoop::mainRunLoop();
        wake_.arm(true);
        for (bool going = true; going;) {
            NSAutoreleasePool pool;
            loop->runMode(NSDefaultRunLoopMode, kIdleSeconds); // returns early when woken
            going = turn();
        }
        wake_.arm(false);
    }

    // ListenInput: the window's chooser, from the watch's listing while it has one.
    std::vector<InputDevice> devices() override {
        return watch_ != nullptr && !watchLost_ && watch_->listed() ? watch_->devices() : inputDevices();
    }
    const InputDevice& device() const override { return device_; }
    int channel() const override { return capture_.channel(); }
    void chooseChannel(int channel) override {
        if (channel < 0 || channel > device_.channels) return;
        capture_.setChannel(channel);
        if (KeptSettings* store = host_.keptSettings()) store->setInput({device_.id, device_.name, channel});
    }
    bool chooseDevice(const InputDevice& device) override {
        const InputDevice before = device_;
        try {
            open(device, 0);
            return true;
        } catch (const HostError& e) {
            std::fprintf(stderr, "quillane: %s\n", e.what());
        }
        try {
            open(before, capture_.channel());
        } catch (const HostError& e) {
            fail(e.what());
        }
        return false;
    }
    bool look() override { return turn(); }
    std::uint64_t devicesChanged() const override { return watch_ != nullptr ? watch_->changes() : 0; }

    const std::string& failure() const { return failure_; }
    double sampleRate() const { return sampleRate_; }

  private:
    // The blocks tapped since the last turn, through the precise line: a new one for another rate, or when
    // the media clock started again (another device).
    void followPrecise() {
        std::deque<Tapped> blocks;
        {
            std::lock_guard guard(tappedLock_);
            blocks.swap(tapped_);
        }
        for (const Tapped& b : blocks) {
            if (!precise_ || precise_->sampleRate() != b.rate || b.seconds < lastSeconds_)
                precise_ = std::make_unique<PreciseLine>(host_, b.rate);
            precise_->analyse(b.samples.data(), UInt32(b.samples.size()), b.seconds);
            lastSeconds_ = b.seconds;
        }
    }

    bool fail(const std::string& message) {
        if (failure_.empty()) failure_ = message;
        return false;
    }

    // Whether the server should be asked about the device now: the watch listed the inputs without it, or
    // lost its connection, since the last look; without a watch, every kDeviceCheckPeriod.
    bool deviceNews() {
        if (watch_ == nullptr || watchLost_) {
            const auto now = std::chrono::steady_clock::now();
            if (now - lastCheck_ < kDeviceCheckPeriod) return false;
            lastCheck_ = now;
            return true;
        }
        const std::uint64_t changes = watch_->changes();
        if (changes == seenChanges_) return false;
        seenChanges_ = changes;
        if (watch_->lost()) {
            watchLost_ = true;
            lastCheck_ = std::chrono::steady_clock::now();
            return true;
        }
        return watch_->listed() && !watch_->has(device_.id);
    }

    TunerHost& host_;
    UnitRenderer& renderer_;
    AudioCapture& capture_;
    TunerDisplay& display_;
    StageViews& stage_;
    UInt32 framesPerCall_;
    TerminalWake& wake_;
    const DeviceWatch* watch_;
    bool watchLost_ = false;
    std::uint64_t seenChanges_ = 0;
    std::chrono::steady_clock::time_point lastCheck_ = std::chrono::steady_clock::now();
    InputDevice device_;
    double sampleRate_ = 0;
    std::string failure_;
    struct Tapped {
        std::vector<Float32> samples;
        double seconds, rate;
    };
    static constexpr std::size_t kMaxTapped = 64;
    std::mutex tappedLock_;
    std::deque<Tapped> tapped_;
    std::unique_ptr<PreciseLine> precise_;
    double lastSeconds_ = 0;
};

} // namespace

int runListen(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    const ListenOptions listen = takeListenOptions(args);
    HostOptions options = parseHostOptions("listen", args, kListenOptionSet);
    if (options.help) {
        StandardOutput::print("%s%s", kUsage, kSettingsUsage);
        return 0;
    }
    startRun(options);
    if (!options.file.empty())
        throw UsageError("listen takes no FILE (\"" + options.file + "\"): it records from an input device");

    NSAutoreleasePool pool;
    choosePlatform(options.gui);
    NSApplication::sharedApplication();
    catchInterrupts(); // from here on, every wait for the sound server gives way to Ctrl-C
    std::string problem;
    const std::vector<InputDevice> devices = inputDevices(&problem);
    if (const int signal = interruptSignal()) return 128 + signal;
    if (devices.empty()) throw HostError(problem.empty() ? kNoDevice : problem);
    if (listen.listDevices) {
        StandardOutput::write(deviceTable(devices));
        return 0;
    }

    TunerHost host(options, nullptr); // the unit, its view, the kept settings, the preset and the settings
    KeptInput saved;
    if (KeptSettings* store = host.keptSettings()) saved = store->input();
    const InputDevice* device = nullptr;
    bool remember = true;
    if (listen.device) {
        device = &chooseDevice(devices, *listen.device);
    } else {
        for (const InputDevice& d : devices)
            if (!saved.device.empty() && d.id == saved.device) device = &d;
        if (device == nullptr) {
            device = &chooseDevice(devices, "");
            // Unplugged for now, most likely: this run takes the default, and the next one, with the device
            // back, finds it and its channel again.
            if (!saved.device.empty()) {
                remember = false;
                std::fprintf(stderr,
                             "quillane: the input device \"%s\" listened to last is not there; listening to "
                             "\"%s\" this time (the next run looks for it again)\n",
                             saved.name.empty() ? saved.device.c_str() : saved.name.c_str(),
                             device->name.c_str());
            }
        }
    }
    int channel = listen.channel.value_or(0);
    if (!listen.channel && !listen.device && device->id == saved.device && saved.channel <= device->channels)
        channel = saved.channel;

    TerminalWake wake;
    // One connection for the whole run tells when the inputs change; without it the run asks now and then.
    DeviceWatch watch;
    std::string watchError;
    const bool watching = watch.start([&wake] { wake(); }, &watchError);
    UnitRenderer renderer(
        host.engine(), [&wake] { wake(); }, true);
    AudioCapture capture(renderer, options.framesPerCall); // stops before the unit and the view go
    TunerDisplay display(stdout, false);
    StageViews stage(host, options, [&renderer] { return renderer.seconds(); });
    ListenRun run(host, renderer, capture, display, stage, options.framesPerCall, wake,
                  watching ? &watch : nullptr);
    run.open(*device, channel, remember);
    display.note(stage.settingsInForce().text());
    StandardOutput::flush();
    display.setHearing(stage.hearing());
    display.show(host.editor().state(), 0.0);
    if (options.gui) {
        const WindowSystemLoss loss(host, display);
        showListenWindow(host, run, stage,
                         options.view ? *StageViews::parse(*options.view)
                                      : stage.keptView(StageViews::View::Stage));
    } else
        run.runInTerminal();
    capture.stop();
    watch.stop();
    // --save-preset on every ending (the kept settings are written by the host itself); then the display
    // ends its line, then the reason of an ending that was none.
    const RunEnding ending(host, display);
    if (!run.failure().empty()) ending.fail(run.failure());
    ending.throwSaveFailure();
    return ending.exitStatus();
}

int runListenDeviceNames(const std::vector<std::string>&) {
    // Asked at every press of Tab: without a server, answer at once rather than wait for Qt's backend.
    std::string where;
    if (!soundServerAnswers(&where)) return 0;
    NSAutoreleasePool pool;
    choosePlatform(false);
    NSApplication::sharedApplication();
    for (const InputDevice& device : inputDevices())
        StandardOutput::print("%s\n", device.name.c_str());
    return 0;
}
