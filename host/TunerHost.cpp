// SPDX-License-Identifier: MIT
// Setting up and tearing down the host's unit, view and render session; presets through the class-info
// property in an XML property-list file; settings through AUParameterSet. [main-thread]
#include "host/TunerHost.h"

#include "AudioToolbox/AUNames.h"
#include "host/TuningTitles.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string describe(CFErrorRef error) {
    if (error == nullptr) return "unreadable";
    CFStringRef text = CFErrorCopyDescription(error);
    std::string out = "unreadable";
    if (text) {
        char buffer[512];
        if (CFStringGetCString(text, buffer, sizeof buffer, kCFStringEncodingUTF8)) out = buffer;
        CFRelease(text);
    }
    CFRelease(error);
    return out;
}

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

// Qt's own chatter stays off the host's standard error, where errors are one line each: debug and info
// messages, and the note that XDG_RUNTIME_DIR is unset (the normal case in a container or a CI job).
void quietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (message.startsWith(QLatin1String("QStandardPaths:"))) return;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    if (type == QtFatalMsg) std::abort();
}

} // namespace

void choosePlatform(bool window) {
    qInstallMessageHandler(quietQtMessages);
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    const bool platformChosen = chosen != nullptr && *chosen != '\0';
    if (!window) {
        // Nothing is shown: draw off screen, whatever display there is.
        if (!platformChosen) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return;
    }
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
    checkPresetFolder();
    // The view's clock must follow the media time from the start: the listener's notification interval
    // and the view's deadlines are all measured on it.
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
    if (!options_.settings.presetIn.empty()) restorePreset(options_.settings.presetIn);
    applySettings();
    waitForTheViewToFollow();
}

TunerHost::TunerHost(WithoutView, const HostOptions& options, const MenuTitles& menuTitles) : options_(options) {
    checkPresetFolder();
    engine_ = std::make_unique<HostEngine>(options_.engine);
    menuTitles_ = menuTitles(*engine_);
    if (!options_.settings.presetIn.empty()) restorePreset(options_.settings.presetIn);
    applySettings();
}

void TunerHost::checkPresetFolder() const {
    if (options_.settings.presetOut.empty()) return;
    // Known before the audio runs, not after it.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(options_.settings.presetOut, ec).parent_path();
    if (!std::filesystem::is_directory(folder, ec) || ::access(folder.c_str(), W_OK) != 0)
        throw HostError("--save-preset " + options_.settings.presetOut + ": cannot be written (no folder " +
                        folder.string() + " to write in)");
}

TunerHost::~TunerHost() {
    NSAutoreleasePool pool;
    if (session_) session_->stop(); // no block in flight while the view goes
    editor_.reset();                // the view unregisters itself from the unit
    session_.reset();
    engine_.reset();
}

void TunerHost::setParameter(AudioUnitParameterID id, Float32 value) {
    // No sending listener: every listener, the view's included, hears of the change.
    const AudioUnitParameter parameter{engine_->unit(), id, kAudioUnitScope_Global, 0};
    checkStatus(AUParameterSet(nullptr, nullptr, &parameter, value, 0),
                "AUParameterSet(parameter " + std::to_string(id) + ")");
}

void TunerHost::applySettings() {
    const TunerSettings& s = options_.settings;
    if (s.referencePitch) setParameter(kParam_ReferencePitch, *s.referencePitch);
    if (s.tuning) {
        int tuning = editor_ ? editor_->tuningForName(*s.tuning) : tuningForTitle(menuTitles_, *s.tuning);
        if (tuning < 0) {
            char* end = nullptr;
            const long n = std::strtol(s.tuning->c_str(), &end, 10);
            if (end != s.tuning->c_str() && *end == '\0')
                tuning = static_cast<int>(n); // range checked already
        }
        if (tuning < 0) {
            std::string names;
            const std::vector<std::string> titles = editor_ ? editor_->tuningTitles() : menuTitles_;
            for (std::size_t i = 0; i < titles.size(); ++i)
                if (i != 1) names += (names.empty() ? "\"" : ", \"") + titles[i] + "\"";
            throw HostError("--tuning " + *s.tuning +
                            ": no such temperament (the tuning is 0 to 31, or one of " + names + ")");
        }
        setParameter(kParam_Tuning, static_cast<Float32>(tuning));
    }
    if (s.tonic) setParameter(kParam_Tonic, static_cast<Float32>(*s.tonic));
    if (s.transpose) setParameter(kParam_Transpose, static_cast<Float32>(*s.transpose));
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

void TunerHost::restorePreset(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) throw HostError("--preset " + path + ": no such file");
    if (!in || std::filesystem::is_directory(path, ec))
        throw HostError("--preset " + path + ": cannot be read");
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                  static_cast<CFIndex>(bytes.size()));
    CFErrorRef error = nullptr;
    CFPropertyListRef plist =
        CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, &error);
    CFRelease(data);
    if (plist == nullptr)
        throw HostError("--preset " + path + ": not a preset (not a property list: " + describe(error) + ")");
    if (CFGetTypeID(plist) != CFDictionaryGetTypeID()) {
        CFRelease(plist);
        throw HostError("--preset " + path + ": not a preset (a property list, but no dictionary)");
    }
    const OSStatus status = AudioUnitSetProperty(engine_->unit(), kAudioUnitProperty_ClassInfo,
                                                 kAudioUnitScope_Global, 0, &plist, sizeof plist);
    CFRelease(plist);
    if (status != noErr)
        throw HostError("--preset " + path + ": not a preset of this unit (the unit answers " +
                        AUNames::status(status) + ")");
    // Restoring tells no listener; a host announces every parameter of the unit.
    const AudioUnitParameter any{engine_->unit(), kAUParameterListener_AnyParameter, kAudioUnitScope_Global,
                                 0};
    checkStatus(AUParameterListenerNotify(nullptr, nullptr, &any),
                "AUParameterListenerNotify(any parameter)");
}

void TunerHost::savePresetIfAsked() {
    const std::string& path = options_.settings.presetOut;
    if (path.empty()) return;
    CFPropertyListRef plist = nullptr;
    engine_->getProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &plist, sizeof plist);
    CFErrorRef error = nullptr;
    CFDataRef xml = CFPropertyListCreateData(nullptr, plist, kCFPropertyListXMLFormat_v1_0, 0, &error);
    if (plist) CFRelease(plist);
    if (xml == nullptr)
        throw HostError("--save-preset " + path + ": the unit's class info: " + describe(error));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(CFDataGetBytePtr(xml)), CFDataGetLength(xml));
    CFRelease(xml);
    out.close();
    if (!out) throw HostError("--save-preset " + path + ": cannot be written");
}
