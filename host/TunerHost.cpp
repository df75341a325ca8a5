// SPDX-License-Identifier: MIT
// Setting up and tearing down the host's unit, view and render session; presets through the class-info
// property in an XML property-list file; settings through AUParameterSet. [main-thread]
#include "host/TunerHost.h"

#include "AudioToolbox/AUNames.h"
#include "CoreFoundation/CFRef.h"
#include "host/ReplacingFile.h"
#include "host/UsageError.h"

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

std::string describe(CFErrorRef error) {
    const std::string text = toStdString(CFRef<CFStringRef>(CFErrorCopyDescription(error)).get());
    return text.empty() ? "unreadable" : text;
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

std::string shortest(Float32 v) {
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    return ec == std::errc() ? std::string(text, end) : std::string("?");
}

std::uint32_t readBigEndian(const UInt8* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Real presets are a few kilobytes; anything far larger is no preset and would only cost memory.
constexpr std::uintmax_t kMaxPresetBytes = 1u << 20;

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
    // The view's clock must follow the media time from the start: the listener's notification interval
    // and the view's deadlines are all measured on it.
    // Known before the audio runs, not after it.
    if (!options_.settings.presetOut.empty())
        ReplacingFile::checkPlace("--save-preset", options_.settings.presetOut, options_.file);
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
    if (options_.settings.remember) {
        // What the last run left, unless --preset names the settings to start from.
        store_ = std::make_unique<SettingsStore>();
        store_->load(*engine_, options_.settings.presetIn.empty());
    }
    if (!options_.settings.presetIn.empty()) restorePreset(options_.settings.presetIn);
    applySettings();
    waitForTheViewToFollow();
}

TunerHost::~TunerHost() {
    NSAutoreleasePool pool;
    // A Scala scale is this run's temperament only: its tuning slot would name another one next time.
    const bool runTemperament = !options_.scalaFile.empty() || !options_.kbmFile.empty();
    if (store_ && !runTemperament) try {
            store_->save(*engine_);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quillane: %s\n", e.what());
        }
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
        int tuning = editor_->tuningForName(*s.tuning);
        if (tuning < 0) {
            // A number was range-checked with the options; a name the menu does not hold stays -1.
            int n = -1;
            const char* end = s.tuning->data() + s.tuning->size();
            if (auto [stop, ec] = std::from_chars(s.tuning->data(), end, n); ec == std::errc() && stop == end)
                tuning = n;
        }
        if (tuning < 0) {
            std::string names;
            const std::vector<std::string> titles = editor_->tuningTitles();
            for (std::size_t i = 0; i < titles.size(); ++i)
                if (i != 1) names += (names.empty() ? "\"" : ", \"") + titles[i] + "\"";
            throw UsageError("--tuning " + *s.tuning +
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
    const std::string what = "--preset " + path;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw HostError(what + (errno == ENOENT
                                    ? ": no such file"
                                    : ": cannot be read (" + std::string(std::strerror(errno)) + ")"));
    if (S_ISDIR(st.st_mode)) throw HostError(what + ": cannot be read (it is a folder)");
    if (S_ISREG(st.st_mode) && std::uintmax_t(st.st_size) > kMaxPresetBytes)
        throw HostError(what + ": too large for a preset (" + std::to_string(st.st_size) +
                        " bytes; a preset holds at most 1 MiB)");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw HostError(what + ": cannot be read (" + std::strerror(errno) + ")");
    std::string bytes;
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.append(chunk, std::size_t(in.gcount()));
        if (bytes.size() > kMaxPresetBytes) // a pipe or device that keeps on giving
            throw HostError(what + ": too large for a preset (more than 1 MiB)");
    }
    const CFRef<CFDataRef> data(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                             static_cast<CFIndex>(bytes.size())));
    CFRef<CFErrorRef> error;
    const CFRef<CFPropertyListRef> plist(
        CFPropertyListCreateWithData(nullptr, data.get(), kCFPropertyListImmutable, nullptr, error.out()));
    if (!plist)
        throw HostError(what + ": not a preset (not a property list: " + describe(error.get()) + ")");
    if (CFGetTypeID(plist.get()) != CFDictionaryGetTypeID())
        throw HostError(what + ": not a preset (a property list, but no dictionary)");
    checkPresetValues(what, static_cast<CFDictionaryRef>(plist.get()));
    const CFPropertyListRef value = plist.get();
    const OSStatus status = AudioUnitSetProperty(engine_->unit(), kAudioUnitProperty_ClassInfo,
                                                 kAudioUnitScope_Global, 0, &value, sizeof value);
    if (status != noErr)
        throw HostError(what + ": not a preset of this unit (the unit answers " + AUNames::status(status) +
                        ")");
    // Restoring tells no listener; a host announces every parameter of the unit.
    const AudioUnitParameter any{engine_->unit(), kAUParameterListener_AnyParameter, kAudioUnitScope_Global,
                                 0};
    checkStatus(AUParameterListenerNotify(nullptr, nullptr, &any),
                "AUParameterListenerNotify(any parameter)");
}

// The unit stores whatever value a host sets, as a unit must; the host sets none it would not take from its
// own command line. The class info's data holds, for each element, its scope, element and count, then
// (parameter id, value) pairs, all 32-bit big-endian. A damaged blob is left to the unit to refuse.
void TunerHost::checkPresetValues(const std::string& what, CFDictionaryRef preset) const {
    const void* value = CFDictionaryGetValue(preset, CFSTR(kAUPresetDataKey));
    if (value == nullptr || CFGetTypeID(value) != CFDataGetTypeID()) return;
    auto blob = static_cast<CFDataRef>(value);
    const UInt8* bytes = CFDataGetBytePtr(blob);
    const std::size_t length = std::size_t(CFDataGetLength(blob));
    const std::vector<AudioUnitParameterID> globals = engine_->parameterList(kAudioUnitScope_Global);
    constexpr std::size_t kHeader = 12, kPair = 8;
    for (std::size_t pos = 0; length - pos >= kHeader;) {
        const std::uint32_t scope = readBigEndian(bytes + pos), element = readBigEndian(bytes + pos + 4),
                            count = readBigEndian(bytes + pos + 8);
        pos += kHeader;
        if (count > (length - pos) / kPair) return;
        for (std::uint32_t i = 0; i < count; ++i, pos += kPair) {
            const AudioUnitParameterID id = readBigEndian(bytes + pos);
            if (scope != kAudioUnitScope_Global || element != 0 ||
                std::find(globals.begin(), globals.end(), id) == globals.end())
                continue;
            const std::uint32_t bits = readBigEndian(bytes + pos + 4);
            Float32 v;
            std::memcpy(&v, &bits, sizeof v);
            AudioUnitParameterInfo info = engine_->parameterInfo(kAudioUnitScope_Global, id);
            if (!(v >= info.minValue && v <= info.maxValue))
                throw HostError(what + ": " + parameterName(info) + " " + shortest(v) + " is outside " +
                                shortest(info.minValue) + " to " + shortest(info.maxValue));
        }
    }
}

void TunerHost::savePresetIfAsked() {
    const std::string& path = options_.settings.presetOut;
    if (path.empty()) return;
    CFRef<CFPropertyListRef> plist;
    engine_->getProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, plist.out(),
                         sizeof(CFPropertyListRef));
    CFRef<CFErrorRef> error;
    const CFRef<CFDataRef> xml(
        CFPropertyListCreateData(nullptr, plist.get(), kCFPropertyListXMLFormat_v1_0, 0, error.out()));
    if (!xml) throw HostError("--save-preset " + path + ": the unit's class info: " + describe(error.get()));
    ReplacingFile file("--save-preset", path);
    file.write(CFDataGetBytePtr(xml.get()), std::size_t(CFDataGetLength(xml.get())));
    file.commit();
}
