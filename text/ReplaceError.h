// SPDX-License-Identifier: MIT
// Why a file could not be replaced, in one line that names the file ("LABEL PATH: cannot be written
// (REASON)"), thrown by ReplacingWriter. [any-thread]
#pragma once

#include <stdexcept>
#include <string>

namespace quillane::text {

class ReplaceError : public std::runtime_error {
  public:
    // CannotWrite: the place or the writing failed. IsTheInput: the target is the very file being read, which
    // a command line should not name (a usage fault, not a failure of the disk).
    enum class Kind { CannotWrite, IsTheInput };

    // heading: who writes and where ("-o out.png"); detail: what went wrong ("cannot be written (REASON)").
    ReplaceError(Kind kind, const std::string& heading, const std::string& detail)
        : std::runtime_error(heading + ": " + detail), kind_(kind), detail_(detail) {}
    Kind kind() const noexcept { return kind_; }
    // The message without its heading, for a caller that names the file in its own way.
    const std::string& detail() const noexcept { return detail_; }

  private:
    Kind kind_;
    std::string detail_;
};

} // namespace quillane::text
