// SPDX-License-Identifier: MIT
// [any-thread]
#include "Utf.h"

namespace quillane::text {

namespace {

// Converts text between UTF-8 and UTF-16 one code point at a time, either refusing malformed input
// or mending it. Each direction has a single loop steered by `mend`, and the public conversions
// are thin wrappers that choose the flag and own the output string. The UTF-8 check and the UTF-8
// converter share one decoder, so they agree on what is malformed. No state outlives a call.
void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000) {
        // U+1F600 leaves 0xF600 here: its upper bits, 0x3D, give D83D and its low ten, 0x200, give
        // DE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

// UTF-8 to UTF-16; false at the first malformed byte unless `mend` puts U+FFFD in its place.
bool convertUtf8(std::string_view s, std::u16string& out, bool mend) {
    // Enough for the whole result: four bytes give two units, shorter sequences one, and a mended
    // byte one.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp;
        std::size_t n = decodeUtf8(s, i, cp);
        if (n == 0) {
            if (!mend) return false;
            // Skipping a single byte resumes decoding at the very next one: E2 82 41 gives two
            // U+FFFD and then keeps the 'A'.
            cp = 0xFFFD, n = 1;
        }
        i += n;
        appendUtf16(out, cp);
    }
    return true;
}

// UTF-16 to UTF-8; false at the first lone surrogate unless `mend` puts U+FFFD in its place.
bool convertUtf16(std::u16string_view s, std::string& out, bool mend) {
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (isHighSurrogate(cp) && i + 1 < s.size() && isLowSurrogate(s[i + 1])) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra step below keeps the
            // low half from being read again as a lone surrogate.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (isHighSurrogate(cp) || isLowSurrogate(cp)) {
            if (!mend) return false;
            cp = 0xFFFD;
        }
        appendUtf8(out, cp);
    }
    return true;
}

} // namespace

// `i` must be below s.size(), since the first byte is read unchecked. After a return of 0, `cp`
// may be unset or half built.
std::size_t decodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t n;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // The lead-byte masks alone let through C0 80, which decodes to 0, below its minimum of 0x80,
    // and F5 leads, whose values start at 0x140000.
    if (cp < min || cp > 0x10FFFF || isHighSurrogate(cp) || isLowSurrogate(cp)) return 0;
    return n;
}

bool isValidUtf8(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp;
        const std::size_t n = decodeUtf8(utf8, i, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

bool isValidUtf16(std::u16string_view utf16) {
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        if (isHighSurrogate(utf16[i]) && i + 1 < utf16.size() && isLowSurrogate(utf16[i + 1]))
            ++i;
        else if (isHighSurrogate(utf16[i]) || isLowSurrogate(utf16[i]))
            return false;
    }
    return true;
}

std::optional<std::u16string> utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    if (!convertUtf8(utf8, out, false)) return std::nullopt;
    return out;
}

std::u16string utf8ToUtf16Mending(std::string_view utf8) {
    std::u16string out;
    convertUtf8(utf8, out, true);
    return out;
}

std::optional<std::string> utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    if (!convertUtf16(utf16, out, false)) return std::nullopt;
    return out;
}

std::string utf16ToUtf8Mending(std::u16string_view utf16) {
    std::string out;
    convertUtf16(utf16, out, true);
    return out;
}

// The lead byte takes the top bits and each later byte six more: U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (unsigned char b : utf8) {
        if ((b & 0xC0) != 0x80) ++units; // a lead byte starts a code point
        if ((b & 0xF8) == 0xF0) ++units; // four-byte sequences need a surrogate pair
    }
    return units;
}

} // namespace quillane::text
