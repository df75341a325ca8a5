// SPDX-License-Identifier: MIT
// A folder of a test's own under the system's temporary folder, removed with everything in it when the
// object goes. [test-thread]
#pragma once

#include "support/ChildProcess.h"

#include <filesystem>
#include <string>

namespace quillane::test {

class TempDir {
  public:
    // prefix: the start of the folder's name; a tag unique to this process and this folder follows.
    explicit TempDir(const std::string& prefix)
        : path_(std::filesystem::temp_directory_path() / (prefix + uniqueTag())) {
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

} // namespace quillane::test
