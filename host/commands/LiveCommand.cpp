// SPDX-License-Identifier: MIT
// quillane live: the tuner inserted in a JACK graph. JACK's process thread renders the unit in place on the
// port buffers; the main thread runs the platform run loop, which delivers the view's blocks and draws the
// terminal line, or the editor window with --gui. Setup, the loop and teardown [main-thread].
#include "host/cli/Commands.h"
#include "host/cli/HostOptionTable.h"
#include "host/cli/Interrupts.h"
#include "host/cli/StandardOutput.h"
#include "host/commands/StageViews.h"
#include "host/engine/RunStart.h"
#include "host/errors/UsageError.h"
#include "host/live/LiveSession.h"
#include "host/session/EditorWindow.h"
#include "host/session/RunEnding.h"
#include "host/session/TunerDisplay.h"
#include "host/session/TunerHost.h"
#include "host/session/UnitRenderer.h"
#include "host/session/WindowSystemLoss.h"

#include "AudioToolbox/AUNames.h"

#include <QGuiApplication>

#include <exception>

namespace {

const char* const kUsage =
    "usage: quillane live [--name NAME] [--channels N] [--connect PORT]... [--gui [--view editor|stage]] "
    "[settings]\n"
    "  --name NAME          the JACK client's name (default: quillane)\n"
    "  --channels N         inputs in_1.. and outputs out_1.., 1 to 64 (default: 2); each output carries\n"
    "                       its input bit for bit\n"
    "  --connect PORT       connect a source (another client's output port, or a regular expression) to\n"
    "                       the inputs; repeatable; one source feeds every input\n"
    "  --gui                the editor view in a window (QT_QPA_PLATFORM picks the platform)\n"
    "  --view V             with --gui, the window shown first: editor (the default) or stage, the stage\n"
    "                       view; F2 switches between them and the choice is kept with the settings\n"
    "  Ctrl-C stops. The JACK server must be running (jackd, or PipeWire through pw-jack).\n";

// How often the main thread looks at the session, the flag and the view between the view's own messages.
constexpr double kTurnSeconds = 0.02;
// Beneath the editor view: the row of the control that switches to the stage view, points.
constexpr double kControlRow = 32;

class LiveRun {
  public:
    LiveRun(TunerHost& host, LiveSession& session, UnitRenderer& renderer, TunerDisplay& display,
            StageViews& stage)
        : host_(host), session_(session), renderer_(renderer), display_(display), stage_(stage) {}

    // One look: the readout as the view shows it now; answers whether the session should go on.
    bool turn() {
        stage_.look();
        display_.setHearing(stage_.hearing());
        display_.show(host_.editor().state(), renderer_.seconds());
        if (const OSStatus status = renderer_.renderFailure(); status != noErr) {
            failure_ = "AudioUnitRender failed: " + AUNames::status(status);
            return false;
        }
        return !interrupted() && session_.poll() == LiveSession::State::Running;
    }

    void runInTerminal() {
        NSRunLoop* loop = NSRunLoop::mainRunLoop();
        for (bool going = true; going;) {
            NSAutoreleasePool pool;
            loop->runMode(NSDefaultRunLoopMode, kTurnSeconds);
            going = turn();
        }
    }

    // The editor or the stage view in a window until it is closed, Ctrl-C or the session ends.
    void runInWindow(StageViews::View view) {
        EditorWindow window(host_, session_.clientName(), kControlRow);
        stage_.run(window, view, [this] {
            try {
                return turn();
            } catch (const std::exception& e) {
                failure_ = e.what();
                return false;
            }
        });
    }

    const std::string& failure() const { return failure_; }

  private:
    TunerHost& host_;
    LiveSession& session_;
    UnitRenderer& renderer_;
    TunerDisplay& display_;
    StageViews& stage_;
    std::string failure_;
};

} // namespace

int runLive(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    LiveOptions live;
    std::string error;
    if (!takeLiveOptions(args, &live, &error)) throw UsageError(error);
    HostOptions options = parseHostOptions("live", args, kLiveOptionSet);
    if (options.help) {
        StandardOutput::print("%s%s", kUsage, kSettingsUsage);
        return 0;
    }
    startRun(options);
    if (!options.file.empty())
        throw UsageError("live takes no FILE (\"" + options.file + "\"): the audio comes in through JACK");
    catchInterrupts();

    NSAutoreleasePool pool;
    TunerHost host(options, nullptr); // the unit, its editor view, the preset and the settings
    UnitRenderer renderer(host.engine());
    LiveSession session(renderer); // stops before the unit and the view go
    if (!session.start(live, &error)) throw HostError(error);

    std::string ports;
    for (const std::string& name : session.inputPortNames())
        ports += (ports.empty() ? "" : ", ") + name.substr(name.find(':') + 1);
    StandardOutput::print("live as %s (inputs %s) at %g Hz; Ctrl-C stops\n", session.clientName().c_str(),
                          ports.c_str(), session.sampleRate());
    StandardOutput::flush();

    TunerDisplay display(stdout, false);
    StageViews stage(host, options, [&renderer] { return renderer.seconds(); });
    renderer.tapBlocks(
        [post = stage.poster()](const Float32* samples, UInt32 frames, std::int64_t, double rate) {
            post(samples, frames, static_cast<float>(rate));
        });
    display.note(stage.settingsInForce().text());
    StandardOutput::flush();
    LiveRun run(host, session, renderer, display, stage);
    display.setHearing(stage.hearing());
    display.show(host.editor().state(), 0.0);
    if (options.gui) {
        const WindowSystemLoss loss(host, display);
        run.runInWindow(options.view ? *StageViews::parse(*options.view)
                                     : stage.keptView(StageViews::View::Editor));
    } else
        run.runInTerminal();
    session.stop();
    renderer.tapBlocks({});
    // The settings are saved on every ending: the window closed, Ctrl-C, SIGTERM, the server gone, a failed
    // render; then the display ends its line, then the reason of an ending that was none.
    const RunEnding ending(host, display);
    if (session.poll() != LiveSession::State::Closed) ending.fail(session.message());
    ending.throwSaveFailure();
    if (!run.failure().empty()) throw HostError(run.failure());
    return ending.exitStatus();
}
