// SPDX-License-Identifier: MIT
// [any-thread]
#include "NameOrder.h"

#include "Utf.h"

#include <algorithm>
#include <string>

namespace quillane::text {

namespace {

char32_t fold(char32_t c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

int compareIgnoringCase(std::string_view a, std::string_view b) {
    // UTF-8 bytes sort as code points, which is UTF-16 order everywhere but between U+E000..U+FFFF and the
    // code points above: only text beyond ASCII is taken to code units.
    if (isAscii(a) && isAscii(b)) {
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            const char32_t p = fold(static_cast<unsigned char>(a[i])),
                           q = fold(static_cast<unsigned char>(b[i]));
            if (p != q) return p < q ? -1 : 1;
        }
        return (a.size() > b.size()) - (a.size() < b.size());
    }
    const std::u16string x = utf8ToUtf16Mending(a), y = utf8ToUtf16Mending(b);
    for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
        const char32_t p = fold(x[i]), q = fold(y[i]);
        if (p != q) return p < q ? -1 : 1;
    }
    return (x.size() > y.size()) - (x.size() < y.size());
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

} // namespace quillane::text
