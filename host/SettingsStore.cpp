// SPDX-License-Identifier: MIT
// Reading and writing the kept settings through the unit's class-info property. [main-thread]
#include "host/SettingsStore.h"

#include "AudioToolbox/AUNames.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The input's keys, beside the unit's own.
const CFStringRef kDeviceKey = CFSTR("quillane-input-device");
const CFStringRef kNameKey = CFSTR("quillane-input-name");
const CFStringRef kChannelKey = CFSTR("quillane-input-channel");

// A missing key, a value that is no string, or text longer than 1023 UTF-8 bytes (the buffer less
// its terminator) all read as empty, so a damaged entry counts as no entry.
std::string stringValue(CFDictionaryRef dict, CFStringRef key) {
    const void* value = CFDictionaryGetValue(dict, key);
    if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID()) return {};
    char buffer[1024];
    if (!CFStringGetCString(static_cast<CFStringRef>(value), buffer, sizeof buffer, kCFStringEncodingUTF8))
        return {};
    return buffer;
}

// Text that is not valid UTF-8 yields no string; the key is then left as it was.
void setString(CFMutableDictionaryRef dict, CFStringRef key, const std::string& text) {
    CFStringRef value = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
    if (value == nullptr) return;
    CFDictionarySetValue(dict, key, value);
    CFRelease(value);
}

// For load(), which reports a bad file and returns instead of throwing, so the run goes on without
// it.
void warn(const std::string& path, const std::string& why) {
    std::fprintf(stderr, "quillane: the kept settings in %s are left out: %s\n", path.c_str(), why.c_str());
}

} // namespace

// A relative XDG_CONFIG_HOME is ignored and HOME is tried next: HOME=/home/u gives
// /home/u/.config/quillane/settings.plist. With neither usable the path is empty, and load() and
// save() return at once on an empty path.
std::string SettingsStore::defaultPath() {
    std::filesystem::path folder;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        folder = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        folder = std::filesystem::path(home) / ".config";
    else
        return {};
    return (folder / "quillane" / "settings.plist").string();
}

void SettingsStore::load(HostEngine& engine, bool restoreUnit) {
    if (path_.empty()) return;
    std::error_code ec;
    // No file yet is the normal first run, so nothing is printed.
    if (!std::filesystem::exists(path_, ec)) return;
    std::ifstream in(path_, std::ios::binary);
    // Opening a folder as a stream can succeed on Linux, hence the separate test.
    if (!in || std::filesystem::is_directory(path_, ec)) return warn(path_, "it cannot be read");
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                  static_cast<CFIndex>(bytes.size()));
    CFPropertyListRef plist =
        CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr);
    CFRelease(data);
    if (plist == nullptr) return warn(path_, "not a property list");
    if (CFGetTypeID(plist) != CFDictionaryGetTypeID()) {
        CFRelease(plist);
        return warn(path_, "a property list, but no dictionary");
    }
    const auto dict = static_cast<CFDictionaryRef>(plist);
    // Taken before the unit is touched, so the input choice is read even when restoreUnit is
    // false.
    input_.device = stringValue(dict, kDeviceKey);
    input_.name = stringValue(dict, kNameKey);
    input_.channel = 0;
    // Channel 0 stands for a missing, non-numeric or negative entry: a stored -1 gives 0.
    if (const void* n = CFDictionaryGetValue(dict, kChannelKey); n && CFGetTypeID(n) == CFNumberGetTypeID()) {
        SInt32 channel = 0;
        if (CFNumberGetValue(static_cast<CFNumberRef>(n), kCFNumberSInt32Type, &channel) && channel >= 0)
            input_.channel = channel;
    }
    OSStatus status = noErr;
    // The property's value is the reference itself, so its address and pointer size are passed;
    // our own reference must last until the call returns.
    if (restoreUnit)
        status = AudioUnitSetProperty(engine.unit(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                      &plist, sizeof plist);
    CFRelease(plist);
    if (status != noErr) return warn(path_, "not a preset of this unit (" + AUNames::status(status) + ")");
    if (!restoreUnit) return;
    // One wildcard notification makes listeners reread the restored values. TunerHost builds the
    // editor before calling load(), so the view hears it.
    const AudioUnitParameter any{engine.unit(), kAUParameterListener_AnyParameter, kAudioUnitScope_Global, 0};
    checkStatus(AUParameterListenerNotify(nullptr, nullptr, &any),
                "AUParameterListenerNotify(any parameter)");
}

void SettingsStore::save(HostEngine& engine) const {
    if (path_.empty()) return;
    CFPropertyListRef plist = nullptr;
    engine.getProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &plist, sizeof plist);
    if (plist == nullptr || CFGetTypeID(plist) != CFDictionaryGetTypeID()) {
        if (plist) CFRelease(plist);
        throw HostError("keeping the settings in " + path_ + ": the unit's class info is no dictionary");
    }
    // A copy that can take the input's keys; capacity 0 sets no limit.
    CFMutableDictionaryRef dict =
        CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(plist));
    CFRelease(plist);
    // Without a device none of the three keys is added, and the next load() finds no input choice.
    if (!input_.device.empty()) {
        setString(dict, kDeviceKey, input_.device);
        setString(dict, kNameKey, input_.name);
        const SInt32 channel = input_.channel;
        CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt32Type, &channel);
        CFDictionarySetValue(dict, kChannelKey, number);
        CFRelease(number);
    }
    CFDataRef xml = CFPropertyListCreateData(nullptr, dict, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
    CFRelease(dict);
    if (xml == nullptr)
        throw HostError("keeping the settings in " + path_ + ": the class info cannot be written");
    // Copied out so that the CF data is released before the file steps, which can throw.
    const std::string bytes(reinterpret_cast<const char*>(CFDataGetBytePtr(xml)),
                            std::size_t(CFDataGetLength(xml)));
    CFRelease(xml);

    const std::filesystem::path target(path_);
    std::error_code ec;
    // An error here is not examined; a folder that is still missing makes mkstemp fail below.
    std::filesystem::create_directories(target.parent_path(), ec);
    // Beside the target, so the rename stays within one file system. mkstemp fills in the X's and
    // creates the file with mode 0600, which the renamed file keeps.
    std::string temporary = path_ + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) throw HostError("keeping the settings in " + path_ + ": cannot be written");
    bool written = true;
    // A write may take only part: if 4096 of 5000 bytes go out, the next round starts at 4096.
    for (std::size_t at = 0; at < bytes.size() && written;) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n > 0)
            at += std::size_t(n);
        else
            written = false;
    }
    // The calls stand left of && so that both run even after a failed write, and the descriptor is
    // closed on either path.
    written = ::fsync(fd) == 0 && written;
    written = ::close(fd) == 0 && written;
    // The old settings stay in place until this rename, which comes only after the new bytes are
    // flushed.
    if (!written || ::rename(temporary.c_str(), path_.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw HostError("keeping the settings in " + path_ + ": cannot be written");
    }
}
