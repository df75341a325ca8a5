// SPDX-License-Identifier: MIT
// Reads old-style property-list text into plain values, recursively, one value per container; errors name the
// line where the text stops being a property list. [any-thread]
#include "PropertyListReader.h"

#include "Utf.h"

#include <cstdio>
#include <utility>

namespace quillane::text {

namespace {

using Kind = PropertyListValue::Kind;

// The upper half of the NeXTSTEP encoding, which octal escapes in quoted strings are decoded in (the lower
// half is ASCII). 0xFE and 0xFF are unassigned.
constexpr char16_t kNextStepHigh[128] = {
    0x00A0, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC,
    0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D9, 0x00DA, 0x00DB,
    0x00DC, 0x00DD, 0x00DE, 0x00B5, 0x00D7, 0x00F7, 0x00A9, 0x00A1, 0x00A2, 0x00A3, 0x2044, 0x00A5, 0x0192,
    0x00A7, 0x00A4, 0x2019, 0x201C, 0x00AB, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x00AE, 0x2013, 0x2020, 0x2021,
    0x00B7, 0x00A6, 0x00B6, 0x2022, 0x201A, 0x201E, 0x201D, 0x00BB, 0x2026, 0x2030, 0x00AC, 0x00BF, 0x00B9,
    0x02CB, 0x00B4, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x00A8, 0x00B2, 0x02DA, 0x00B8, 0x00B3, 0x02DD,
    0x02DB, 0x02C7, 0x2014, 0x00B1, 0x00BC, 0x00BD, 0x00BE, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5,
    0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00C6, 0x00ED, 0x00AA, 0x00EE, 0x00EF, 0x00F0, 0x00F1,
    0x0141, 0x00D8, 0x0152, 0x00BA, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00E6, 0x00F9, 0x00FA, 0x00FB,
    0x0131, 0x00FC, 0x00FD, 0x0142, 0x00F8, 0x0153, 0x00DF, 0x00FE, 0x00FF, 0xFFFD, 0xFFFD,
};

// Units 9 to 13 take in vertical tab and form feed, which separate tokens here but are not line
// ends in isLineEnd.
bool isSpace(char16_t c) {
    return (c >= 9 && c <= 13) || c == ' ' || c == 0x2028 || c == 0x2029;
}
bool isLineEnd(char16_t c) {
    return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029;
}
// A slash counts as part of an unquoted string, so "a//b" is one string: comments are recognised
// only where skip() runs, between tokens.
bool isUnquoted(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '/' || c == ':' || c == '.' || c == '-';
}
// The digit's value, or -1 for anything else; callers test the sign, so the same call both
// classifies and converts.
int hexValue(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A recursive-descent parser with a single cursor. Each parse method starts at i_, leaves it just
// past what it consumed and returns false after fail() has filled in the error. Callers pass that
// false straight up, so the first error is the one reported and the half-filled value is given up.
class Parser {
  public:
    Parser(std::u16string_view text, PropertyListError* error) : t_(text), error_(error) {}

    bool parseTopLevel(PropertyListValue& top) {
        // Only text of no length at all is refused; a single space already counts as an empty
        // dictionary below.
        if (t_.empty()) return fail(0, "empty text is no property list");
        skip();
        if (i_ >= t_.size()) { // only white space and comments
            top.kind = Kind::Dictionary;
            return true;
        }
        if (!parseObject(top)) return false;
        // Trailing space and comments do not count as more text, so "name // note" stays a plain
        // string.
        skip();
        if (i_ >= t_.size()) return true;
        if (top.kind != Kind::String)
            return fail(i_, "unexpected " + shown(t_[i_]) + " after the top-level object");
        // A string followed by more text: the whole text is "key" = "value"; entries without braces.
        i_ = 0;
        depth_ = 0;
        // The first pass left the leading string in top; it is cleared because parsing restarts at
        // 0, where that string is read again as the first key.
        top = PropertyListValue();
        return parseDictionary(true, top);
    }

  private:
    std::u16string_view t_;
    // The next unread code unit; it only moves forward, but for the restart in parseTopLevel.
    std::size_t i_ = 0;
    // Containers open at the moment, raised by enter() and lowered where a container closes. Error
    // paths leave it raised, as parsing ends there.
    int depth_ = 0;
    // Not null: read() puts a local in its place when the caller passes none.
    PropertyListError* error_;

    // Always returns false so that a caller can report and leave in one statement. The line is
    // counted from the start of the text only now, which spares the parser from tracking it.
    bool fail(std::size_t pos, const std::string& what) {
        *error_ = {PropertyListReader::lineAt(t_, pos), what};
        return false;
    }

    // Control characters appear as a code, such as U+0007, since printing them raw could break up
    // the message.
    static std::string shown(char16_t c) {
        if (c < 0x20 || c == 0x7F) {
            char code[32];
            std::snprintf(code, sizeof code, "character U+%04X", static_cast<unsigned>(c));
            return code;
        }
        return "character '" + utf16ToUtf8Mending(std::u16string_view(&c, 1)) + "'";
    }

    // White space and comments. An unterminated block comment runs to the end of the text.
    void skip() {
        const std::size_t n = t_.size();
        while (i_ < n) {
            const char16_t c = t_[i_];
            if (isSpace(c)) {
                ++i_;
            } else if (c == '/' && i_ + 1 < n && t_[i_ + 1] == '/') {
                // Stops at the line end without consuming it; the next round takes it as white
                // space.
                i_ += 2;
                while (i_ < n && !isLineEnd(t_[i_]))
                    ++i_;
            } else if (c == '/' && i_ + 1 < n && t_[i_ + 1] == '*') {
                i_ += 2;
                while (i_ < n && !(t_[i_] == '*' && i_ + 1 < n && t_[i_ + 1] == '/'))
                    ++i_;
                i_ = i_ < n ? i_ + 2 : n;
            } else {
                // A slash that opens no comment is left for the caller, where it can begin an
                // unquoted string.
                break;
            }
        }
    }

    bool parseObject(PropertyListValue& value) {
        skip();
        if (i_ >= t_.size()) return fail(i_, "unexpected end of text where a value was expected");
        const char16_t c = t_[i_];
        // Recorded after skip(), so the position is that of the value's own first character, not
        // of the space or comment before it.
        value.at = i_;
        switch (c) {
        case '{':
            ++i_;
            return parseDictionary(false, value);
        case '(':
            ++i_;
            return parseArray(value);
        case '<':
            ++i_;
            return parseData(value);
        case '"':
        case '\'':
            return parseQuoted(value);
        default:
            if (isUnquoted(c)) return parseUnquoted(value);
            return fail(i_, "unexpected " + shown(c) + " where a value was expected");
        }
    }

    // The limit bounds the recursion and so the stack it takes: with 512 containers open, the next
    // one is refused. Strings and data do not count.
    bool enter(std::size_t pos) {
        if (++depth_ <= PropertyListReader::kMaxNesting) return true;
        return fail(pos, "arrays and dictionaries nested more than " +
                             std::to_string(PropertyListReader::kMaxNesting) + " deep");
    }

    // With stringsFile set, the dictionary has no braces: the end of the text closes it, a '}' is
    // an unexpected character, and it takes no level of the nesting limit.
    bool parseDictionary(bool stringsFile, PropertyListValue& dict) {
        // The position of the brace just consumed, so a missing '}' is reported on the line where
        // the dictionary opened rather than at the end of the text.
        const std::size_t open = i_ ? i_ - 1 : 0;
        if (!stringsFile && !enter(open)) return false;
        dict.kind = Kind::Dictionary;
        for (;;) {
            skip();
            if (i_ >= t_.size()) {
                if (stringsFile) break;
                return fail(open, "dictionary without its closing '}'");
            }
            if (!stringsFile && t_[i_] == '}') {
                ++i_;
                break;
            }
            const char16_t c = t_[i_];
            // Keys can only be strings. Checking here also guarantees parseUnquoted at least one
            // character to take.
            if (c != '"' && c != '\'' && !isUnquoted(c))
                return fail(i_, "unexpected " + shown(c) + " where a dictionary key was expected");
            PropertyListValue key;
            if (!(c == '"' || c == '\'' ? parseQuoted(key) : parseUnquoted(key))) return false;
            skip();
            PropertyListValue value;
            if (i_ < t_.size() && t_[i_] == ';') {
                ++i_;
                // A copy, not a move, because key.text is still needed for the list of keys below.
                value = key; // "key;" stands for key = key
            } else if (i_ < t_.size() && t_[i_] == '=') {
                ++i_;
                if (!parseObject(value)) return false;
                skip();
                // The last entry needs its semicolon too, even directly before '}'.
                if (i_ >= t_.size() || t_[i_] != ';') return fail(i_, "missing ';' after a dictionary entry");
                ++i_;
            } else {
                return fail(i_, "missing '=' after a dictionary key");
            }
            // Key and value are added together, once the entry is complete, which keeps keys[i]
            // matched with elements[i].
            dict.keys.push_back(std::move(key.text));
            dict.elements.push_back(std::move(value));
        }
        if (!stringsFile) --depth_;
        return true;
    }

    bool parseArray(PropertyListValue& array) {
        const std::size_t open = i_ - 1;
        if (!enter(open)) return false;
        array.kind = Kind::Array;
        // The empty array is settled before the loop, since the loop adds an element before it
        // parses one.
        skip();
        if (i_ < t_.size() && t_[i_] == ')') {
            ++i_;
            --depth_;
            return true;
        }
        for (;;) {
            array.elements.emplace_back();
            // The element is filled in place. The reference holds during the recursion because
            // nested values grow their own vectors, not this one.
            if (!parseObject(array.elements.back())) return false;
            skip();
            if (i_ >= t_.size()) return fail(open, "array without its closing ')'");
            if (t_[i_] == ')') {
                ++i_;
                break;
            }
            if (t_[i_] != ',') return fail(i_, "missing ',' between array elements");
            ++i_;
            skip();
            // "(a, b,)" has two elements, whereas "(,)" fails, because a value must come before
            // the first comma.
            if (i_ < t_.size() && t_[i_] == ')') { // a trailing comma
                ++i_;
                break;
            }
        }
        --depth_;
        return true;
    }

    bool parseData(PropertyListValue& data) {
        const std::size_t open = i_ - 1;
        data.kind = Kind::Data;
        for (;;) {
            // Space between pairs of digits, never inside one.
            while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r' ||
                                      t_[i_] == 0x2028 || t_[i_] == 0x2029))
                ++i_;
            if (i_ >= t_.size()) return fail(open, "data without its closing '>'");
            if (t_[i_] == '>') {
                ++i_;
                return true;
            }
            const int hi = hexValue(t_[i_]);
            if (hi < 0) return fail(i_, "unexpected " + shown(t_[i_]) + " in data");
            if (i_ + 1 >= t_.size()) return fail(open, "data without its closing '>'");
            const int lo = hexValue(t_[i_ + 1]);
            // In "<abc>" the pair "ab" gives one byte, then "c" meets '>' and is reported as an
            // odd digit; any other character is reported at its own position.
            if (lo < 0) {
                if (t_[i_ + 1] == '>' || isSpace(t_[i_ + 1]))
                    return fail(i_, "odd number of hex digits in data");
                return fail(i_ + 1, "unexpected " + shown(t_[i_ + 1]) + " in data");
            }
            // The first digit is the high half: "0f" gives 0 * 16 + 15 = 15.
            data.text.push_back(static_cast<char>(hi * 16 + lo));
            i_ += 2;
        }
    }

    // Numbers are not told apart: 12.5 stays the text "12.5", with the default kind String.
    bool parseUnquoted(PropertyListValue& string) {
        const std::size_t begin = i_;
        while (i_ < t_.size() && isUnquoted(t_[i_]))
            ++i_;
        string.text = utf16ToUtf8Mending(t_.substr(begin, i_ - begin));
        return true;
    }

    bool parseQuoted(PropertyListValue& string) {
        const std::size_t open = i_;
        const char16_t quote = t_[i_++];
        // Collected as UTF-16 and converted once at the end, so that two \U escapes forming a
        // surrogate pair are joined before they become UTF-8.
        std::u16string s;
        while (i_ < t_.size()) {
            const char16_t c = t_[i_++];
            // Only the quote that opened the string closes it; the other kind is ordinary text
            // inside.
            if (c == quote) {
                string.text = utf16ToUtf8Mending(s);
                return true;
            }
            if (c != '\\') {
                s.push_back(c);
                continue;
            }
            // A backslash as the very last character leaves the string unclosed and ends in the
            // error below.
            if (i_ >= t_.size()) break;
            const char16_t e = t_[i_++];
            switch (e) {
            case 'a':
                s.push_back(7);
                break;
            case 'b':
                s.push_back(8);
                break;
            case 'f':
                s.push_back(12);
                break;
            case 'n':
                s.push_back('\n');
                break;
            case 'r':
                s.push_back('\r');
                break;
            case 't':
                s.push_back('\t');
                break;
            case 'v':
                s.push_back(11);
                break;
            case 'U': {
                // Up to four hex digits: one UTF-16 code unit (a pair of escapes makes a surrogate pair).
                unsigned unit = 0;
                // Stops early at the first character that is no hex digit, which then stays in the
                // string: "\U41g" gives 0x41 followed by "g".
                for (int k = 0; k < 4 && i_ < t_.size() && hexValue(t_[i_]) >= 0; ++k)
                    unit = unit * 16 + static_cast<unsigned>(hexValue(t_[i_++]));
                s.push_back(static_cast<char16_t>(unit));
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    // One to three octal digits: a byte of the NeXTSTEP encoding (only its low eight bits).
                    unsigned byte = e - '0';
                    for (int k = 0; k < 2 && i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '7'; ++k)
                        byte = byte * 8 + (t_[i_++] - '0');
                    // Three digits can exceed a byte: \777 is 511, or 0x1FF, and becomes 0xFF. The
                    // mask also keeps the table index within 0 to 127.
                    byte &= 0xFF;
                    s.push_back(byte < 0x80 ? static_cast<char16_t>(byte) : kNextStepHigh[byte - 0x80]);
                } else {
                    s.push_back(e); // \" \' \\, a backslash before a line break, and any other character
                }
                break;
            }
        }
        return fail(open, "quoted string without its closing quote");
    }
};

} // namespace

// Counts the line ends before the position, so a line break itself belongs to the line it ends. A
// position past the end gives the last line.
int PropertyListReader::lineAt(std::u16string_view text, std::size_t at) {
    int line = 1;
    for (std::size_t k = 0; k < at && k < text.size(); ++k) {
        if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') continue; // CR LF is one break
        if (isLineEnd(text[k])) ++line;
    }
    return line;
}

// On success *error is left untouched, so the returned optional is what tells success from
// failure.
std::optional<PropertyListValue> PropertyListReader::read(std::u16string_view text,
                                                          PropertyListError* error) {
    PropertyListError local;
    PropertyListValue top;
    if (!Parser(text, error ? error : &local).parseTopLevel(top)) return std::nullopt;
    return top;
}

} // namespace quillane::text
