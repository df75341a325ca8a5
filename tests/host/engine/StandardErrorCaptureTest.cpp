// SPDX-License-Identifier: MIT
// The host's standard-error capture: what the captured call writes comes back as text, and descriptor 2 is
// the old one again afterwards, also when the call throws. [test-thread]
#include "host/engine/StandardErrorCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

// Sends descriptor 2 to a temporary file for the test's life, so that what reaches "the user" can be read.
class StandardErrorFile {
  public:
    StandardErrorFile() : file_(std::tmpfile()), saved_(::dup(STDERR_FILENO)) {
        std::fflush(stderr);
        ::dup2(::fileno(file_), STDERR_FILENO);
    }
    ~StandardErrorFile() {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        std::fclose(file_);
    }
    std::string text() {
        std::fflush(stderr);
        std::string t;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;)
            t += static_cast<char>(c);
        return t;
    }

  private:
    std::FILE* file_;
    int saved_;
};

TEST(StandardErrorCapture, FoldsTheLoadersLinesIntoOneWithoutTheProgramName) {
    StandardErrorFile user;
    const std::string line =
        captureStandardErrorLine([] { std::fprintf(stderr, "quillane: first\n\nquillane: second\nthird"); });
    EXPECT_EQ(line, "first; second; third");
    std::fprintf(stderr, "after\n");
    EXPECT_EQ(user.text(), "after\n");
}

TEST(StandardErrorCapture, GivesDescriptorTwoBackWhenTheCallThrows) {
    StandardErrorFile user;
    EXPECT_THROW(captureStandardError([] {
                     std::fprintf(stderr, "swallowed\n");
                     throw std::runtime_error("refused");
                 }),
                 std::runtime_error);
    // The message that reports the failure reaches the user, not the capture's temporary file.
    std::fprintf(stderr, "quillane: refused\n");
    EXPECT_EQ(user.text(), "quillane: refused\n");
}

} // namespace
