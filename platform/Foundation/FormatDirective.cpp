// SPDX-License-Identifier: MIT
// FormatDirective: the directive parser of the format engine. [any-thread]
#include "Foundation/FormatDirective.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace qlf {

namespace {

// A width or precision written in the format stops growing here, so that no digits overflow an int.
constexpr int kLongestField = 1 << 20;

// Leaves `p` on the first character that is not a digit. Once the value reaches 1048576 it stays
// there, but the remaining digits are still consumed, so none of them is taken for the conversion.
int writtenNumber(const char*& p, int start) {
    int n = start;
    while (*p >= '0' && *p <= '9')
        n = std::min(n * 10 + (*p++ - '0'), kLongestField);
    return n;
}

FormatDirective::Length parseLength(const char*& p) {
    using Length = FormatDirective::Length;
    // The doubled letters are tested first: "lld" would otherwise stop at Length::l and leave the
    // second 'l' to be read as the conversion.
    if (p[0] == 'h' && p[1] == 'h') return p += 2, Length::hh;
    if (p[0] == 'l' && p[1] == 'l') return p += 2, Length::ll;
    switch (*p) {
    case 'h':
        return ++p, Length::h;
    case 'l':
        return ++p, Length::l;
    case 'q':
        return ++p, Length::ll;
    case 'L':
        return ++p, Length::L;
    case 'z':
        return ++p, Length::z;
    case 'j':
        return ++p, Length::j;
    case 't':
        return ++p, Length::t;
    default:
        return Length::none;
    }
}

} // namespace

FormatDirective FormatDirective::parse(const char*& p, va_list& args) {
    FormatDirective d;
    // strchr also finds the terminating zero, so `*p` is tested first to stop at the format's end.
    while (*p && std::strchr("-+ #0'", *p))
        d.flags.push_back(*p++);
    if (*p == '*') {
        d.width = va_arg(args, int);
        ++p;
        if (d.width < 0) {
            d.flags.push_back('-');
            // Negating INT_MIN would overflow, so it becomes INT_MAX; -20 simply becomes 20.
            d.width = d.width == INT_MIN ? INT_MAX : -d.width;
        }
    } else if (*p >= '0' && *p <= '9') {
        d.width = writtenNumber(p, 0);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            d.precision = va_arg(args, int);
            ++p;
            if (d.precision < 0) d.precision = -1;
        } else {
            // A bare "." has no digits and gives 0, which printfPrefix still writes out, unlike
            // -1.
            d.precision = writtenNumber(p, 0);
        }
    }
    d.length = parseLength(p);
    d.conversion = *p;
    if (*p) ++p;
    return d;
}

// A '*' has already become its number here: "%-*.3f" with the argument 8 gives "%-8.3".
std::string FormatDirective::printfPrefix() const {
    std::string spec = "%" + flags;
    if (width >= 0) spec += std::to_string(width);
    if (precision >= 0) spec += "." + std::to_string(precision);
    return spec;
}

} // namespace qlf
