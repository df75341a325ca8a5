// SPDX-License-Identifier: MIT
// Setting up and tearing down the host's unit, view and render session; the settings and presets through
// UnitSettings, the kept settings through KeptSettings. [main-thread]
#include "host/session/TunerHost.h"

#include "AudioToolbox/AUNames.h"
#include "CoreFoundation/CFRef.h"
#include "host/engine/RunTemperament.h"
#include "host/engine/UnitSettings.h"
#include "host/errors/UsageError.h"
#include "text/ReplacingWriter.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool socketExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Whether a window could appear: an X display whose local socket exists (remote ones are trusted), or a
// Wayland socket.
bool haveDisplay() {
    if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) {
        const std::string name = wayland;
        if (name.front() == '/') return socketExists(name);
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime && socketExists(std::string(runtime) + "/" + name)) return true;
    }
    if (const char* display = std::getenv("DISPLAY"); display && *display) {
        const std::string d = display;
        if (d.front() != ':') return true;
        const std::string number = d.substr(1, d.find('.') - 1);
        return socketExists("/tmp/.X11-unix/X" + number);
    }
    return false;
}

} // namespace

void choosePlatform(bool window) {
    if (!window) {
        // Nothing is shown: draw off screen, whatever display or platform the environment names.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return;
    }
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    const bool platformChosen = chosen != nullptr && *chosen != '\0';
    const std::string platform = platformChosen ? chosen : "";
    const bool needsDisplay =
        platform.empty() || platform.starts_with("xcb") || platform.starts_with("wayland");
    if (needsDisplay && !haveDisplay())
        throw HostError(
            "--gui needs a display, and there is none (no DISPLAY or WAYLAND_DISPLAY to connect to; "
            "QT_QPA_PLATFORM=offscreen runs the window without one)");
}

std::unique_ptr<AudioSource> openSource(const HostOptions& options) {
    if (options.file.empty()) return openDemo();
    return openSoundFile(options.file, options.framesPerCall);
}

TunerHost::TunerHost(const HostOptions& options, std::unique_ptr<AudioSource> source, std::int64_t stopFrame)
    : options_(options), source_(std::move(source)) {
    // The view hears the settings made below through the listener calls.
    UnitSettings::useListenerCalls({&AUParameterSet, &AUParameterListenerNotify});
    // The view's clock must follow the media time from the start: the listener's notification interval
    // and the view's deadlines are all measured on it.
    UnitSettings::checkPresetPlace(options_);
    if (options_.fast) followMediaClock();
    choosePlatform(options_.gui);
    NSApplication::sharedApplication();

    engine_ = std::make_unique<HostEngine>(options_.engine);
    RenderSession::Options render;
    render.framesPerCall = options_.framesPerCall;
    render.fast = options_.fast;
    render.stopFrame = stopFrame;
    if (source_) session_ = std::make_unique<RenderSession>(*engine_, *source_, render);
    editor_ = std::make_unique<Editor>(*engine_);
    Editor& editor = *editor_;
    const UnitSettings::TuningNames names{[&](const std::string& name) { return editor.tuningForName(name); },
                                          [&] { return editor.tuningTitles(); }};
    if (options_.settings.remember) {
        // What the last run left, unless --preset names the settings to start from.
        store_ = std::make_unique<KeptSettings>();
        store_->load(*engine_, options_.settings.presetIn.empty(), names);
        if (store_->estimator()) estimator_ = *store_->estimator();
    }
    if (options_.settings.estimator) estimator_ = *options_.settings.estimator;
    if (store_) store_->setEstimator(estimator_);
    UnitSettings settings(*engine_, options_);
    if (!options_.settings.presetIn.empty()) settings.restorePreset(options_.settings.presetIn, names);
    settings.apply(names);
    waitForTheViewToFollow();
}

TunerHost::~TunerHost() {
    NSAutoreleasePool pool;
    saveKeptSettings();
    if (session_) session_->stop(); // no block in flight while the view goes
    editor_.reset();                // the view unregisters itself from the unit
    session_.reset();
    engine_.reset();
}

void TunerHost::saveKeptSettings() {
    if (keptSaved_) return;
    keptSaved_ = true;
    // A Scala scale is this run's temperament only: its tuning slot would name another one next time.
    const bool runTemperament = !options_.scalaFile.empty() || !options_.kbmFile.empty();
    if (store_ && !runTemperament) try {
            store_->save(*engine_, editor_->tuningTitles());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quillane: %s\n", e.what());
        }
}

void TunerHost::removeRunFiles() {
    if (options_.runTemperament) options_.runTemperament->removeFolder();
}

void TunerHost::waitForTheViewToFollow() {
    auto follows = [this] {
        const Float32 ref = engine_->parameter(kAudioUnitScope_Global, kParam_ReferencePitch);
        const std::array<int, 3> ints = {
            static_cast<int>(engine_->parameter(kAudioUnitScope_Global, kParam_Tuning)),
            static_cast<int>(engine_->parameter(kAudioUnitScope_Global, kParam_Tonic)),
            static_cast<int>(engine_->parameter(kAudioUnitScope_Global, kParam_Transpose))};
        return editor_->referencePitch() == ref && editor_->tuningTonicTranspose() == ints;
    };
    NSRunLoop* loop = NSRunLoop::mainRunLoop();
    // Notifications arrive on the main loop, at most one per parameter in each listener interval. In fast
    // mode the clock stands still until rendering starts, so the host lets media time pass while it waits.
    constexpr int kRounds = 200;
    constexpr double kRound = 0.02; // seconds
    for (int round = 0; round < kRounds; ++round) {
        NSAutoreleasePool pool;
        loop->runMode(NSDefaultRunLoopMode, followingMediaClock() ? 0.0 : kRound);
        if (follows()) return;
        if (followingMediaClock()) idleMediaClock(kRound);
    }
    throw HostError("the editor view did not follow the unit's parameters");
}

void TunerHost::savePresetIfAsked() {
    UnitSettings(*engine_, options_).savePresetIfAsked(editor_->tuningTitles());
}
