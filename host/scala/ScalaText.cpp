// SPDX-License-Identifier: MIT
// Reading Scala files: size check first, then lines. [any-thread]
#include "host/scala/ScalaText.h"

#include "host/scala/ScalaError.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace scala {

std::string readFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw ScalaError(path, 0, std::strerror(errno));
    // Checked before opening, because opening a named pipe could block until something writes to
    // it.
    if (!S_ISREG(st.st_mode)) throw ScalaError(path, 0, "not a file");
    if (static_cast<unsigned long long>(st.st_size) > kMaxFileBytes)
        throw ScalaError(
            path, 0, "too large (" + std::to_string(st.st_size) + " bytes; a Scala file is at most 1 MiB)");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScalaError(path, 0, "cannot be read");
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(st.st_size));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Cuts the buffer to what was really read, in case the file shrank after it was measured.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    // The file may have grown since it was measured: what is beyond the limit is refused as well.
    if (in.peek() != std::char_traits<char>::eof())
        throw ScalaError(path, 0, "too large (a Scala file is at most 1 MiB)");
    return bytes;
}

std::vector<Line> dataLines(std::string_view text, const std::string& fileName) {
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF") ||
        text.find('\0') != std::string_view::npos)
        throw ScalaError(fileName, 0,
                         "is UTF-16 text (or holds NUL bytes); a Scala file is read as UTF-8 or Latin-1: "
                         "save it as UTF-8");
    // Has to go before the lines are cut, or a '!' at the start of the first line would not be
    // seen as its first character.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<Line> lines;
    int number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // CR LF is one line end; a CR alone is one as well.
        at = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
        // Counted before comments are dropped, so error messages give the line number an editor
        // shows.
        ++number;
        // Only a '!' in the first column makes a comment; after a blank it is data. Blank lines
        // are kept, since an empty description line still has its place in a scale file.
        if (!line.empty() && line.front() == '!') continue;
        lines.push_back({number, std::string(line)});
    }
    return lines;
}

// Returns a view into the caller's text, which must stay alive while the word is used. "5/4 third"
// gives "5/4".
std::string_view firstWord(std::string_view line) {
    std::size_t begin = line.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    std::size_t end = line.find_first_of(" \t", begin);
    return line.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

} // namespace scala
