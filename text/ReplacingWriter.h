// SPDX-License-Identifier: MIT
// An output file that replaces its target whole or not at all: the bytes go to a temporary file in the same
// folder, which is flushed to the disk and then renamed over the target. On any failure the temporary file
// is removed and the old file stays as it was, so a full disk or a file-size limit never leaves a user's
// preset, picture or temperament file cut short. Throws ReplaceError. [any-thread], one thread per writer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillane::text {

class ReplacingWriter {
  public:
    // What a name that is there already may be. An output the user names may be a symbolic link (the file it
    // names is replaced, the link kept) or a character device or FIFO (/dev/null, /dev/stdout, a pipe), which
    // gets the finished bytes in place, as any program writes to one; a file the program keeps for itself is
    // only ever a regular file of that very name, so that a link planted in its place is never written
    // through. Anything else (a folder, a block device, a socket) is refused.
    enum class Target { UserOutput, OwnFile };

    // Checks the place (see checkPlace) and makes the temporary file beside the target (in the temporary
    // folder for a device or FIFO). Throws ReplaceError "LABEL PATH: cannot be written (REASON)"; the label
    // says who writes (an option, "keeping the settings in"; empty: the path alone).
    ReplacingWriter(std::string label, std::string path, Target kind = Target::UserOutput);
    // Removes the temporary file unless commit() has put it in place.
    ~ReplacingWriter();
    ReplacingWriter(const ReplacingWriter&) = delete;
    ReplacingWriter& operator=(const ReplacingWriter&) = delete;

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
    // may write; never the input being read (the same file under any name), which inputNoun names in the
    // message. Throws ReplaceError (of Kind::IsTheInput for the input) otherwise. input may be empty (nothing
    // is read).
    static void checkPlace(const std::string& label, const std::string& path, const std::string& input = {},
                           std::string_view inputNoun = "the file");

  private:
    void copyToStream();

    std::string label_, named_, path_, temporary_; // named_: as the user wrote it, for messages
    int fd_ = -1;
    int stream_ = -1; // the device or FIFO the bytes go to at commit(), when the target is one
    bool committed_ = false;
};

} // namespace quillane::text
