// SPDX-License-Identifier: MIT
// The format engine behind stringWithFormat and NSLog: printf conversions through snprintf, and %@, %C, %S
// and the wide %lc and %ls made here into UTF-8. [any-thread]; it keeps no state.
#include "Foundation/FormatDirective.h"
#include "Foundation/FoundationPrivate.h"

#include "text/Utf.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cwchar>

namespace qlf {

namespace {

using Length = FormatDirective::Length;

// One ordinary conversion through snprintf: `spec` is the rebuilt "%<flags><width>.<precision><length>x".
template <class V> void appendPrintf(std::string& out, const std::string& spec, V value) {
    char small[128];
    const int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0) return;
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
        return;
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    out.append(big.data(), static_cast<std::size_t>(n));
}

// Pads text we made ourselves (%@, %C, %S) to the field width, counted in code points.
void appendPadded(std::string& out, const std::string& text, const FormatDirective& d) {
    std::size_t points = 0;
    for (unsigned char b : text)
        points += (b & 0xC0) != 0x80;
    const std::size_t pad = d.width > 0 && static_cast<std::size_t>(d.width) > points ? d.width - points : 0;
    const bool left = d.leftAligned();
    if (!left) out.append(pad, ' ');
    out += text;
    if (left) out.append(pad, ' ');
}

// %d and %i: the argument fetched with the type its length gives, widened for "%lld".
long long signedArgument(Length length, va_list& args) {
    switch (length) {
    case Length::hh:
        return static_cast<signed char>(va_arg(args, int));
    case Length::h:
        return static_cast<short>(va_arg(args, int));
    case Length::l:
    case Length::z:
        return va_arg(args, long);
    case Length::ll:
        return va_arg(args, long long);
    case Length::j:
        return va_arg(args, intmax_t);
    case Length::t:
        return va_arg(args, ptrdiff_t);
    default:
        return va_arg(args, int);
    }
}

// %u, %o, %x and %X: as signedArgument, unsigned.
unsigned long long unsignedArgument(Length length, va_list& args) {
    switch (length) {
    case Length::hh:
        return static_cast<unsigned char>(va_arg(args, unsigned));
    case Length::h:
        return static_cast<unsigned short>(va_arg(args, unsigned));
    case Length::l:
        return va_arg(args, unsigned long);
    case Length::ll:
        return va_arg(args, unsigned long long);
    case Length::z:
        return va_arg(args, size_t);
    case Length::j:
        return va_arg(args, uintmax_t);
    case Length::t:
        return static_cast<unsigned long long>(va_arg(args, ptrdiff_t));
    default:
        return va_arg(args, unsigned);
    }
}

// %f %F %e %E %g %G %a %A: a double, or a long double with L.
void appendFloating(std::string& out, const FormatDirective& d, va_list& args) {
    if (d.length == Length::L)
        appendPrintf(out, d.printfPrefix() + "L" + d.conversion, va_arg(args, long double));
    else
        appendPrintf(out, d.printfPrefix() + d.conversion, va_arg(args, double));
}

// %c, or with l a wide character as UTF-8; %C, one UTF-16 code unit passed as int (a lone surrogate becomes
// U+FFFD).
void appendCharacter(std::string& out, const FormatDirective& d, va_list& args) {
    std::string text;
    if (d.conversion == 'C') {
        const char16_t unit = static_cast<char16_t>(static_cast<unsigned>(va_arg(args, int)) & 0xFFFF);
        text = quillane::text::utf16ToUtf8Mending(std::u16string_view(&unit, 1));
    } else if (d.length == Length::l) {
        quillane::text::appendUtf8(text, static_cast<char32_t>(va_arg(args, wint_t)) & 0x1FFFFF);
    } else {
        appendPrintf(out, d.printfPrefix() + "c", va_arg(args, int));
        return;
    }
    appendPadded(out, text, d);
}

// %s, or with l a wide string as UTF-8; a null string is "(null)".
void appendString(std::string& out, const FormatDirective& d, va_list& args) {
    if (d.length != Length::l) {
        const char* s = va_arg(args, const char*);
        appendPrintf(out, d.printfPrefix() + "s", s ? s : "(null)");
        return;
    }
    const wchar_t* w = va_arg(args, const wchar_t*);
    std::string text;
    if (!w) text = "(null)";
    for (; w && *w; ++w)
        quillane::text::appendUtf8(text, static_cast<char32_t>(*w) & 0x1FFFFF);
    appendPadded(out, text, d);
}

// %S: a zero-terminated UTF-16 string, its lone surrogates mended.
void appendUnicharString(std::string& out, const FormatDirective& d, va_list& args) {
    const unichar* u = va_arg(args, const unichar*);
    std::string text = "(null)";
    if (u) {
        std::size_t n = 0;
        while (u[n])
            ++n;
        text =
            quillane::text::utf16ToUtf8Mending(std::u16string_view(reinterpret_cast<const char16_t*>(u), n));
    }
    appendPadded(out, text, d);
}

// %@: the object's description.
void appendObject(std::string& out, const FormatDirective& d, va_list& args) {
    id object = va_arg(args, id);
    NSString* description = object ? object->description() : nullptr;
    appendPadded(out, description ? description->stdString() : std::string("(null)"), d);
}

// One directive's conversion, its argument fetched with the type its conversion and length give. An unknown
// conversion stays as written, from `start` (its '%') to `end`.
void appendConversion(std::string& out, const FormatDirective& d, const char* start, const char* end,
                      va_list& args) {
    switch (d.conversion) {
    case 'd':
    case 'i':
        appendPrintf(out, d.printfPrefix() + "lld", signedArgument(d.length, args));
        break;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        appendPrintf(out, d.printfPrefix() + "ll" + d.conversion, unsignedArgument(d.length, args));
        break;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        appendFloating(out, d, args);
        break;
    case 'c':
    case 'C':
        appendCharacter(out, d, args);
        break;
    case 's':
        appendString(out, d, args);
        break;
    case 'S':
        appendUnicharString(out, d, args);
        break;
    case '@':
        appendObject(out, d, args);
        break;
    case 'p':
        appendPrintf(out, d.printfPrefix() + "p", va_arg(args, void*));
        break;
    case 'n':
        (void)va_arg(args, void*); // never writes through a pointer from a format
        break;
    default:
        out.append(start, static_cast<std::size_t>(end - start));
        break;
    }
}

} // namespace

std::string formatV(const char* fmt, va_list ap) {
    std::string out;
    if (!fmt) return out;
    va_list args;
    va_copy(args, ap);
    const char* p = fmt;
    while (*p) {
        if (*p != '%') {
            out.push_back(*p++);
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            out.push_back('%');
            ++p;
            continue;
        }
        const FormatDirective directive = FormatDirective::parse(p, args);
        if (!directive.conversion) {
            out.append(start); // a lone '%' at the end stays as written
            break;
        }
        appendConversion(out, directive, start, p, args);
    }
    va_end(args);
    return out;
}

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string s = formatV(fmt, args);
    va_end(args);
    return s;
}

} // namespace qlf
