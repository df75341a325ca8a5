// SPDX-License-Identifier: MIT
// The temperament tables: decoding, an old-style property-list parser that keeps only what the tables need
// (the top-level dictionary and the text of its lists' elements, the rest checked for syntax alone), number
// scanning, and the tables and tool tips. The syntax is the platform's old-style property-list text: strings
// quoted or not, data, arrays, dictionaries, comments, escapes, the braceless strings-file form and a nesting
// limit of 512. [any-thread]
#include "Temperaments.h"

#include "Interval.h"
#include "Utf16.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <utility>

namespace quillane {

namespace {

constexpr std::size_t kRatios = 12;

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

// Containers nested deeper than this are refused.
constexpr int kMaxNesting = 512;

bool isSpace(char16_t c) {
    return (c >= 9 && c <= 13) || c == ' ' || c == 0x2028 || c == 0x2029;
}
bool isLineEnd(char16_t c) {
    return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029;
}
bool isUnquoted(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '/' || c == ':' || c == '.' || c == '-';
}
int hexValue(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// UTF-8 to UTF-16 code units (the text is valid UTF-8: it was made by toUtf8).
std::u16string toUtf16(const std::string& s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        char32_t cp;
        std::size_t n;
        if (b < 0x80) {
            cp = b, n = 1;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F, n = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F, n = 3;
        } else {
            cp = b & 0x07, n = 4;
        }
        for (std::size_t k = 1; k < n && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// The white space the platform's number reading skips: ASCII white space and Unicode's space separators,
// line and paragraph separators and U+0085.
bool isNumberSpace(char16_t c) {
    return c == ' ' || (c >= 9 && c <= 13) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The magnitude's decimal exponent of a number that does not fit a double: above 0 it overflowed.
bool overflows(std::string_view run) {
    std::size_t i = 0;
    if (i < run.size() && (run[i] == '+' || run[i] == '-')) ++i;
    long long digitsBeforePoint = 0, zerosAfterPoint = 0;
    bool seenPoint = false, seenDigit = false;
    for (; i < run.size() && run[i] != 'e' && run[i] != 'E'; ++i) {
        if (run[i] == '.') {
            seenPoint = true;
        } else if (!seenPoint) {
            if (seenDigit || run[i] != '0') digitsBeforePoint += 1, seenDigit = true;
        } else if (!seenDigit) {
            if (run[i] == '0')
                ++zerosAfterPoint;
            else
                seenDigit = true;
        }
    }
    long long exponent = 0;
    if (i < run.size()) {
        ++i;
        bool negative = false;
        if (i < run.size() && (run[i] == '+' || run[i] == '-')) negative = run[i++] == '-';
        for (; i < run.size(); ++i)
            exponent = std::min(exponent * 10 + (run[i] - '0'), 1000000000LL);
        if (negative) exponent = -exponent;
    }
    const long long magnitude = digitsBeforePoint > 0 ? digitsBeforePoint - 1 : -(zerosAfterPoint + 1);
    return magnitude + exponent > 0;
}

// Text read as a number as the platform's floatValue reads it: leading white space skipped, then the longest
// run of "0-9 + - . e E" converted as the C locale reads a double (what does not convert is ignored, so "1e"
// is 1 and "1,5" is 1), 0 for no number, infinite beyond the float range.
float floatValueOf(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isNumberSpace(text[i]))
        ++i;
    std::string run;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) break;
        run.push_back(static_cast<char>(c));
    }
    std::string_view digits = run;
    // A leading plus sign is the C reading's, not the C++ one's; a second sign after it is no number.
    if (!digits.empty() && digits[0] == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) return 0.0f;
    }
    double d = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
    if (error == std::errc::invalid_argument) return 0.0f;
    if (error == std::errc::result_out_of_range) {
        const std::string_view used(digits.data(), static_cast<std::size_t>(end - digits.data()));
        if (!overflows(used)) return 0.0f;
        d = used[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    }
    if (d > FLT_MAX) return HUGE_VALF;
    if (d < -FLT_MAX) return -HUGE_VALF;
    return static_cast<float>(d);
}

// What the tables need of one top-level entry: whether its value is a list, and its elements read as numbers.
struct Entry {
    std::string name;
    bool isList = false;
    std::vector<float> elements;
};

class Parser {
  public:
    explicit Parser(std::u16string_view text) : t_(text) {}

    // The entries of the top-level dictionary, or nothing when the text is no property list or its top level
    // is not a dictionary.
    std::optional<std::vector<Entry>> parseTopLevel() {
        if (t_.empty()) return std::nullopt;
        skip();
        if (i_ >= t_.size()) return std::vector<Entry>{}; // only white space and comments
        Kind kind;
        std::u16string text;
        std::vector<Entry> entries;
        if (!parseObject(kind, &text, nullptr, &entries)) return std::nullopt;
        skip();
        if (i_ >= t_.size()) {
            if (kind != Kind::Dictionary) return std::nullopt;
            return merged(std::move(entries));
        }
        if (kind != Kind::String) return std::nullopt;
        // A string followed by more text: the whole text is "key" = "value"; entries without braces.
        i_ = 0;
        depth_ = 0;
        entries.clear();
        if (!parseDictionary(true, &entries)) return std::nullopt;
        return merged(std::move(entries));
    }

  private:
    enum class Kind { String, Data, Array, Dictionary };

    std::u16string_view t_;
    std::size_t i_ = 0;
    int depth_ = 0;

    // A later entry with the same name replaces an earlier one, in the earlier one's place.
    static std::vector<Entry> merged(std::vector<Entry> entries) {
        std::vector<Entry> out;
        std::unordered_map<std::string, std::size_t> at;
        for (Entry& e : entries) {
            auto [it, inserted] = at.emplace(e.name, out.size());
            if (inserted)
                out.push_back(std::move(e));
            else
                out[it->second] = std::move(e);
        }
        return out;
    }

    // White space and comments. An unterminated block comment runs to the end of the text.
    void skip() {
        const std::size_t n = t_.size();
        while (i_ < n) {
            const char16_t c = t_[i_];
            if (isSpace(c)) {
                ++i_;
            } else if (c == '/' && i_ + 1 < n && t_[i_ + 1] == '/') {
                i_ += 2;
                while (i_ < n && !isLineEnd(t_[i_]))
                    ++i_;
            } else if (c == '/' && i_ + 1 < n && t_[i_ + 1] == '*') {
                i_ += 2;
                while (i_ < n && !(t_[i_] == '*' && i_ + 1 < n && t_[i_ + 1] == '/'))
                    ++i_;
                i_ = i_ < n ? i_ + 2 : n;
            } else {
                break;
            }
        }
    }

    // One value. `text` receives a string's text, `elements` an array's elements read as numbers, `entries`
    // a dictionary's entries; each only when given.
    bool parseObject(Kind& kind, std::u16string* text, std::vector<float>* elements,
                     std::vector<Entry>* entries) {
        skip();
        if (i_ >= t_.size()) return false;
        const char16_t c = t_[i_];
        switch (c) {
        case '{':
            ++i_;
            kind = Kind::Dictionary;
            return parseDictionary(false, entries);
        case '(':
            ++i_;
            kind = Kind::Array;
            return parseArray(elements);
        case '<':
            ++i_;
            kind = Kind::Data;
            return parseData();
        case '"':
        case '\'':
            kind = Kind::String;
            return parseQuoted(text);
        default:
            if (!isUnquoted(c)) return false;
            kind = Kind::String;
            parseUnquoted(text);
            return true;
        }
    }

    bool parseDictionary(bool stringsFile, std::vector<Entry>* entries) {
        if (!stringsFile && ++depth_ > kMaxNesting) return false;
        for (;;) {
            skip();
            if (i_ >= t_.size()) {
                if (stringsFile) break;
                return false; // no closing brace
            }
            if (!stringsFile && t_[i_] == '}') {
                ++i_;
                break;
            }
            const char16_t c = t_[i_];
            std::u16string key;
            if (c == '"' || c == '\'') {
                if (!parseQuoted(entries ? &key : nullptr)) return false;
            } else if (isUnquoted(c)) {
                parseUnquoted(entries ? &key : nullptr);
            } else {
                return false;
            }
            skip();
            Entry entry;
            if (i_ < t_.size() && t_[i_] == ';') {
                ++i_; // "key;" stands for key = key: a string, no list
            } else if (i_ < t_.size() && t_[i_] == '=') {
                ++i_;
                Kind kind;
                if (!parseObject(kind, nullptr, entries ? &entry.elements : nullptr, nullptr)) return false;
                entry.isList = kind == Kind::Array;
                skip();
                if (i_ >= t_.size() || t_[i_] != ';') return false;
                ++i_;
            } else {
                return false;
            }
            if (entries) {
                entry.name = toUtf8(key);
                entries->push_back(std::move(entry));
            }
        }
        if (!stringsFile) --depth_;
        return true;
    }

    bool parseArray(std::vector<float>* elements) {
        if (++depth_ > kMaxNesting) return false;
        skip();
        if (i_ < t_.size() && t_[i_] == ')') {
            ++i_;
            --depth_;
            return true;
        }
        for (;;) {
            Kind kind;
            std::u16string text;
            if (!parseObject(kind, elements ? &text : nullptr, nullptr, nullptr)) return false;
            if (elements) elements->push_back(kind == Kind::String ? floatValueOf(text) : 0.0f);
            skip();
            if (i_ >= t_.size()) return false;
            if (t_[i_] == ')') {
                ++i_;
                break;
            }
            if (t_[i_] != ',') return false;
            ++i_;
            skip();
            if (i_ < t_.size() && t_[i_] == ')') { // a trailing comma
                ++i_;
                break;
            }
        }
        --depth_;
        return true;
    }

    bool parseData() {
        for (;;) {
            // Space between pairs of digits, never inside one.
            while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r' ||
                                      t_[i_] == 0x2028 || t_[i_] == 0x2029))
                ++i_;
            if (i_ >= t_.size()) return false;
            if (t_[i_] == '>') {
                ++i_;
                return true;
            }
            if (hexValue(t_[i_]) < 0 || i_ + 1 >= t_.size() || hexValue(t_[i_ + 1]) < 0) return false;
            i_ += 2;
        }
    }

    void parseUnquoted(std::u16string* text) {
        const std::size_t begin = i_;
        while (i_ < t_.size() && isUnquoted(t_[i_]))
            ++i_;
        if (text) text->assign(t_.substr(begin, i_ - begin));
    }

    bool parseQuoted(std::u16string* text) {
        const char16_t quote = t_[i_++];
        std::u16string s;
        while (i_ < t_.size()) {
            const char16_t c = t_[i_++];
            if (c == quote) {
                // Text passes through the platform's UTF-8 strings, where a lone surrogate becomes U+FFFD.
                if (text) *text = toUtf16(toUtf8(s));
                return true;
            }
            if (c != '\\') {
                s.push_back(c);
                continue;
            }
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
                    byte &= 0xFF;
                    s.push_back(byte < 0x80 ? static_cast<char16_t>(byte) : kNextStepHigh[byte - 0x80]);
                } else {
                    s.push_back(e); // \" \' \\, a backslash before a line break, and any other character
                }
                break;
            }
        }
        return false; // no closing quote
    }
};

// The table of one entry, or false when the entry is no temperament.
bool tableOf(const Entry& entry, std::array<float, kRatios>& table) {
    if (!entry.isList || entry.elements.size() < kRatios) return false;
    const std::vector<float>& x = entry.elements;
    table[0] = 1.0f;
    if (x[0] != 0.0f) {
        // Ratio form: pitches in any unit, divided by the first.
        for (std::size_t j = 1; j < kRatios; ++j)
            table[j] = x[j] / x[0];
    } else {
        // Cents form: offsets from the equal-tempered degrees, the sum formed in 32 bits.
        float degree = 0.0f;
        for (std::size_t j = 1; j < kRatios; ++j) {
            degree += static_cast<float>(Interval::kCentsPerSemitone);
            const float cents = x[j] + degree;
            table[j] = static_cast<float>(Interval::ratioOfCents(static_cast<double>(cents)));
        }
    }
    // A ratio that is 0, negative, infinite or not a number names no pitch; such a table would make every
    // later logarithm meaningless, so it is refused like a short one.
    for (std::size_t j = 1; j < kRatios; ++j)
        if (!(std::isfinite(table[j]) && table[j] > 0.0f)) return false;
    return true;
}

} // namespace

int Temperaments::caseInsensitiveOrder(const std::string& a, const std::string& b) {
    const std::u16string x = toUtf16(a), y = toUtf16(b);
    auto fold = [](char16_t c) { return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + ('a' - 'A')) : c; };
    for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
        const char16_t p = fold(x[i]), q = fold(y[i]);
        if (p != q) return p < q ? -1 : 1;
    }
    return (x.size() > y.size()) - (x.size() < y.size());
}

std::optional<std::u16string> Temperaments::decodeResource(std::string_view bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    if (n % 2 != 0) return std::nullopt;
    bool little = false;
    if (n >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE))) {
        little = b[0] == 0xFF;
        b += 2, n -= 2;
    }
    std::u16string units(n / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = little ? static_cast<char16_t>(b[2 * i] | (b[2 * i + 1] << 8))
                          : static_cast<char16_t>((b[2 * i] << 8) | b[2 * i + 1]);
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (isHighSurrogate(units[i]) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            ++i;
            continue;
        }
        if (isHighSurrogate(units[i]) || isLowSurrogate(units[i])) return std::nullopt;
    }
    return units;
}

std::optional<Temperaments> Temperaments::parse(std::u16string_view text, NameOrder order) {
    std::optional<std::vector<Entry>> entries = Parser(text).parseTopLevel();
    if (!entries) return std::nullopt;
    std::stable_sort(entries->begin(), entries->end(),
                     [order](const Entry& a, const Entry& b) { return order(a.name, b.name) < 0; });
    Temperaments result;
    for (const Entry& e : *entries) {
        Temperament t;
        if (!tableOf(e, t.ratios)) {
            ++result.refused_;
            continue;
        }
        t.name = e.name;
        result.entries_.push_back(std::move(t));
    }
    return result;
}

Temperaments Temperaments::builtIn() {
    const std::string_view ascii = kBuiltInText;
    return *parse(std::u16string(ascii.begin(), ascii.end()));
}

Temperaments Temperaments::load(const std::optional<std::string_view>& resource, NameOrder order) {
    if (resource) {
        if (std::optional<std::u16string> text = decodeResource(*resource)) {
            if (std::optional<Temperaments> parsed = parse(*text, order)) return std::move(*parsed);
        }
    }
    return builtIn();
}

const float* Temperaments::table(std::int32_t tuning) const noexcept {
    if (tuning < 1 || static_cast<std::size_t>(tuning) > entries_.size()) return nullptr;
    return entries_[static_cast<std::size_t>(tuning) - 1].ratios.data();
}

void Temperaments::centsFromEqualTemperament(const float* T, double (&c)[12]) {
    double d[kRatios];
    for (std::size_t k = 0; k < kRatios; ++k) {
        const auto equal = static_cast<float>(Interval::ratioOfSemitones(static_cast<double>(k)));
        d[k] = Interval::cents(static_cast<double>(T[k] / equal));
    }
    for (std::size_t k = 0; k < kRatios; ++k)
        c[k] = k == kToolTipZeroDegree ? 0.0 : d[k] - d[kToolTipZeroDegree];
}

std::string Temperaments::toolTip(const float* table) {
    double c[kRatios];
    centsFromEqualTemperament(table, c);
    char text[512];
    const int n = std::snprintf(
        text, sizeof text, "cents = (%.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f)",
        c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11]);
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < sizeof text) return std::string(text, static_cast<std::size_t>(n));
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(),
                  "cents = (%.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f)", c[0],
                  c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11]);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

} // namespace quillane
