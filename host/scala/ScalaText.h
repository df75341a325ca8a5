// SPDX-License-Identifier: MIT
// What the Scala scale and keyboard-mapping readers share: the file read whole under a size limit and cut
// into the lines that carry data (comment lines, which start with '!', left out). [any-thread]
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace scala {

// Larger files are refused before they are read: no scale or mapping comes near this.
inline constexpr std::size_t kMaxFileBytes = 1024 * 1024;

struct Line {
    int number;       // from 1
    std::string text; // without its line break
};

// The whole file; ScalaError naming the file when it is missing, unreadable, not a plain file or too large.
std::string readFile(const std::string& path);

// The lines that are not comments, in order, each with its number in the file. A UTF-8 byte-order mark is
// dropped; lines end with LF, CR LF or a lone CR (as older editors on other systems save them). ScalaError
// naming the file for UTF-16 text (a byte-order mark, or the NUL bytes its ASCII characters carry), which
// would otherwise read as one garbled line.
std::vector<Line> dataLines(std::string_view text, const std::string& fileName);

// The first word of a line (leading blanks skipped), empty for a blank line.
std::string_view firstWord(std::string_view line);

} // namespace scala
