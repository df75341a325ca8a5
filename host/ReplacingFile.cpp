// SPDX-License-Identifier: MIT
// Output files written beside their targets and renamed over them. [main-thread]
#include "host/ReplacingFile.h"

#include "host/HostEngine.h"
#include "host/UsageError.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string reason(int error) {
    return std::strerror(error);
}

// New files get the permissions any program's new file gets (0666 less the umask); a replaced file keeps
// its own.
mode_t modeFor(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

void ReplacingFile::checkPlace(const std::string& option, const std::string& path, const std::string& input) {
    const std::string folder = folderOf(path);
    auto refuse = [&](const std::string& why) {
        throw HostError(option + " " + path + ": cannot be written (" + why + ")");
    };
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) refuse("the folder " + folder + ": " + reason(errno));
    if (!S_ISDIR(st.st_mode)) refuse(folder + " is no folder");
    if (::access(folder.c_str(), W_OK | X_OK) != 0) refuse("the folder " + folder + ": " + reason(errno));
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0) {
        if (S_ISDIR(target.st_mode)) refuse("it is a folder");
        struct stat in {};
        if (!input.empty() && input != "-" && ::stat(input.c_str(), &in) == 0 && in.st_dev == target.st_dev &&
            in.st_ino == target.st_ino)
            throw UsageError(option + " " + path + ": is the audio file being read; it is never overwritten");
    } else if (errno != ENOENT) {
        refuse(reason(errno));
    }
}

ReplacingFile::ReplacingFile(std::string option, std::string path)
    : option_(std::move(option)), path_(std::move(path)) {
    // A name that is a symbolic link keeps pointing where it did: the file it names is the one replaced.
    struct stat link {};
    if (::lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        if (char* target = ::realpath(path_.c_str(), nullptr)) {
            path_ = target;
            std::free(target);
        }
    checkPlace(option_, path_);
    const std::string folder = folderOf(path_);
    const auto slash = path_.find_last_of('/');
    const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    // A hidden name beside the target: the rename stays within one file system.
    std::string pattern = folder + "/." + name + ".XXXXXX";
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) fail(reason(errno));
    temporary_ = pattern;
    if (::fchmod(fd_, modeFor(path_)) != 0) fail(reason(errno));
}

ReplacingFile::~ReplacingFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

void ReplacingFile::fail(const std::string& why) const {
    throw HostError(option_ + " " + path_ + ": cannot be written (" + why + ")");
}

void ReplacingFile::write(const void* bytes, std::size_t size) {
    const auto* p = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(reason(errno));
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void ReplacingFile::commit() {
    if (::fsync(fd_) != 0) fail(reason(errno));
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) fail(reason(errno));
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) fail(reason(errno));
    committed_ = true;
    // The rename itself reaches the disk with the folder's entry.
    const int folder = ::open(folderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}
