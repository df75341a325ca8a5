// SPDX-License-Identifier: MIT
// Reading and writing the kept settings through the unit's class-info property. [main-thread]
#include "host/engine/KeptSettings.h"

#include "AudioToolbox/AUNames.h"
#include "CoreFoundation/CFRef.h"
#include "host/engine/PresetFile.h"
#include "text/ReplacingWriter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// The input's keys, beside the unit's own.
const CFStringRef kDeviceKey = CFSTR("quillane-input-device");
const CFStringRef kNameKey = CFSTR("quillane-input-name");
const CFStringRef kChannelKey = CFSTR("quillane-input-channel");
const CFStringRef kViewKey = CFSTR("quillane-view");
const CFStringRef kEstimatorKey = CFSTR("quillane-estimator");

// A missing key and a value of another type both give the empty string, which the rest of the
// class takes as none kept. The type is checked before the cast because a property list may hold
// any type under a key.
std::string stringValue(CFDictionaryRef dict, CFStringRef key) {
    const void* value = CFDictionaryGetValue(dict, key);
    if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID()) return {};
    return toStdString(static_cast<CFStringRef>(value));
}

void setString(CFMutableDictionaryRef dict, CFStringRef key, const std::string& text) {
    if (const CFRef<CFStringRef> value = makeCFString(text)) CFDictionarySetValue(dict, key, value.get());
}

// Answers nothing, so that load() can warn and leave in one return statement.
void warn(const std::string& path, const std::string& why) {
    std::fprintf(stderr, "quillane: the kept settings in %s are left out: %s\n", path.c_str(), why.c_str());
}

} // namespace

// A relative XDG_CONFIG_HOME counts as unset: with "conf" there and HOME=/home/u the path is
// /home/u/.config/quillane/settings.plist. The empty path makes both load() and save() return at
// once, so such a run keeps nothing.
std::string KeptSettings::defaultPath() {
    std::filesystem::path folder;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        folder = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        folder = std::filesystem::path(home) / ".config";
    else
        return {};
    return (folder / "quillane" / "settings.plist").string();
}

// Every check on the file comes before the first member is set from it, so a file refused up to
// there leaves the input, view and estimator as they were. Only leftAlone_ stops a later save();
// after the other warnings save() replaces the file.
void KeptSettings::load(HostEngine& engine, bool restoreUnit, const UnitSettings::TuningNames& names) {
    if (path_.empty()) return;
    const presetfile::Contents file = presetfile::read(path_, presetfile::Source::OwnFile);
    // No file yet is the ordinary first run and gets no warning.
    if (file.missing) return;
    if (file.notRegular) {
        // Whatever it is, the user put it there: it is neither read nor written over.
        leftAlone_ = true;
        std::fprintf(stderr, "quillane: the kept settings in %s are left alone: %s\n", path_.c_str(),
                     file.error.c_str());
        return;
    }
    if (!file.error.empty()) return warn(path_, file.error);
    const CFRef<CFDataRef> data(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(file.bytes.data()),
                                             static_cast<CFIndex>(file.bytes.size())));
    const CFRef<CFPropertyListRef> plist(
        CFPropertyListCreateWithData(nullptr, data.get(), kCFPropertyListImmutable, nullptr, nullptr));
    if (!plist) return warn(path_, "not a property list");
    if (CFGetTypeID(plist.get()) != CFDictionaryGetTypeID())
        return warn(path_, "a property list, but no dictionary");
    // Checked before any string is taken over: an overlong one would otherwise reach the members
    // or the unit and be written back by save().
    if (const std::string why = presetfile::checkStrings(plist.get()); !why.empty()) return warn(path_, why);
    const auto dict = static_cast<CFDictionaryRef>(plist.get());
    // Read whatever restoreUnit says, and before the unit sees the file: when the unit refuses its
    // part below, the input, view and estimator still hold while restored_ stays false.
    input_.device = stringValue(dict, kDeviceKey);
    input_.name = stringValue(dict, kNameKey);
    view_ = stringValue(dict, kViewKey);
    input_.channel = 0;
    // An estimator's name the program does not know (a newer program's) keeps none.
    estimator_ = quillane::EstimatorChoice::kindNamed(stringValue(dict, kEstimatorKey));
    // Channel 0, the mix, stands unless the file holds a whole number from 0 up that fits 32 bits.
    // CFNumberGetValue answers false for a lossy conversion, so 2.5 or 5000000000 gives 0, and so
    // does -1.
    if (const void* n = CFDictionaryGetValue(dict, kChannelKey); n && CFGetTypeID(n) == CFNumberGetTypeID()) {
        SInt32 channel = 0;
        if (CFNumberGetValue(static_cast<CFNumberRef>(n), kCFNumberSInt32Type, &channel) && channel >= 0)
            input_.channel = channel;
    }
    OSStatus status = noErr;
    if (restoreUnit) {
        // The property's data is the reference itself, not the dictionary's bytes: hence a
        // variable whose address can be passed, and the size of a pointer.
        const CFPropertyListRef value = plist.get();
        status = AudioUnitSetProperty(engine.unit(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                      &value, sizeof value);
    }
    if (status != noErr) return warn(path_, "not a preset of this unit (" + AUNames::status(status) + ")");
    if (!restoreUnit) return;
    // Reached only when the unit took the class info. The listeners and the temperament come after
    // it, since both work on what the unit now holds.
    restored_ = true;
    UnitSettings::announceEveryParameter(engine);
    UnitSettings::followTemperament(engine, dict, names, "the kept settings in " + path_);
}

// Builds the dictionary afresh from the unit's class info and never merges with the old file, so
// an optional key left out here is gone from the new file.
void KeptSettings::save(HostEngine& engine, const std::vector<std::string>& titles) const {
    if (path_.empty() || leftAlone_) return;
    CFRef<CFPropertyListRef> plist;
    {
        // The caller owns the class info this property hands out; CFRef takes it over and releases
        // it on every way out, the throw below included.
        CFPropertyListRef value = nullptr;
        engine.getProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &value, sizeof value);
        plist = CFRef<CFPropertyListRef>(value);
    }
    if (!plist || CFGetTypeID(plist.get()) != CFDictionaryGetTypeID())
        throw HostError("keeping the settings in " + path_ + ": the unit's class info is no dictionary");
    // The program's own keys go into a copy, as the class info need not be mutable. Capacity 0
    // sets no limit on the keys added.
    const CFRef<CFMutableDictionaryRef> dict(
        CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(plist.get())));
    UnitSettings::recordTemperament(engine, dict.get(), titles);
    // The three input keys stand or fall together: a name or channel without its device would
    // select nothing.
    if (!input_.device.empty()) {
        setString(dict.get(), kDeviceKey, input_.device);
        setString(dict.get(), kNameKey, input_.name);
        // CFNumberCreate reads through the pointer as the type it is told, so the int is first
        // copied into an SInt32.
        const SInt32 channel = input_.channel;
        const CFRef<CFNumberRef> number(CFNumberCreate(nullptr, kCFNumberSInt32Type, &channel));
        CFDictionarySetValue(dict.get(), kChannelKey, number.get());
    }
    if (!view_.empty()) setString(dict.get(), kViewKey, view_);
    if (estimator_) setString(dict.get(), kEstimatorKey, quillane::EstimatorChoice::nameOf(*estimator_));
    const CFRef<CFDataRef> xml(
        CFPropertyListCreateData(nullptr, dict.get(), kCFPropertyListXMLFormat_v1_0, 0, nullptr));
    if (!xml) throw HostError("keeping the settings in " + path_ + ": the class info cannot be written");

    // With an error code the call does not throw, and a folder that is already there is no error.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    quillane::text::ReplacingWriter out("keeping the settings in", path_,
                                        quillane::text::ReplacingWriter::Target::OwnFile);
    out.write(CFDataGetBytePtr(xml.get()), std::size_t(CFDataGetLength(xml.get())));
    out.commit();
}
