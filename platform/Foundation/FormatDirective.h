// SPDX-License-Identifier: MIT
// FormatDirective: one conversion directive of a printf-style format, as the format engine reads it: flags,
// width, precision, length modifier and conversion. [any-thread]; QuillaneFoundation's own, shown nobody
// else.
#pragma once

#include <cstdarg>
#include <string>

namespace qlf {

struct FormatDirective {
    enum class Length { none, hh, h, l, ll, L, z, j, t };

    std::string flags;  // any of "-+ #0'", as written
    int width = -1;     // -1 when none is given
    int precision = -1; // -1 when none is given (or a negative one is passed through '*')
    Length length = Length::none;
    char conversion = 0; // 0 when the format ends inside the directive

    // Reads the directive after a '%' at `p`, leaving `p` past its conversion (or at the format's end). A
    // '*' width or precision is taken from `args`, as the caller's printf would: a negative width is a '-'
    // flag and its magnitude.
    static FormatDirective parse(const char*& p, va_list& args);

    // The directive rebuilt for snprintf without its length and conversion: "%<flags><width>.<precision>".
    std::string printfPrefix() const;
    bool leftAligned() const { return flags.find('-') != std::string::npos; }
};

} // namespace qlf
