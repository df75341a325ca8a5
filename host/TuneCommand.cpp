// SPDX-License-Identifier: MIT
// quillane tune [FILE]: plays a file, or the built-in demo, through the unit and shows the tuner: in the
// terminal, and with --gui the real editor view in a window whose controls work. In real time, or with
// --fast as fast as it can with the view's clock on the media time. [main-thread]
#include "host/Commands.h"
#include "host/TunerDisplay.h"
#include "host/TunerHost.h"

#include <QGuiApplication>

#include <cstdio>

namespace {

const char* const kUsage =
    "usage: quillane tune [FILE] [--fast] [--gui] [settings]\n"
    "  FILE                 any sound file libsndfile reads (default: the built-in demo)\n"
    "  --fast               as fast as it can, the display timed as in real time\n"
    "  --gui                the editor view in a window (QT_QPA_PLATFORM picks the platform)\n";

// The editor in a window until the window is closed; where nobody can close it (an offscreen platform),
// until the audio ends.
void showWindow(TunerHost& host) {
    NSApplication* app = NSApplication::sharedApplication();
    NSView* view = host.editor().view();
    const NSRect frame = view->frame();
    NSRef<NSWindow> window = NSRef<NSWindow>::adopt(new NSWindow());
    const std::string title = host.editor().title() + " \u2014 " + host.source().name();
    if (!window->initWithContentRect(NSMakeRect(120, 120, frame.size.width, frame.size.height),
                                     NSString::stringWithStdString(title)))
        throw HostError("cannot make a window for the editor view");
    window->setContentView(view);
    app->setTerminatesAfterLastWindowClosed(true);
    const QString platform = QGuiApplication::platformName();
    const bool nobodyCanClose = platform == "offscreen" || platform == "minimal";
    host.session().setOnFinished([app, nobodyCanClose] {
        if (nobodyCanClose)
            app->terminate();
        else
            std::fprintf(stderr, "quillane: the audio has ended; close the window to quit\n");
    });
    window->makeKeyAndOrderFront();
    host.session().start();
    app->run();
    host.session().stop();
    window->setContentView(nullptr);
    window->close();
}

} // namespace

int runTune(const std::vector<std::string>& args) {
    const HostOptions options = parseHostOptions("tune", args, kOptionFast | kOptionGui);
    if (options.help) {
        std::printf("%s%s", kUsage, kSettingsUsage);
        return 0;
    }
    NSAutoreleasePool pool;
    TunerHost host(options, openSource(options));
    TunerDisplay display(stdout, options.fast);
    Editor& editor = host.editor();
    const double rate = host.source().sampleRate();
    display.show(editor.state(), 0.0);
    host.session().tapBlocks(
        [&](const DeliveredBlock& block) { display.show(editor.state(), double(block.endFrame) / rate); });
    if (options.gui) {
        showWindow(host);
    } else {
        host.session().start();
        host.session().runUntilFinished();
    }
    display.finish();
    if (!host.session().failure().empty()) throw HostError(host.session().failure());
    host.savePresetIfAsked();
    return 0;
}
