// SPDX-License-Identifier: MIT
// Runs a piece of host code with standard error going to a buffer and answers what was written there. The
// component loader explains a refused bundle on standard error; the host folds that into its own one-line
// messages instead of printing two lines. [main-thread], while no other thread writes to stderr.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

inline std::string captureStandardError(const std::function<void()>& fn) {
    std::fflush(stderr);
    std::FILE* sink = std::tmpfile();
    const int saved = sink ? ::dup(STDERR_FILENO) : -1;
    if (saved >= 0) ::dup2(::fileno(sink), STDERR_FILENO);
    fn();
    std::fflush(stderr);
    std::string text;
    if (saved >= 0) {
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        std::rewind(sink);
        for (int c; (c = std::fgetc(sink)) != EOF;)
            text += static_cast<char>(c);
    }
    if (sink) std::fclose(sink);
    return text;
}
