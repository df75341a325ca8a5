// SPDX-License-Identifier: MIT
// Builds throw-away bundle folders for tests: a fresh directory per bundle (bundles are registered for the
// whole process, so no two tests share one), with Info.plist text, files and a library link. [test-thread]
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

class BundleMaker {
  public:
    // <fresh temporary folder>/<name>
    explicit BundleMaker(const std::string& name) {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillane-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        path_ = root_ / name;
        std::filesystem::create_directories(path_);
    }
    ~BundleMaker() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    BundleMaker(const BundleMaker&) = delete;
    BundleMaker& operator=(const BundleMaker&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes a file below the bundle folder, making its folders.
    BundleMaker& file(const std::string& relative, const std::string& contents = "") {
        auto full = path_ / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << contents;
        return *this;
    }
    BundleMaker& folder(const std::string& relative) {
        std::filesystem::create_directories(path_ / relative);
        return *this;
    }
    // Contents/Info.plist holding a dictionary with the given XML body.
    BundleMaker& info(const std::string& dictBody) {
        return file("Contents/Info.plist",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
                    "<dict>\n" +
                        dictBody + "</dict>\n</plist>\n");
    }
    // Contents/x86_64-linux/<name> as a link to a built library.
    BundleMaker& library(const std::string& name, const std::string& target) {
        std::filesystem::create_directories(path_ / "Contents/x86_64-linux");
        std::filesystem::create_symlink(target, path_ / "Contents/x86_64-linux" / name);
        return *this;
    }

  private:
    std::filesystem::path root_;
    std::filesystem::path path_;
};

inline std::string plistKey(const std::string& key, const std::string& value) {
    return "\t<key>" + key + "</key>\n\t<string>" + value + "</string>\n";
}
