// SPDX-License-Identifier: MIT
// The recordings the end-to-end tests play: single notes of sampled instruments kept in the repository as
// FLAC (tests/data/recordings, described in its README). [test-thread]
#pragma once

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillane::test {

// The recordings are part of the checkout, so one that is missing is a broken tree, never a reason to skip:
// the test fails with an exception that says where the file was looked for.
inline std::string recording(const std::string& stem) {
    const std::filesystem::path path = std::filesystem::path(QUILLANE_RECORDINGS_DIR) / (stem + ".flac");
    if (!std::filesystem::is_regular_file(path))
        throw std::runtime_error(
            "no recording " + path.string() +
            " (tests/data/recordings is part of the repository: this checkout lacks it)");
    return path.string();
}

// Every recording, sorted by name, so that a failure names the same file on every machine.
inline std::vector<std::string> recordings() {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(QUILLANE_RECORDINGS_DIR, ec))
        if (entry.path().extension() == ".flac") files.push_back(entry.path().string());
    if (files.empty())
        throw std::runtime_error(
            std::string("no recordings in ") + QUILLANE_RECORDINGS_DIR +
            " (tests/data/recordings is part of the repository: this checkout lacks it)");
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace quillane::test
