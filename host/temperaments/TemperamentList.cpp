// SPDX-License-Identifier: MIT
// Reading and writing the view's temperament text. The reader takes the subset of property-list text the
// view's file uses (a dictionary of arrays of unquoted numbers, quoted or unquoted names) and says where
// anything else stands. [any-thread]
#include "host/temperaments/TemperamentList.h"

#include "core/Utf16.h"
#include "host/temperaments/ScalaError.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Larger temperament files are refused: 31 entries take a few kilobytes.
constexpr std::size_t kMaxFileBytes = 1024 * 1024;

bool isUnquoted(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '+' || c == '/' || c == ':' || c == '.' || c == '-' ||
           static_cast<unsigned char>(c) >= 0x80;
}

class Parser {
  public:
    Parser(std::string_view text, const std::string& file) : t_(text), file_(file) {}

    TemperamentList parse() {
        TemperamentList list;
        skip();
        expect('{', "the text does not start with '{'");
        for (;;) {
            skip();
            if (at_ >= t_.size()) fail("the dictionary has no closing '}'");
            if (t_[at_] == '}') {
                ++at_;
                break;
            }
            TemperamentEntry entry;
            entry.name = string();
            skip();
            expect('=', "missing '=' after \"" + entry.name + "\"");
            skip();
            expect('(', "the value of \"" + entry.name + "\" is not a list of numbers");
            for (;;) {
                skip();
                if (at_ < t_.size() && t_[at_] == ')') {
                    ++at_;
                    break;
                }
                const std::string value = string();
                double number = 0;
                auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
                if (ec != std::errc() || end != value.data() + value.size())
                    fail("\"" + value + "\" in \"" + entry.name + "\" is not a number");
                entry.values.push_back(value);
                skip();
                if (at_ < t_.size() && t_[at_] == ',')
                    ++at_;
                else if (at_ >= t_.size() || t_[at_] != ')')
                    fail("missing ',' in the list of \"" + entry.name + "\"");
            }
            if (entry.values.size() < 12)
                fail("\"" + entry.name + "\" has " + std::to_string(entry.values.size()) +
                     " numbers; a temperament has 12, one for each degree");
            skip();
            expect(';', "missing ';' after the list of \"" + entry.name + "\"");
            if (list.find(entry.name)) fail("a second temperament named \"" + entry.name + "\"");
            list.add(std::move(entry));
        }
        skip();
        if (at_ < t_.size()) fail("text after the dictionary's closing '}'");
        return list;
    }

  private:
    [[noreturn]] void fail(const std::string& what) const {
        int line = 1;
        for (std::size_t i = 0; i < at_ && i < t_.size(); ++i)
            line += t_[i] == '\n';
        throw ScalaError(file_, line, what);
    }

    void expect(char c, const std::string& what) {
        if (at_ >= t_.size() || t_[at_] != c) fail(what);
        ++at_;
    }

    // Blanks and comments.
    void skip() {
        while (at_ < t_.size()) {
            const char c = t_[at_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++at_;
            } else if (t_.substr(at_, 2) == "//") {
                const std::size_t end = t_.find('\n', at_);
                at_ = end == std::string_view::npos ? t_.size() : end;
            } else if (t_.substr(at_, 2) == "/*") {
                const std::size_t end = t_.find("*/", at_ + 2);
                if (end == std::string_view::npos) fail("a comment without its closing */");
                at_ = end + 2;
            } else {
                return;
            }
        }
    }

    std::string string() {
        if (at_ >= t_.size()) fail("the text ends where a name or number should be");
        if (t_[at_] != '"') {
            const std::size_t begin = at_;
            while (at_ < t_.size() && isUnquoted(t_[at_]))
                ++at_;
            if (at_ == begin) fail(std::string("unexpected '") + t_[at_] + "'");
            return std::string(t_.substr(begin, at_ - begin));
        }
        const std::size_t open = at_++;
        std::string s;
        while (at_ < t_.size()) {
            const char c = t_[at_++];
            if (c == '"') return s;
            if (c == '\\' && at_ < t_.size()) {
                const char e = t_[at_++];
                s.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
            } else {
                s.push_back(c);
            }
        }
        at_ = open;
        fail("a quoted name without its closing quote");
    }

    std::string_view t_;
    const std::string& file_;
    std::size_t at_ = 0;
};

std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto lo = static_cast<unsigned char>(bytes[i + (bigEndian ? 1 : 0)]);
        const auto hi = static_cast<unsigned char>(bytes[i + (bigEndian ? 0 : 1)]);
        units.push_back(static_cast<char16_t>(hi << 8 | lo));
    }
    return quillane::toUtf8(units);
}

// Little-endian with its mark, as the build writes the shipped file.
std::string utf8ToUtf16(std::string_view s) {
    std::string out("\xFF\xFE", 2);
    auto put = [&](char32_t u) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>((u >> 8) & 0xFF));
    };
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        char32_t cp = c;
        std::size_t n = 0;
        if (c >= 0xF0) {
            cp = c & 0x07;
            n = 3;
        } else if (c >= 0xE0) {
            cp = c & 0x0F;
            n = 2;
        } else if (c >= 0xC0) {
            cp = c & 0x1F;
            n = 1;
        }
        for (std::size_t k = 1; k <= n && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += n + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool sameTemperamentName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

TemperamentList TemperamentList::read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScalaError(path, 0, "cannot be read");
    std::string bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > kMaxFileBytes)
            throw ScalaError(path, 0, "too large for a temperament file (over 1 MiB)");
    }
    if (bytes.starts_with("\xFF\xFE"))
        return parse(utf16ToUtf8(std::string_view(bytes).substr(2), false), path);
    if (bytes.starts_with("\xFE\xFF"))
        return parse(utf16ToUtf8(std::string_view(bytes).substr(2), true), path);
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    return parse(bytes, path);
}

TemperamentList TemperamentList::parse(std::string_view utf8, const std::string& fileName) {
    return Parser(utf8, fileName).parse();
}

const TemperamentEntry* TemperamentList::find(std::string_view name) const {
    for (const TemperamentEntry& e : entries_)
        if (sameTemperamentName(e.name, name)) return &e;
    return nullptr;
}

bool TemperamentList::remove(std::string_view name) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (sameTemperamentName(it->name, name)) {
            entries_.erase(it);
            return true;
        }
    return false;
}

void TemperamentList::replaceOrAdd(TemperamentEntry entry) {
    for (TemperamentEntry& e : entries_)
        if (sameTemperamentName(e.name, entry.name)) {
            e = std::move(entry);
            return;
        }
    entries_.push_back(std::move(entry));
}

std::string TemperamentList::text(const std::string& comment) const {
    std::string out = "// " + comment + "\n{\n";
    for (const TemperamentEntry& e : entries_) {
        out += "    " + quoted(e.name) + " = (";
        for (std::size_t i = 0; i < e.values.size(); ++i)
            out += (i ? ", " : "") + e.values[i];
        out += ");\n";
    }
    return out + "}\n";
}

void TemperamentList::write(const std::string& path, const std::string& comment) const {
    const std::string bytes = utf8ToUtf16(text(comment));
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) throw ScalaError(path, 0, std::string("cannot be written: ") + std::strerror(errno));
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // Readable by the user alone is mkstemp's choice; the file holds nothing private.
    ok = ok && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    const int error = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        const int why = ok ? errno : error;
        ::unlink(temp.c_str());
        throw ScalaError(path, 0, std::string("cannot be written: ") + std::strerror(why));
    }
    // The rename itself reaches the disk with the folder.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}
