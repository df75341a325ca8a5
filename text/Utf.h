// SPDX-License-Identifier: MIT
// UTF-8 and UTF-16 in memory: strict conversions that refuse malformed text, and the mending ones that put
// U+FFFD where the platform's strings do. [any-thread]; every call allocates only its result.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillane::text {

constexpr bool isHighSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool isLowSurrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The UTF-8 sequence at utf8[at]: its length, with its code point in `codePoint`; 0 when it is malformed
// (overlong, a surrogate, above U+10FFFF, cut short).
std::size_t decodeUtf8(std::string_view utf8, std::size_t at, char32_t& codePoint);

// Whether the bytes are UTF-8: overlong forms, surrogates and values above U+10FFFF are malformed.
bool isValidUtf8(std::string_view utf8);
// Whether every surrogate stands in a pair.
bool isValidUtf16(std::u16string_view utf16);

// UTF-8 to UTF-16; nothing when the bytes are no UTF-8.
std::optional<std::u16string> utf8ToUtf16(std::string_view utf8);
// UTF-8 to UTF-16 with each malformed byte read as U+FFFD, as the platform's strings take bytes they are
// handed.
std::u16string utf8ToUtf16Mending(std::string_view utf8);

// UTF-16 to UTF-8; nothing when a surrogate stands alone.
std::optional<std::string> utf16ToUtf8(std::u16string_view utf16);
// UTF-16 to UTF-8 with a lone surrogate written as U+FFFD, as the platform's strings keep text.
std::string utf16ToUtf8Mending(std::u16string_view utf16);

// Appends one code point (below U+110000, no surrogate) as UTF-8.
void appendUtf8(std::string& out, char32_t codePoint);
// The UTF-16 length of UTF-8 text: a code point above U+FFFF takes two units.
std::size_t utf16Length(std::string_view utf8);

} // namespace quillane::text
