// SPDX-License-Identifier: MIT
// Runs a piece of host code with standard error going to a buffer and answers what was written there. The
// component loader explains a refused bundle on standard error; the host folds that into its own one-line
// messages instead of printing two lines. [main-thread], while no other thread writes to stderr.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace standard_error_detail {

// Sends descriptor 2 to a file in memory for its life and puts the old one back on every way out, a throw
// included: the message that reports the throw must reach the user, not the file.
class Redirect {
  public:
    Redirect() {
        std::fflush(stderr);
        sink_ = memoryFile();
        saved_ = sink_ ? ::dup(STDERR_FILENO) : -1;
        if (saved_ >= 0 && ::dup2(::fileno(sink_), STDERR_FILENO) < 0) {
            ::close(saved_);
            saved_ = -1;
        }
    }
    ~Redirect() {
        restore();
        if (sink_) std::fclose(sink_);
    }
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;

    // Puts descriptor 2 back and answers what was written meanwhile.
    std::string finish() {
        if (!restore()) return {};
        std::string text;
        std::rewind(sink_);
        for (int c; (c = std::fgetc(sink_)) != EOF;)
            text += static_cast<char>(c);
        return text;
    }

  private:
    // A file in memory: a temporary file on disk costs a new inode on the file system for every capture.
    // Where the kernel offers none, the temporary file.
    static std::FILE* memoryFile() {
        const int fd = ::memfd_create("quillane-stderr", MFD_CLOEXEC);
        if (fd >= 0) {
            if (std::FILE* file = ::fdopen(fd, "w+")) return file;
            ::close(fd);
        }
        return std::tmpfile();
    }
    bool restore() {
        if (saved_ < 0) return false;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
        return true;
    }
    std::FILE* sink_ = nullptr;
    int saved_ = -1;
};

} // namespace standard_error_detail

inline std::string captureStandardError(const std::function<void()>& fn) {
    standard_error_detail::Redirect redirect;
    fn();
    return redirect.finish();
}

// What fn wrote, one line per fault without the program's name in front ("quillane: "), joined by "; ".
inline std::string captureStandardErrorLine(const std::function<void()>& fn) {
    const std::string text = captureStandardError(fn);
    std::string joined;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.starts_with("quillane: ")) line.erase(0, 10);
        if (!line.empty()) joined += (joined.empty() ? "" : "; ") + line;
        start = end + 1;
    }
    return joined;
}
