// SPDX-License-Identifier: MIT
// Reading and writing the view's temperament text. The reader takes the subset of property-list text the
// view's file uses (a dictionary of arrays of unquoted numbers, quoted or unquoted names) and says where
// anything else stands. [any-thread]
#include "host/temperaments/TemperamentList.h"

#include "host/temperaments/ScalaError.h"
#include "text/NameOrder.h"
#include "text/ReplaceError.h"
#include "text/ReplacingWriter.h"
#include "text/Utf.h"
#include "text/Utf16Bytes.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

// Larger temperament files are refused: 31 entries take a few kilobytes.
constexpr std::size_t kMaxFileBytes = 1024 * 1024;

// Bytes from 0x80 up count, so a UTF-8 name passes whole without quotes. A slash counts too:
// inside a word, "a//b" is one name and starts no comment.
bool isUnquoted(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '+' || c == '/' || c == ':' || c == '.' || c == '-' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// One cursor, at_, runs forward through the text. Each helper leaves it just after what it took,
// and fail() derives the line number from it, so at_ has to stand at the offending place when
// fail() is called.
class Parser {
  public:
    // Both the text and the file name are only referred to, so they must outlive the parser.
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
            // The closing parenthesis is looked for before each value, so an empty list gets past
            // this loop, to be refused by the count below, and a comma after the last value is
            // accepted.
            for (;;) {
                skip();
                if (at_ < t_.size() && t_[at_] == ')') {
                    ++at_;
                    break;
                }
                const std::string value = string();
                double number = 0;
                auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
                // The whole word has to be consumed: "1.5x" stops at the x and is refused, and so
                // is "+3", since from_chars takes no plus sign.
                if (ec != std::errc() || end != value.data() + value.size())
                    fail("\"" + value + "\" in \"" + entry.name + "\" is not a number");
                // The text is kept, not the number, so that text() writes the same digits back.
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
            // find() ignores case, so "Mean" and "mean" collide. The check comes after the
            // semicolon, and the line reported is the one where the entry ends.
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

    // Skips no blanks itself: callers run skip() first wherever blanks or comments may stand.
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
                // Stops at the newline, which the blank branch takes next; a comment on the last
                // line may end with the text.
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

    // Reads a name or a number alike, quoted or not; the caller decides which it must be.
    std::string string() {
        if (at_ >= t_.size()) fail("the text ends where a name or number should be");
        if (t_[at_] != '"') {
            const std::size_t begin = at_;
            while (at_ < t_.size() && isUnquoted(t_[at_]))
                ++at_;
            // Nothing was taken, as at a stray ';'. at_ is still inside the text here, since the
            // end was ruled out above.
            if (at_ == begin) fail(std::string("unexpected '") + t_[at_] + "'");
            return std::string(t_.substr(begin, at_ - begin));
        }
        // Remembered so that a missing closing quote is reported where the name opens, not at the
        // end of the text.
        const std::size_t open = at_++;
        std::string s;
        while (at_ < t_.size()) {
            const char c = t_[at_++];
            if (c == '"') return s;
            // An escaped n or t becomes a newline or tab, and another escaped character stands for
            // itself, which undoes what quoted() writes.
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

// Escapes just the two characters string() treats specially; a newline in a name is written raw
// and read back raw.
std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

} // namespace

// The one rule for equal names: find(), remove() and replaceOrAdd() all go through it.
bool sameTemperamentName(std::string_view a, std::string_view b) {
    return quillane::text::sameIgnoringCase(a, b);
}

TemperamentList TemperamentList::read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScalaError(path, 0, "cannot be read");
    std::string bytes;
    char buffer[65536];
    // The last, short block makes read() fail yet still has a count, so the count keeps the loop
    // going for it. Checking the size after each block bounds the memory a huge file can take.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > kMaxFileBytes)
            throw ScalaError(path, 0, "too large for a temperament file (over 1 MiB)");
    }
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        // A lone surrogate is mended to U+FFFD, as the platform's strings keep it; a cut-off unit is no text.
        const std::optional<std::u16string> units = quillane::text::utf16FromBytes(bytes);
        if (!units) throw ScalaError(path, 0, "is not UTF-16 text (an odd number of bytes)");
        return parse(quillane::text::utf16ToUtf8Mending(*units), path);
    }
    // The mark is dropped because the parser would meet it where it expects the opening brace.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    // Bytes that are no UTF-8 would be guessed at on writing: the file is refused whole instead.
    if (!quillane::text::isValidUtf8(bytes))
        throw ScalaError(path, 0, "is neither UTF-16 with its mark nor UTF-8");
    return parse(bytes, path);
}

TemperamentList TemperamentList::parse(std::string_view utf8, const std::string& fileName) {
    return Parser(utf8, fileName).parse();
}

// The pointer leads into the list's own entries, so use it before the list is changed.
const TemperamentEntry* TemperamentList::find(std::string_view name) const {
    for (const TemperamentEntry& e : entries_)
        if (sameTemperamentName(e.name, name)) return &e;
    return nullptr;
}

bool TemperamentList::remove(std::string_view name) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (sameTemperamentName(it->name, name)) {
            entries_.erase(it);
            // Returns at once, because the erase invalidates the iterator.
            return true;
        }
    return false;
}

// A replaced entry keeps its place in the list but takes the new entry's spelling of the name.
void TemperamentList::replaceOrAdd(TemperamentEntry entry) {
    for (TemperamentEntry& e : entries_)
        if (sameTemperamentName(e.name, entry.name)) {
            e = std::move(entry);
            return;
        }
    entries_.push_back(std::move(entry));
}

// Writes what parse() reads back, with every name quoted. The comment has to be a single line: a
// newline in it would put the rest outside the comment.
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
    // Encoded before the writer is made, so a name that cannot be encoded fails before the file is
    // touched.
    const std::optional<std::string> bytes = quillane::text::utf16BytesWithMark(text(comment));
    if (!bytes) throw ScalaError(path, 0, "cannot be written: a name is not UTF-8");
    // The file is the program's own: a link in its place is refused, never written through, and a file
    // there keeps its permissions.
    try {
        quillane::text::ReplacingWriter out("", path, quillane::text::ReplacingWriter::Target::OwnFile);
        out.write(bytes->data(), bytes->size());
        out.commit();
    } catch (const quillane::text::ReplaceError& e) {
        // Passed on as ScalaError, so callers handle one kind of failure for reading and writing.
        throw ScalaError(path, 0, e.detail());
    }
}
