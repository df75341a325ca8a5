// SPDX-License-Identifier: MIT
// quillane tune [FILE]: plays a file, or the built-in demo, through the unit and shows the tuner: in the
// terminal, and with --gui the real editor view in a window whose controls work. In real time, or with
// --fast as fast as it can with the view's clock on the media time. [main-thread]
#include "core/DisplayCycle.h"
#include "host/analysis/AnalysisRecord.h"
#include "host/analysis/OfflineView.h"
#include "host/cli/Commands.h"
#include "host/cli/HostOptionTable.h"
#include "host/cli/Interrupts.h"
#include "host/cli/StandardOutput.h"
#include "host/engine/RunStart.h"
#include "host/session/EditorWindow.h"
#include "host/session/RunEnding.h"
#include "host/session/TunerDisplay.h"
#include "host/session/TunerHost.h"
#include "host/session/WindowSystemLoss.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>

namespace {

const char* const kUsage =
    "usage: quillane tune [FILE] [--fast] [--gui] [--estimator faithful|precise] [settings]\n"
    "  FILE                 any sound file libsndfile reads (default: the built-in demo)\n"
    "  --fast               as fast as it can, the display timed as in real time\n"
    "  --gui                the editor view in a window (QT_QPA_PLATFORM picks the platform)\n"
    "  --estimator E        the estimator the terminal line follows: faithful (the view's, the default) or\n"
    "                       precise; the view always shows the faithful one; kept for the next run\n";

// The terminal line under --estimator precise: the view's state with the readout, the tuning meter and the
// held frequency taken from the view's own cycle run on the precise estimator's estimates of the same
// blocks; the level meters and the transposition stay the view's (they do not depend on the estimator).
class PreciseLine {
  public:
    PreciseLine(TunerHost& host, double sampleRate)
        : engine_(host.engine()), view_(OfflineView::temperamentsResource(host.engine()), sampleRate,
                                        quillane::EstimatorChoice::Kind::Precise) {
        followParameters();
    }

    ViewState state(const ViewState& shown, const DeliveredBlock* block) {
        followParameters();
        if (block)
            view_.analyse(block->samples.data(), UInt32(block->samples.size()), block->seconds, record_);
        ViewState s = shown;
        const quillane::DisplayCycle& cycle = view_.cycle();
        s.frequency = cycle.analysis.frequency;
        if (!cycle.showing) return s;
        const quillane::TuningReadout& r = cycle.shown;
        s.displayFrequency = cycle.shownFrequency;
        s.note = r.noteText();
        s.accidental = r.accidentalText();
        s.octave = r.octaveText();
        s.actual = r.measuredText();
        s.ideal = r.idealText();
        s.diff = r.differenceText();
        s.cents = r.centsText();
        // mFlat4 ... mFlat0, mNatural, mSharp0 ... mSharp4; a dark LED shows the grey image.
        for (std::size_t i = 0; i < 5; ++i) {
            s.tuningMeter[i] = colour(r.meter.flat[4 - i]);
            s.tuningMeter[6 + i] = colour(r.meter.sharp[i]);
        }
        s.tuningMeter[5] = cycle.centreLit ? colour(r.meter.centre) : LedColour::Gray;
        return s;
    }

  private:
    static LedColour colour(quillane::LedColour c) {
        switch (c) {
        case quillane::LedColour::Green:
            return LedColour::Green;
        case quillane::LedColour::Yellow:
            return LedColour::Yellow;
        case quillane::LedColour::Red:
            return LedColour::Red;
        case quillane::LedColour::Blue:
            return LedColour::Blue;
        case quillane::LedColour::Off:
            break;
        }
        return LedColour::Gray;
    }
    // The unit's parameters as the view hears of them, anew whenever one changed (the window's controls).
    void followParameters() {
        const Float32 now[4] = {engine_.parameter(kAudioUnitScope_Global, kParam_ReferencePitch),
                                engine_.parameter(kAudioUnitScope_Global, kParam_Tuning),
                                engine_.parameter(kAudioUnitScope_Global, kParam_Tonic),
                                engine_.parameter(kAudioUnitScope_Global, kParam_Transpose)};
        if (std::equal(std::begin(now), std::end(now), std::begin(parameters_))) return;
        std::copy(std::begin(now), std::end(now), std::begin(parameters_));
        view_.setParameters(now[0], now[1], now[2], now[3]);
    }

    HostEngine& engine_;
    OfflineView view_;
    AnalysisRecord record_;
    Float32 parameters_[4] = {NAN, NAN, NAN, NAN};
};

// The editor in a window until the window is closed or Ctrl-C; where nobody can close it (an offscreen
// platform), until the audio ends.
void showWindow(TunerHost& host) {
    NSApplication* app = NSApplication::sharedApplication();
    EditorWindow window(host, host.source().name());
    const QString platform = QGuiApplication::platformName();
    const bool nobodyCanClose = platform == "offscreen" || platform == "minimal";
    host.session().setOnFinished([app, nobodyCanClose] {
        if (nobodyCanClose)
            app->terminate();
        else
            std::fprintf(stderr, "quillane: the audio has ended; close the window to quit\n");
    });
    window.run([] { return !interrupted(); }, [&host] { host.session().start(); });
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
    std::unique_ptr<PreciseLine> precise;
    if (host.estimator() == quillane::EstimatorChoice::Kind::Precise)
        precise = std::make_unique<PreciseLine>(host, host.source().sampleRate());
    display.show(precise ? precise->state(editor.state(), nullptr) : editor.state(), 0.0);
    host.session().tapBlocks([&](const DeliveredBlock& block) {
        display.show(precise ? precise->state(editor.state(), &block) : editor.state(), block.seconds);
    });
    if (options.gui) {
        const WindowSystemLoss loss(host, display);
        showWindow(host);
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
