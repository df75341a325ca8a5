// SPDX-License-Identifier: MIT
// An output file that replaces its target whole or not at all: the bytes go to a temporary file in the same
// folder, which is flushed to the disk and then renamed over the target. On any failure the temporary file
// is removed and the old file stays as it was, so a full disk or a file-size limit never leaves a user's
// preset or picture cut short. [main-thread]
#pragma once

#include <cstddef>
#include <string>

class ReplacingFile {
  public:
    // Checks the place (see checkPlace) and makes the temporary file beside the target. Throws HostError
    // "OPTION PATH: cannot be written (REASON)".
    ReplacingFile(std::string option, std::string path);
    // Removes the temporary file unless commit() has put it in place.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Where a writer that opens files by name (an image encoder) puts the bytes instead of write().
    const std::string& temporaryPath() const { return temporary_; }
    void write(const void* bytes, std::size_t size);
    // Syncs the temporary file, renames it over the target and syncs the folder.
    void commit();
    // Throws the one-line error for this file with the reason given.
    [[noreturn]] void fail(const std::string& reason) const;

    // Whether the file can be written where it is named, known before any work is done: its folder exists
    // and takes files, the name is no folder, and it is not the input being read (the same file under any
    // name); throws HostError (UsageError for the input) otherwise. input may be empty (nothing is read).
    static void checkPlace(const std::string& option, const std::string& path, const std::string& input = {});

  private:
    std::string option_, path_, temporary_;
    int fd_ = -1;
    bool committed_ = false;
};
