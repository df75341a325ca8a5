// SPDX-License-Identifier: MIT
// Output files written beside their targets and renamed over them. [any-thread], one thread per writer.
#include "ReplacingWriter.h"

#include "ReplaceError.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quillane::text {

namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// "LABEL PATH", or the path alone for a writer with no label.
std::string heading(const std::string& label, const std::string& path) {
    return label.empty() ? path : label + " " + path;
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

bool isStream(mode_t mode) {
    return S_ISCHR(mode) || S_ISFIFO(mode);
}

std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISLNK(mode)) return "it is a symbolic link, not a regular file";
    if (S_ISBLK(mode)) return "it is a block device, not a regular file";
    if (S_ISCHR(mode)) return "it is a device, not a regular file";
    if (S_ISFIFO(mode)) return "it is a FIFO, not a regular file";
    if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
    return "it is not a regular file";
}

} // namespace

void ReplacingWriter::checkPlace(const std::string& label, const std::string& path, const std::string& input,
                                 std::string_view inputNoun) {
    auto refuse = [&](const std::string& why) {
        throw ReplaceError(ReplaceError::Kind::CannotWrite, heading(label, path),
                           "cannot be written (" + why + ")");
    };
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0) {
        if (S_ISDIR(target.st_mode)) refuse("it is a folder");
        struct stat in {};
        if (!input.empty() && input != "-" && ::stat(input.c_str(), &in) == 0 && in.st_dev == target.st_dev &&
            in.st_ino == target.st_ino)
            throw ReplaceError(ReplaceError::Kind::IsTheInput, heading(label, path),
                               "is " + std::string(inputNoun) + " being read; it is never overwritten");
        // A device or FIFO is written where it is, whatever its folder allows; a regular file is replaced
        // only when the user may write it, as a program that writes in place would find.
        if (!S_ISREG(target.st_mode) && !isStream(target.st_mode)) refuse(kindOf(target.st_mode));
        if (::access(path.c_str(), W_OK) != 0) refuse(reason(errno));
        if (isStream(target.st_mode)) return;
    } else if (errno != ENOENT) {
        refuse(reason(errno));
    }
    const std::string folder = folderOf(path);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) refuse("the folder " + folder + ": " + reason(errno));
    if (!S_ISDIR(st.st_mode)) refuse(folder + " is no folder");
    if (::access(folder.c_str(), W_OK | X_OK) != 0) refuse("the folder " + folder + ": " + reason(errno));
}

ReplacingWriter::ReplacingWriter(std::string label, std::string path, Target kind)
    : label_(std::move(label)), named_(path), path_(std::move(path)) {
    struct stat named {};
    const bool exists = ::lstat(path_.c_str(), &named) == 0;
    if (!exists && errno != ENOENT) fail(reason(errno));
    if (kind == Target::OwnFile) {
        if (exists && !S_ISREG(named.st_mode)) fail(kindOf(named.st_mode));
    } else if (exists && S_ISLNK(named.st_mode)) {
        // A name that is a symbolic link keeps pointing where it did: the file it names is the one replaced.
        if (char* target = ::realpath(path_.c_str(), nullptr)) {
            path_ = target;
            std::free(target);
        }
    }
    checkPlace(label_, path_);
    struct stat target {};
    if (kind == Target::UserOutput && ::stat(path_.c_str(), &target) == 0 && isStream(target.st_mode)) {
        // Opened now, so that a FIFO nobody reads from is an error at once and not a run that never ends.
        stream_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (stream_ < 0) fail(errno == ENXIO ? std::string("nothing reads from the FIFO") : reason(errno));
        const int flags = ::fcntl(stream_, F_GETFL);
        if (flags < 0 || ::fcntl(stream_, F_SETFL, flags & ~O_NONBLOCK) != 0) fail(reason(errno));
        // The bytes wait in a private file until they are complete: a failed run sends the stream nothing.
        std::string pattern = std::filesystem::temp_directory_path().string() + "/quillane-output.XXXXXX";
        fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ < 0) fail(reason(errno));
        temporary_ = pattern;
        return;
    }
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

ReplacingWriter::~ReplacingWriter() {
    if (fd_ >= 0) ::close(fd_);
    if (stream_ >= 0) ::close(stream_);
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

void ReplacingWriter::fail(const std::string& why) const {
    throw ReplaceError(ReplaceError::Kind::CannotWrite, heading(label_, named_),
                       "cannot be written (" + why + ")");
}

void ReplacingWriter::write(const void* bytes, std::size_t size) {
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

void ReplacingWriter::copyToStream() {
    if (::lseek(fd_, 0, SEEK_SET) != 0) fail(reason(errno));
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail(reason(errno));
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t n = ::write(stream_, chunk + done, std::size_t(got - done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail(reason(errno));
            done += n;
        }
    }
    const int closed = ::close(stream_);
    stream_ = -1;
    if (closed != 0) fail(reason(errno));
}

void ReplacingWriter::commit() {
    if (stream_ >= 0) {
        // A writer by name (the image encoder) has closed its own descriptor; ours sees what it wrote.
        copyToStream();
        return; // the destructor removes the private file
    }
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

} // namespace quillane::text
