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
    // What a name that is there already may be. An output the user names may be a symbolic link (the file it
    // names is replaced, the link kept) or a character device or FIFO (/dev/null, /dev/stdout, a pipe), which
    // gets the finished bytes in place, as any program writes to one; a file the program keeps for itself is
    // only ever a regular file of that very name, so that a link planted in its place is never written
    // through. Anything else (a folder, a block device, a socket) is refused.
    enum class Target { UserOutput, OwnFile };

    // Checks the place (see checkPlace) and makes the temporary file beside the target (in the temporary
    // folder for a device or FIFO). Throws HostError "OPTION PATH: cannot be written (REASON)".
    ReplacingFile(std::string option, std::string path, Target kind = Target::UserOutput);
    // Removes the temporary file unless commit() has put it in place.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Where a writer that opens files by name (an image encoder) puts the bytes instead of write().
    const std::string& temporaryPath() const { return temporary_; }
    void write(const void* bytes, std::size_t size);
    // Syncs the temporary file, renames it over the target and syncs the folder; for a device or FIFO, copies
    // the finished bytes to it.
    void commit();
    // Throws the one-line error for this file with the reason given.
    [[noreturn]] void fail(const std::string& reason) const;

    // Whether the file can be written where it is named, known before any work is done: a new name in a
    // folder that takes files, a regular file the user may write, or a character device or FIFO the user
    // may write; never the input being read (the same file under any name). Throws HostError (UsageError
    // for the input) otherwise. input may be empty (nothing is read).
    static void checkPlace(const std::string& option, const std::string& path, const std::string& input = {});

  private:
    void copyToStream();

    std::string option_, named_, path_, temporary_; // named_: as the user wrote it, for messages
    int fd_ = -1;
    int stream_ = -1; // the device or FIFO the bytes go to at commit(), when the target is one
    bool committed_ = false;
};
