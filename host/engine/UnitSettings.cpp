// SPDX-License-Identifier: MIT
// The settings a host makes on the unit, with or without its view: a preset restored through the class-info
// property from an XML property-list file (refused whole when a value lies outside its parameter's range),
// the single settings through AUParameterSet, and the preset saved at the end, the file replaced whole.
// [main-thread], or the one thread that owns the engine.
#include "host/engine/UnitSettings.h"

#include "AudioToolbox/AUNames.h"
#include "CoreFoundation/CFRef.h"
#include "host/engine/PresetFile.h"
#include "host/errors/UsageError.h"
#include "text/NumberText.h"
#include "text/ReplacingWriter.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

namespace {

std::string describe(CFErrorRef error) {
    const std::string text = toStdString(CFRef<CFStringRef>(CFErrorCopyDescription(error)).get());
    return text.empty() ? "unreadable" : text;
}

std::uint32_t readBigEndian(const UInt8* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Beside the unit's own keys, in the host's presets and kept settings.
const CFStringRef kTemperamentKey = CFSTR("quillane-temperament");

// Item 0 is tuning 0; item 1 stands for no temperament; item k from 2 on is tuning k - 1.
std::size_t titleIndex(int tuning) {
    return tuning == 0 ? 0 : std::size_t(tuning) + 1;
}

// The listener calls the session installed; none while nobody has (analyze: no listener can exist).
std::atomic<decltype(UnitSettings::ListenerCalls::set)> gSet{nullptr};
std::atomic<decltype(UnitSettings::ListenerCalls::notify)> gNotify{nullptr};

// AUParameterSet with no sending listener: every listener, the view's included, hears of the change.
void setForListeners(AudioUnit unit, AudioUnitParameterID id, Float32 value) {
    const AudioUnitParameter parameter{unit, id, kAudioUnitScope_Global, 0};
    const auto set = gSet.load();
    const OSStatus status = set != nullptr
                                ? set(nullptr, nullptr, &parameter, value, 0)
                                : AudioUnitSetParameter(unit, id, kAudioUnitScope_Global, 0, value, 0);
    checkStatus(status, "AUParameterSet(parameter " + std::to_string(id) + ")");
}

void setTuning(HostEngine& engine, int tuning) {
    setForListeners(engine.unit(), kParam_Tuning, static_cast<Float32>(tuning));
}

// analyze restores the preset once for each file it reads: the line is said once.
void sayOnce(const std::string& line) {
    static std::mutex lock;
    static std::set<std::string> said;
    std::lock_guard guard(lock);
    if (said.insert(line).second) std::fprintf(stderr, "quillane: %s\n", line.c_str());
}

} // namespace

void UnitSettings::useListenerCalls(const ListenerCalls& calls) {
    gSet.store(calls.set);
    gNotify.store(calls.notify);
}

void UnitSettings::announceEveryParameter(HostEngine& engine) {
    const auto notify = gNotify.load();
    if (notify == nullptr) return;
    const AudioUnitParameter any{engine.unit(), kAUParameterListener_AnyParameter, kAudioUnitScope_Global, 0};
    checkStatus(notify(nullptr, nullptr, &any), "AUParameterListenerNotify(any parameter)");
}

void UnitSettings::recordTemperament(HostEngine& engine, CFMutableDictionaryRef classInfo,
                                     const std::vector<std::string>& titles) {
    const auto tuning = static_cast<int>(engine.parameter(kAudioUnitScope_Global, kParam_Tuning));
    if (tuning < 0 || titleIndex(tuning) >= titles.size() || titles[titleIndex(tuning)].empty()) return;
    if (const CFRef<CFStringRef> name = makeCFString(titles[titleIndex(tuning)]))
        CFDictionarySetValue(classInfo, kTemperamentKey, name.get());
}

void UnitSettings::followTemperament(HostEngine& engine, CFDictionaryRef preset, const TuningNames& names,
                                     const std::string& what) {
    const void* value = CFDictionaryGetValue(preset, kTemperamentKey);
    if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID()) return;
    const std::string name = toStdString(static_cast<CFStringRef>(value));
    if (name.empty()) return;
    int tuning = names.forName(name);
    if (tuning < 0) {
        // The number now stands for another temperament, or for none: equal temperament is the tuner's own
        // and no surprise, and the line tells the musician to choose again.
        const std::vector<std::string> titles = names.titles();
        sayOnce(what + ": the temperament \"" + name + "\" is no longer in the tuning menu; " +
                (titles.empty() ? std::string("equal temperament") : "\"" + titles[0] + "\"") +
                " is used instead");
        tuning = 0;
    }
    if (tuning != static_cast<int>(engine.parameter(kAudioUnitScope_Global, kParam_Tuning)))
        setTuning(engine, tuning);
}

UnitSettings::UnitSettings(HostEngine& engine, const HostOptions& options)
    : engine_(engine), options_(options) {}

void UnitSettings::checkPresetPlace(const HostOptions& options) {
    if (options.settings.presetOut.empty()) return;
    // Known before the audio runs, not after it; never one of the files being read.
    quillane::text::ReplacingWriter::checkPlace("--save-preset", options.settings.presetOut, options.file,
                                                "the audio file");
    for (const std::string& file : options.files)
        quillane::text::ReplacingWriter::checkPlace("--save-preset", options.settings.presetOut, file,
                                                    "the audio file");
}

void UnitSettings::setParameter(AudioUnitParameterID id, Float32 value) {
    setForListeners(engine_.unit(), id, value);
}

void UnitSettings::apply(const TuningNames& tuningNames) {
    const RequestedSettings& s = options_.settings;
    if (s.referencePitch) setParameter(kParam_ReferencePitch, *s.referencePitch);
    if (s.tuning) {
        int tuning = tuningNames.forName(*s.tuning);
        if (tuning < 0) {
            // A number was range-checked with the options; a name the menu does not hold stays -1.
            int n = -1;
            const char* end = s.tuning->data() + s.tuning->size();
            if (auto [stop, ec] = std::from_chars(s.tuning->data(), end, n); ec == std::errc() && stop == end)
                tuning = n;
        }
        if (tuning < 0) {
            std::string names;
            const std::vector<std::string> titles = tuningNames.titles();
            for (std::size_t i = 0; i < titles.size(); ++i)
                if (i != 1) names += (names.empty() ? "\"" : ", \"") + titles[i] + "\"";
            throw UsageError("--tuning " + *s.tuning + ": no such temperament (the tuning is 0 to " +
                             std::to_string(kMaxTuning) + ", or one of " + names + ")");
        }
        setParameter(kParam_Tuning, static_cast<Float32>(tuning));
    }
    if (s.tonic) setParameter(kParam_Tonic, static_cast<Float32>(*s.tonic));
    if (s.transpose) setParameter(kParam_Transpose, static_cast<Float32>(*s.transpose));
}

void UnitSettings::restorePreset(const std::string& path, const TuningNames& names) {
    const std::string what = "--preset " + path;
    const presetfile::Contents file = presetfile::read(path, presetfile::Source::Named);
    if (file.missing) throw HostError(what + ": no such file");
    if (!file.error.empty()) throw HostError(what + ": " + file.error);
    const std::string& bytes = file.bytes;
    const CFRef<CFDataRef> data(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                             static_cast<CFIndex>(bytes.size())));
    CFRef<CFErrorRef> error;
    const CFRef<CFPropertyListRef> plist(
        CFPropertyListCreateWithData(nullptr, data.get(), kCFPropertyListImmutable, nullptr, error.out()));
    if (!plist) throw HostError(what + ": not a preset (not a property list: " + describe(error.get()) + ")");
    if (CFGetTypeID(plist.get()) != CFDictionaryGetTypeID())
        throw HostError(what + ": not a preset (a property list, but no dictionary)");
    if (const std::string why = presetfile::checkStrings(plist.get()); !why.empty())
        throw HostError(what + ": not a preset (" + why + ")");
    checkPresetValues(what, static_cast<CFDictionaryRef>(plist.get()));
    const CFPropertyListRef value = plist.get();
    const OSStatus status = AudioUnitSetProperty(engine_.unit(), kAudioUnitProperty_ClassInfo,
                                                 kAudioUnitScope_Global, 0, &value, sizeof value);
    if (status != noErr)
        throw HostError(what + ": not a preset of this unit (the unit answers " + AUNames::status(status) +
                        ")");
    // Restoring tells no listener.
    announceEveryParameter(engine_);
    followTemperament(engine_, static_cast<CFDictionaryRef>(plist.get()), names, what);
}

// The unit stores whatever value a host sets, as a unit must; the host sets none it would not take from its
// own command line. The class info's data holds, for each element, its scope, element and count, then
// (parameter id, value) pairs, all 32-bit big-endian. A damaged blob is left to the unit to refuse.
void UnitSettings::checkPresetValues(const std::string& what, CFDictionaryRef preset) const {
    const void* value = CFDictionaryGetValue(preset, CFSTR(kAUPresetDataKey));
    if (value == nullptr || CFGetTypeID(value) != CFDataGetTypeID()) return;
    auto blob = static_cast<CFDataRef>(value);
    const UInt8* bytes = CFDataGetBytePtr(blob);
    const std::size_t length = std::size_t(CFDataGetLength(blob));
    const std::vector<AudioUnitParameterID> globals = engine_.parameterList(kAudioUnitScope_Global);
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
            AudioUnitParameterInfo info = engine_.parameterInfo(kAudioUnitScope_Global, id);
            if (!(v >= info.minValue && v <= info.maxValue))
                throw HostError(what + ": " + parameterName(info) + " " +
                                quillane::text::shortestNumberText(v) + " is outside " +
                                quillane::text::shortestNumberText(info.minValue) + " to " +
                                quillane::text::shortestNumberText(info.maxValue));
        }
    }
}

void UnitSettings::savePresetIfAsked(const std::vector<std::string>& titles) const {
    const std::string& path = options_.settings.presetOut;
    if (path.empty()) return;
    CFRef<CFPropertyListRef> plist;
    engine_.getProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, plist.out(),
                        sizeof(CFPropertyListRef));
    if (!plist || CFGetTypeID(plist.get()) != CFDictionaryGetTypeID())
        throw HostError("--save-preset " + path + ": the unit's class info is no dictionary");
    const CFRef<CFMutableDictionaryRef> preset(
        CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(plist.get())));
    recordTemperament(engine_, preset.get(), titles);
    CFRef<CFErrorRef> error;
    const CFRef<CFDataRef> xml(
        CFPropertyListCreateData(nullptr, preset.get(), kCFPropertyListXMLFormat_v1_0, 0, error.out()));
    if (!xml) throw HostError("--save-preset " + path + ": the unit's class info: " + describe(error.get()));
    quillane::text::ReplacingWriter file("--save-preset", path);
    file.write(CFDataGetBytePtr(xml.get()), std::size_t(CFDataGetLength(xml.get())));
    file.commit();
}
