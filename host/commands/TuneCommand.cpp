// SPDX-License-Identifier: MIT
// quillane tune [FILE]: plays a file, or the built-in demo, through the unit and shows the tuner: in the
// terminal, and with --gui the real editor view in a window whose controls work. In real time, or with
// --fast as fast as it can with the view's clock on the media time. [main-thread]
#include "host/cli/Commands.h"
#include "host/cli/HostOptionTable.h"
#include "host/cli/Interrupts.h"
#include "host/cli/StandardOutput.h"
#include "host/commands/PreciseLine.h"
#include "host/commands/StageViews.h"
#include "host/engine/RunStart.h"
#include "host/session/EditorWindow.h"
#include "host/session/RunEnding.h"
#include "host/session/TunerDisplay.h"
#include "host/session/TunerHost.h"
#include "host/session/WindowSystemLoss.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>

namespace {

const char* const kUsage =
    "usage: quillane tune [FILE] [--fast] [--gui [--view editor|stage]] [--estimator faithful|precise] "
    "[settings]\n"
    "  FILE                 any sound file libsndfile reads (default: the built-in demo)\n"
    "  --fast               as fast as it can, the display timed as in real time\n"
    "  --gui                the editor view in a window (QT_QPA_PLATFORM picks the platform)\n"
    "  --view V             with --gui, the window shown first: editor (the default) or stage, the stage\n"
    "                       view; F2 switches between them and the choice is kept with the settings\n"
    "  --estimator E        the estimator the terminal line follows: faithful (the view's, the default) or\n"
    "                       precise; the editor view always shows the faithful one, the stage view the\n"
    "                       precise one unless told faithful; kept for the next run\n";

// Beneath the editor view: the row of the control that switches to the stage view, points.
constexpr double kControlRow = 32;

// The editor in a window, or the stage view, until the window is closed or Ctrl-C; where nobody can close
// it (an offscreen platform), until the audio ends.
void showWindow(TunerHost& host, StageViews& stage, StageViews::View view) {
    NSApplication* app = NSApplication::sharedApplication();
    EditorWindow window(host, host.source().name(), kControlRow);
    const QString platform = QGuiApplication::platformName();
    const bool nobodyCanClose = platform == "offscreen" || platform == "minimal";
    host.session().setOnFinished([app, nobodyCanClose] {
        if (nobodyCanClose)
            app->terminate();
        else
            std::fprintf(stderr, "quillane: the audio has ended; close the window to quit\n");
    });
    stage.run(
        window, view, [] { return !interrupted(); }, [&host] { host.session().start(); });
    host.session().stop();
}

} // namespace

int runTune(const std::vector<std::string>& args) {
    HostOptions options = parseHostOptions("tune", args, kTuneOptionSet);
    if (options.help) {
        StandardOutput::print("%s%s", kUsage, kSettingsUsage);
        return 0;
    }
    startRun(options);
    catchInterrupts();
    NSAutoreleasePool pool;
    TunerHost host(options, openSource(options));
    TunerDisplay display(stdout, options.fast);
    Editor& editor = host.editor();
    // The stage model's clock: the media time of the block handled last, and in real time the wall time
    // since, so that the stage window's frames run on between blocks.
    double blockSeconds = 0;
    auto blockWall = std::chrono::steady_clock::now();
    const bool fast = options.fast;
    StageViews stage(host, options, [&] {
        return fast ? blockSeconds
                    : blockSeconds +
                          std::chrono::duration<double>(std::chrono::steady_clock::now() - blockWall).count();
    });
    display.note(stage.settingsInForce().text());
    std::unique_ptr<PreciseLine> precise;
    if (host.estimator() == quillane::EstimatorChoice::Kind::Precise)
        precise = std::make_unique<PreciseLine>(host, host.source().sampleRate());
    display.setHearing(stage.hearing());
    display.show(precise ? precise->state(editor.state()) : editor.state(), 0.0);
    const auto feed = stage.feeder();
    const float rate = static_cast<float>(host.session().sampleRate());
    host.session().tapBlocks([&, feed](const DeliveredBlock& block) {
        blockSeconds = block.seconds;
        blockWall = std::chrono::steady_clock::now();
        feed(block.samples.data(), static_cast<std::uint32_t>(block.samples.size()), rate);
        if (precise) precise->analyse(block.samples.data(), UInt32(block.samples.size()), block.seconds);
        display.setHearing(stage.hearing());
        display.show(precise ? precise->state(editor.state()) : editor.state(), block.seconds);
    });
    if (options.gui) {
        const WindowSystemLoss loss(host, display);
        const auto view =
            options.view ? *StageViews::parse(*options.view) : stage.keptView(StageViews::View::Editor);
        showWindow(host, stage, view);
    } else {
        host.session().start();
        host.session().runUntilFinished(interrupted);
    }
    host.session().stop();
    // The settings are saved however the run ended: the audio's end, the window closed, Ctrl-C, a failure;
    // the display ends its line before any message.
    const RunEnding ending(host, display);
    ending.throwSaveFailure();
    if (!host.session().failure().empty()) throw HostError(host.session().failure());
    return ending.exitStatus();
}
