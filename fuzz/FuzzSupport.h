// SPDX-License-Identifier: MIT
// What every fuzz target shares: an invariant check that libFuzzer sees as a crash, UTF-8 to UTF-16 for
// targets that build their own inputs, and temporary folders. Called on libFuzzer's one thread.
#pragma once

#include "text/Utf.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

// A broken invariant is a finding like any sanitizer report: say which and abort, so that libFuzzer saves
// the input as a crash.
#define FUZZ_CHECK(condition, ...)                                                                           \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n    ", __FILE__, __LINE__, #condition);       \
            std::fprintf(stderr, __VA_ARGS__);                                                               \
            std::fputc('\n', stderr);                                                                        \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

namespace fuzz {

// UTF-16 code units of valid UTF-8 text (the platform's strings are valid UTF-8 by construction).
inline std::u16string utf16Units(std::string_view utf8) {
    return quillane::text::utf8ToUtf16Mending(utf8);
}

// A folder of its own under TMPDIR for the life of the process (removed at exit), so that parallel fuzzing
// jobs never share files.
inline const std::filesystem::path& scratchFolder(const char* what) {
    static const std::filesystem::path folder = [what] {
        std::error_code ignored;
        std::filesystem::path base = std::filesystem::temp_directory_path(ignored);
        if (base.empty()) base = "/tmp";
        auto p = base / (std::string("quillane-fuzz-") + what + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p, ignored);
        std::atexit([] {
            std::error_code e;
            std::filesystem::remove_all(folder, e);
        });
        return p;
    }();
    return folder;
}

} // namespace fuzz
