// SPDX-License-Identifier: MIT
// UTF-16 text as UTF-8, for the temperament files (written in UTF-16) and whoever reads them. [any-thread]
#pragma once

#include <string>
#include <string_view>

namespace quillane {

inline bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
inline bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// UTF-16 code units to UTF-8; a lone surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view s);

} // namespace quillane
