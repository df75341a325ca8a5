// SPDX-License-Identifier: MIT
// Matching --tuning NAME against the tuning menu's titles without the view. [any-thread]
#include "host/engine/TuningMenuTitles.h"

#include <cwctype>
#include <locale>

namespace {

// UTF-8 decoded and lower-cased one code point at a time; bytes that are not UTF-8 stand for themselves.
std::u32string folded(const std::string& s) {
    static const std::locale utf8 = [] {
        try {
            return std::locale("C.UTF-8");
        } catch (const std::exception&) {
            return std::locale::classic();
        }
    }();
    const auto& ctype = std::use_facet<std::ctype<wchar_t>>(utf8);
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80             ? 1
                              : (c & 0xE0) == 0xC0 ? 2
                              : (c & 0xF0) == 0xE0 ? 3
                              : (c & 0xF8) == 0xF0 ? 4
                                                   : 0;
        char32_t code = c;
        if (n > 1 && i + n <= s.size()) {
            code = c & (0x7F >> n);
            for (std::size_t k = 1; k < n; ++k)
                code = (code << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            i += n;
        } else {
            ++i;
        }
        out += static_cast<char32_t>(ctype.tolower(static_cast<wchar_t>(code)));
    }
    return out;
}

} // namespace

int tuningForTitle(const std::vector<std::string>& titles, const std::string& name) {
    const std::u32string wanted = folded(name);
    for (std::size_t i = 0; i < titles.size(); ++i) {
        if (i == 1) continue;
        if (folded(titles[i]) == wanted) return i == 0 ? 0 : static_cast<int>(i) - 1;
    }
    return -1;
}
