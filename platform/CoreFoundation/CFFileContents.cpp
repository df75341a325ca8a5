// SPDX-License-Identifier: MIT
// Whole-file reading with a reason on failure. [any-thread]
#include "CoreFoundation/CFFileContents.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qcf {

namespace {
// Reads everything the descriptor yields into a local string, which replaces the caller's bytes
// only once the end is reached, so a failure leaves them untouched. Each failing path hands a
// fixed phrase or errno's text to fail, whose false becomes the result.
bool fail(std::string* why, std::string text) {
    if (why != nullptr) *why = std::move(text);
    return false;
}
std::string reason(int error) {
    return error == ENOENT ? "no such file" : std::strerror(error);
}
} // namespace

bool readFileContents(const std::string& path, std::string& bytes, std::string* why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(why, reason(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // errno is saved first, because close may overwrite it.
        const int error = errno;
        ::close(fd);
        return fail(why, reason(error));
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return fail(why, "is a folder, not a file");
    }
    std::string text;
    // The size only sets the initial capacity; the loop runs until read returns 0, so a /proc file
    // that reports 0 bytes is still read.
    if (S_ISREG(st.st_mode) && st.st_size > 0) text.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return fail(why, reason(error));
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    bytes = std::move(text);
    return true;
}

} // namespace qcf
