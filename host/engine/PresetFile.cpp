// SPDX-License-Identifier: MIT
// Reading preset files within the preset's size bound. [main-thread]
#include "host/engine/PresetFile.h"

#include "CoreFoundation/CFRef.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace presetfile {

namespace {

// The S_ISLNK case needs a mode from lstat() or the S_IFLNK that read() passes in itself, since
// stat() follows links. A socket ends at the last line.
std::string notRegular(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISLNK(mode)) return "it is a symbolic link, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
    if (S_ISFIFO(mode)) return "it is a FIFO, not a regular file";
    return "it is not a regular file";
}

std::string tooLarge(off_t size) {
    return "too large for a preset (" + std::to_string(size) + " bytes; a preset holds at most 1 MiB)";
}

std::string cannotRead(int error) {
    return std::string("cannot be read (") + std::strerror(error) + ")";
}

std::string tooLong(const std::string& where, CFIndex length) {
    return "the string " + where + " is " + std::to_string(length) +
           " characters long; a preset's strings hold at most " + std::to_string(kMaxStringLength);
}

// Goes down through arrays and dictionaries and stops at the first string that is too long; 4096
// characters pass, 4097 do not. Numbers, dates, data and booleans have nothing to check. The place
// reported is the nearest key: a long string in an array under "b", itself under "a", is reported
// under "b".
std::string checkAt(CFPropertyListRef value, const std::string& where) {
    if (value == nullptr) return {};
    const CFTypeID type = CFGetTypeID(value);
    if (type == CFStringGetTypeID()) {
        const CFIndex length = CFStringGetLength(static_cast<CFStringRef>(value));
        return length > kMaxStringLength ? tooLong(where, length) : std::string();
    }
    if (type == CFArrayGetTypeID()) {
        const auto array = static_cast<CFArrayRef>(value);
        for (CFIndex i = 0, n = CFArrayGetCount(array); i < n; ++i)
            if (std::string why = checkAt(CFArrayGetValueAtIndex(array, i), where); !why.empty()) return why;
        return {};
    }
    if (type != CFDictionaryGetTypeID()) return {};
    const auto dict = static_cast<CFDictionaryRef>(value);
    const auto n = std::size_t(CFDictionaryGetCount(dict));
    // The two arrays run in parallel, keys[i] belonging to values[i]. The references are borrowed
    // and live as long as the dictionary does.
    std::vector<const void*> keys(n), values(n);
    CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
    for (std::size_t i = 0; i < n; ++i) {
        if (CFGetTypeID(keys[i]) != CFStringGetTypeID()) continue;
        const auto key = static_cast<CFStringRef>(keys[i]);
        // Comes before the key is quoted in a message, so that an overlong key is reported by its
        // length and not printed whole.
        if (CFStringGetLength(key) > kMaxStringLength) return tooLong("of a key", CFStringGetLength(key));
        if (std::string why = checkAt(values[i], "under the key \"" + toStdString(key) + "\""); !why.empty())
            return why;
    }
    return {};
}

} // namespace

std::string checkStrings(CFPropertyListRef plist) {
    return checkAt(plist, "in it");
}

Contents read(const std::string& path, Source source) {
    Contents c;
    struct stat st {};
    // lstat() describes a link itself, so the program's own file is refused when it is one; stat()
    // describes the target, so a preset the user names may be a link.
    const int found = source == Source::OwnFile ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st);
    if (found != 0) {
        if (errno == ENOENT)
            c.missing = true;
        else
            c.error = cannotRead(errno);
        return c;
    }
    if (source == Source::OwnFile && !S_ISREG(st.st_mode)) {
        c.notRegular = true;
        c.error = notRegular(st.st_mode);
        return c;
    }
    if (S_ISDIR(st.st_mode)) {
        c.error = "cannot be read (it is a folder)";
        return c;
    }
    // Only a regular file's size tells how much there is to read; pipes and devices are bounded in
    // the loop below. Exactly 1048576 bytes still pass.
    if (S_ISREG(st.st_mode) && std::uintmax_t(st.st_size) > kMaxBytes) {
        c.error = tooLarge(st.st_size);
        return c;
    }
    // The program's own file is opened without waiting and without following a link put there since; it
    // must still be the regular file it was.
    const int flags = O_RDONLY | O_CLOEXEC | (source == Source::OwnFile ? O_NONBLOCK | O_NOFOLLOW : 0);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        // With O_NOFOLLOW, open() fails with ELOOP when the name has become a link since the
        // lstat() above.
        c.notRegular = errno == ELOOP && source == Source::OwnFile;
        c.error = c.notRegular ? notRegular(S_IFLNK) : cannotRead(errno);
        return c;
    }
    // fstat() asks about the file that was opened, whatever the name points to by now.
    if (source == Source::OwnFile && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        c.notRegular = true;
        c.error = notRegular(st.st_mode);
        ::close(fd);
        return c;
    }
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A signal came before any data was read: nothing is lost, so read again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            c.error = cannotRead(errno);
            break;
        }
        if (n == 0) break;
        // The size is tested after each chunk, so at most 1048576 + 65536 bytes are ever held.
        c.bytes.append(chunk, std::size_t(n));
        if (c.bytes.size() > kMaxBytes) { // a pipe or device that keeps on giving, or a file that grew
            c.error = "too large for a preset (more than 1 MiB)";
            break;
        }
    }
    ::close(fd);
    // A read that failed halfway leaves no partial bytes; an empty file gives neither an error nor
    // bytes.
    if (!c.error.empty()) c.bytes.clear();
    return c;
}

} // namespace presetfile
