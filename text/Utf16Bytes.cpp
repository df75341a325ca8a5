// SPDX-License-Identifier: MIT
// [any-thread]
#include "Utf16Bytes.h"

#include "Utf.h"

namespace quillane::text {

// Turns UTF-16 bytes into code units and UTF-8 text into marked UTF-16 bytes, assembling each unit
// from two bytes by shifts, so the machine's own byte order plays no part. Empty input reads as an
// empty string, not as a failure.
std::optional<std::u16string> utf16FromBytes(std::string_view bytes) {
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
    return units;
}

std::optional<std::string> utf16BytesWithMark(std::string_view utf8) {
    const std::optional<std::u16string> units = utf8ToUtf16(utf8);
    if (!units) return std::nullopt;
    std::string out("\xFF\xFE", 2);
    out.reserve(2 + 2 * units->size());
    // Low byte first, to match the FF FE mark already in `out`: U+20AC is written as AC 20.
    for (const char16_t u : *units) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

} // namespace quillane::text
