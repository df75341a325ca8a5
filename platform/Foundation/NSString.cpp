// SPDX-License-Identifier: MIT
// Strings (UTF-8 inside), their printf-style formatting, decoding from bytes and files, numbers and byte
// buffers. [any-thread]: these objects never change after construction.
#include "Foundation/NSString.h"

#include "Foundation/FoundationPrivate.h"
#include "Foundation/NSException.h"

#include "CoreFoundation/CFFileContents.h"
#include "text/NameOrder.h"
#include "text/NumberText.h"
#include "text/Utf.h"
#include "text/Utf16Bytes.h"

#include <QString>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <locale.h>
#include <mutex>
#include <unordered_map>

QL_CLASS(NSString, NSObject, ql::method("compare:", &NSString::compare),
         ql::method("caseInsensitiveCompare:", &NSString::caseInsensitiveCompare),
         ql::method("isEqualToString:", &NSString::isEqualToString),
         ql::method("floatValue", &NSString::floatValue), ql::method("doubleValue", &NSString::doubleValue),
         ql::method("intValue", &NSString::intValue), ql::method("length", &NSString::length),
         ql::method("propertyList", &NSString::propertyList))
QL_CLASS(NSNumber, NSObject, ql::method("doubleValue", &NSNumber::doubleValue),
         ql::method("floatValue", &NSNumber::floatValue), ql::method("intValue", &NSNumber::intValue))
QL_CLASS(NSData, NSObject, ql::method("length", &NSData::length))

namespace qlf {

// ---- Formatting -----------------------------------------------------------------------------------------

namespace {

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
void appendPadded(std::string& out, const std::string& text, int width, bool left) {
    std::size_t points = 0;
    for (unsigned char b : text)
        points += (b & 0xC0) != 0x80;
    const std::size_t pad = width > 0 && static_cast<std::size_t>(width) > points ? width - points : 0;
    if (!left) out.append(pad, ' ');
    out += text;
    if (left) out.append(pad, ' ');
}

void appendUnit(std::string& text, unsigned unit) {
    const char16_t u = static_cast<char16_t>(unit);
    text += quillane::text::utf16ToUtf8Mending(std::u16string_view(&u, 1));
}

enum class Length { none, hh, h, l, ll, L, z, j, t };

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
        // 1. Flags, width and precision; '*' takes them from the arguments.
        std::string flags;
        while (*p && std::strchr("-+ #0'", *p))
            flags.push_back(*p++);
        int width = -1;
        if (*p == '*') {
            width = va_arg(args, int);
            ++p;
            if (width < 0) {
                flags.push_back('-');
                width = width == INT_MIN ? INT_MAX : -width;
            }
        } else {
            while (*p >= '0' && *p <= '9')
                width = std::min((width < 0 ? 0 : width) * 10 + (*p++ - '0'), 1 << 20);
        }
        int precision = -1;
        if (*p == '.') {
            ++p;
            precision = 0;
            if (*p == '*') {
                precision = va_arg(args, int);
                ++p;
                if (precision < 0) precision = -1;
            } else {
                while (*p >= '0' && *p <= '9')
                    precision = std::min(precision * 10 + (*p++ - '0'), 1 << 20);
            }
        }
        // 2. Length modifier.
        Length len = Length::none;
        if (p[0] == 'h' && p[1] == 'h')
            len = Length::hh, p += 2;
        else if (p[0] == 'l' && p[1] == 'l')
            len = Length::ll, p += 2;
        else if (*p == 'h')
            len = Length::h, ++p;
        else if (*p == 'l')
            len = Length::l, ++p;
        else if (*p == 'q')
            len = Length::ll, ++p;
        else if (*p == 'L')
            len = Length::L, ++p;
        else if (*p == 'z')
            len = Length::z, ++p;
        else if (*p == 'j')
            len = Length::j, ++p;
        else if (*p == 't')
            len = Length::t, ++p;
        const char conv = *p;
        if (!conv) {
            out.append(start); // a lone '%' at the end stays as written
            break;
        }
        ++p;
        std::string spec = "%" + flags;
        if (width >= 0) spec += std::to_string(width);
        if (precision >= 0) spec += "." + std::to_string(precision);
        const bool left = flags.find('-') != std::string::npos;

        // 3. The argument, fetched with the type its conversion and length give.
        switch (conv) {
        case 'd':
        case 'i': {
            long long v;
            switch (len) {
            case Length::hh:
                v = static_cast<signed char>(va_arg(args, int));
                break;
            case Length::h:
                v = static_cast<short>(va_arg(args, int));
                break;
            case Length::l:
                v = va_arg(args, long);
                break;
            case Length::ll:
                v = va_arg(args, long long);
                break;
            case Length::z:
                v = va_arg(args, long);
                break;
            case Length::j:
                v = va_arg(args, intmax_t);
                break;
            case Length::t:
                v = va_arg(args, ptrdiff_t);
                break;
            default:
                v = va_arg(args, int);
                break;
            }
            appendPrintf(out, spec + "lld", v);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            unsigned long long v;
            switch (len) {
            case Length::hh:
                v = static_cast<unsigned char>(va_arg(args, unsigned));
                break;
            case Length::h:
                v = static_cast<unsigned short>(va_arg(args, unsigned));
                break;
            case Length::l:
                v = va_arg(args, unsigned long);
                break;
            case Length::ll:
                v = va_arg(args, unsigned long long);
                break;
            case Length::z:
                v = va_arg(args, size_t);
                break;
            case Length::j:
                v = va_arg(args, uintmax_t);
                break;
            case Length::t:
                v = static_cast<unsigned long long>(va_arg(args, ptrdiff_t));
                break;
            default:
                v = va_arg(args, unsigned);
                break;
            }
            appendPrintf(out, spec + "ll" + conv, v);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (len == Length::L)
                appendPrintf(out, spec + "L" + conv, va_arg(args, long double));
            else
                appendPrintf(out, spec + conv, va_arg(args, double));
            break;
        case 'c':
            if (len == Length::l) {
                std::string text;
                quillane::text::appendUtf8(text, static_cast<char32_t>(va_arg(args, wint_t)) & 0x1FFFFF);
                appendPadded(out, text, width, left);
            } else {
                appendPrintf(out, spec + "c", va_arg(args, int));
            }
            break;
        case 'C': {
            // One UTF-16 code unit passed as int; a lone surrogate becomes U+FFFD.
            std::string text;
            appendUnit(text, static_cast<unsigned>(va_arg(args, int)) & 0xFFFF);
            appendPadded(out, text, width, left);
            break;
        }
        case 's':
            if (len == Length::l) {
                const wchar_t* w = va_arg(args, const wchar_t*);
                std::string text;
                if (!w) text = "(null)";
                for (; w && *w; ++w)
                    quillane::text::appendUtf8(text, static_cast<char32_t>(*w) & 0x1FFFFF);
                appendPadded(out, text, width, left);
            } else {
                const char* s = va_arg(args, const char*);
                appendPrintf(out, spec + "s", s ? s : "(null)");
            }
            break;
        case 'S': {
            const unichar* u = va_arg(args, const unichar*);
            std::string text = "(null)";
            if (u) {
                std::size_t n = 0;
                while (u[n])
                    ++n;
                text = quillane::text::utf16ToUtf8Mending(
                    std::u16string_view(reinterpret_cast<const char16_t*>(u), n));
            }
            appendPadded(out, text, width, left);
            break;
        }
        case '@': {
            id object = va_arg(args, id);
            NSString* d = object ? object->description() : nullptr;
            appendPadded(out, d ? d->stdString() : std::string("(null)"), width, left);
            break;
        }
        case 'p':
            appendPrintf(out, spec + "p", va_arg(args, void*));
            break;
        case 'n':
            (void)va_arg(args, void*);
            break; // never writes through a pointer from a format
        default:
            out.append(start, static_cast<std::size_t>(p - start));
            break;
        }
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

NSString* newString(std::string utf8) {
    return new NSString(std::move(utf8));
}

} // namespace qlf

namespace {

// Null for a folder or anything else that cannot be read, as for a missing file.
bool readFile(const char* path, std::string& out) {
    return qcf::readFileContents(path, out);
}

// Decodes bytes into UTF-8 text; nullopt when they are not valid in the encoding.
std::optional<std::string> decode(const unsigned char* b, std::size_t n, NSStringEncoding encoding) {
    switch (encoding) {
    case NSASCIIStringEncoding:
        for (std::size_t i = 0; i < n; ++i)
            if (b[i] >= 0x80) return std::nullopt;
        return std::string(reinterpret_cast<const char*>(b), n);
    case NSUTF8StringEncoding: {
        if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) b += 3, n -= 3; // byte-order mark
        std::string s(reinterpret_cast<const char*>(b), n);
        if (!quillane::text::isValidUtf8(s)) return std::nullopt;
        return s;
    }
    case NSUnicodeStringEncoding: {
        // The byte-order mark picks the order and is dropped; text without one is read big-endian, the
        // order the encoding names when nothing says otherwise.
        const std::optional<std::u16string> units =
            quillane::text::utf16FromBytes(std::string_view(reinterpret_cast<const char*>(b), n));
        if (!units) return std::nullopt;
        return quillane::text::utf16ToUtf8(*units);
    }
    default:
        return std::nullopt;
    }
}

NSString* autoreleased(std::string utf8) {
    return static_cast<NSString*>(qlf::newString(std::move(utf8))->autorelease());
}

// Unicode white space after the leading ASCII kind: what floatValue and intValue skip.
std::size_t skipWhiteSpace(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            if (b == ' ' || (b >= 9 && b <= 13)) {
                ++i;
                continue;
            }
            break;
        }
        std::size_t n = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
        if (i + n > s.size()) break;
        const QString q = QString::fromUtf8(s.data() + i, static_cast<qsizetype>(n));
        if (q.isEmpty() || !q.at(0).isSpace()) break;
        i += n;
    }
    return i;
}

locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

} // namespace

// ---- NSString -------------------------------------------------------------------------------------------

NSString::NSString(std::string utf8) : utf8_(std::move(utf8)) {}

NSString* NSString::string() {
    return autoreleased({});
}

NSString* NSString::stringWithUTF8String(const char* utf8) {
    if (!utf8 || !quillane::text::isValidUtf8(utf8)) return nullptr;
    return autoreleased(utf8);
}

NSString* NSString::stringWithStdString(const std::string& utf8) {
    if (!quillane::text::isValidUtf8(utf8)) return nullptr;
    return autoreleased(utf8);
}

NSString* NSString::stringWithCharacters(const unichar* chars, NSUInteger length) {
    if (!chars && length) return nullptr;
    return autoreleased(quillane::text::utf16ToUtf8Mending(
        std::u16string_view(reinterpret_cast<const char16_t*>(chars), length)));
}

NSString* NSString::stringWithFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    NSString* s = stringWithFormatV(format, args);
    va_end(args);
    return s;
}

NSString* NSString::stringWithFormatV(const char* format, va_list args) {
    return autoreleased(qlf::formatV(format, args));
}

NSString* NSString::stringWithContentsOfFile(NSString* path, NSStringEncoding encoding) {
    std::string bytes;
    if (!path || !readFile(path->UTF8String(), bytes)) return nullptr;
    return stringWithBytes(bytes.data(), bytes.size(), encoding);
}

NSString* NSString::stringWithBytes(const void* bytes, NSUInteger length, NSStringEncoding encoding) {
    if (!bytes && length) return nullptr;
    auto text = decode(static_cast<const unsigned char*>(bytes), length, encoding);
    return text ? autoreleased(std::move(*text)) : nullptr;
}

NSUInteger NSString::length() const {
    return quillane::text::utf16Length(utf8_);
}

unichar NSString::characterAtIndex(NSUInteger index) const {
    const std::u16string units = quillane::text::utf8ToUtf16Mending(utf8_);
    if (index >= units.size())
        NSException::raise(NSRangeException, "-[NSString characterAtIndex:]: index %lu beyond length %zu",
                           index, units.size());
    return units[index];
}

double NSString::doubleValue() const {
    // White space, then the longest run of number characters, converted as the C locale reads it; what
    // strtod does not take from that run is ignored ("1e" is 1, "1,5" is 1).
    std::size_t i = skipWhiteSpace(utf8_);
    const std::size_t begin = i;
    while (i < utf8_.size() && std::strchr("0123456789+-.eE", utf8_[i]) && utf8_[i])
        ++i;
    if (i == begin) return 0.0;
    const std::string run = utf8_.substr(begin, i - begin);
    char* end = nullptr;
    errno = 0;
    const double v = strtod_l(run.c_str(), &end, cLocale());
    if (end == run.c_str()) return 0.0;
    if (errno == ERANGE && std::fabs(v) < DBL_MIN) return 0.0; // underflow
    return v;
}

float NSString::floatValue() const {
    const double d = doubleValue();
    if (d > FLT_MAX) return HUGE_VALF;
    if (d < -FLT_MAX) return -HUGE_VALF;
    return static_cast<float>(d);
}

int NSString::intValue() const {
    std::size_t i = skipWhiteSpace(utf8_);
    bool negative = false;
    if (i < utf8_.size() && (utf8_[i] == '+' || utf8_[i] == '-')) negative = utf8_[i++] == '-';
    long long v = 0;
    for (; i < utf8_.size() && utf8_[i] >= '0' && utf8_[i] <= '9'; ++i)
        v = std::min(v * 10 + (utf8_[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    if (negative) v = -v;
    return static_cast<int>(std::clamp(v, static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX)));
}

NSComparisonResult NSString::compare(NSString* other) const {
    if (!other) return NSOrderedDescending;
    const int c = utf8_.compare(other->utf8_);
    return c < 0 ? NSOrderedAscending : c > 0 ? NSOrderedDescending : NSOrderedSame;
}

NSComparisonResult NSString::caseInsensitiveCompare(NSString* other) const {
    if (!other) return NSOrderedDescending;
    const std::string& a = utf8_;
    const std::string& b = other->utf8_;
    auto ascii = [](const std::string& s) {
        for (unsigned char c : s)
            if (c >= 0x80) return false;
        return true;
    };
    // Unicode letters fold with Qt's case folding (UTF-16 order after folding); ASCII alone folds as the
    // names of the view's temperament menu do.
    const int c = ascii(a) && ascii(b)
                      ? quillane::text::compareIgnoringCase(a, b)
                      : QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive);
    return c < 0 ? NSOrderedAscending : c > 0 ? NSOrderedDescending : NSOrderedSame;
}

bool NSString::isEqualToString(NSString* other) const {
    return other && other->utf8_ == utf8_;
}

bool NSString::hasPrefix(NSString* prefix) const {
    return prefix && hasPrefix(prefix->UTF8String());
}

bool NSString::hasPrefix(const char* prefix) const {
    if (!prefix || !*prefix) return false;
    return utf8_.compare(0, std::strlen(prefix), prefix) == 0;
}

NSString* NSString::stringByAppendingPathComponent(NSString* component) const {
    std::string c = component ? component->utf8_ : std::string();
    if (utf8_.empty()) return autoreleased(c);
    std::string base = utf8_;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::size_t skip = 0;
    while (skip < c.size() && c[skip] == '/')
        ++skip;
    c.erase(0, skip);
    if (c.empty()) return autoreleased(base);
    return autoreleased(base == "/" ? "/" + c : base + "/" + c);
}

id NSString::propertyList() const {
    std::string error;
    id result = propertyListOrError(&error);
    if (!result) NSException::raise(NSParseErrorException, "%s", error.c_str());
    return result;
}

id NSString::propertyListOrError(std::string* error) const {
    std::string local;
    id result = qlf::parsePropertyList(quillane::text::utf8ToUtf16Mending(utf8_), error ? error : &local);
    return result ? result->autorelease() : nullptr;
}

bool NSString::isEqual(id other) const {
    auto* s = dynamic_cast<const NSString*>(other);
    return s && s->utf8_ == utf8_;
}

NSUInteger NSString::hash() const {
    return hashOfText(utf8_);
}

NSUInteger NSString::hashOfText(const std::string& utf8) {
    return std::hash<std::string>{}(utf8);
}

NSString* NSSTR(const char* utf8) {
    // Interned, so that repeated calls with the same text neither grow nor differ.
    static std::mutex lock;
    static auto* table = new std::unordered_map<std::string, NSString*>;
    const std::string key = utf8 ? utf8 : "";
    std::lock_guard guard(lock);
    NSString*& s = (*table)[key];
    if (!s) {
        s = new NSString(key);
        s->makeImmortal();
    }
    return s;
}

// ---- NSNumber -------------------------------------------------------------------------------------------

NSNumber* NSNumber::numberWithDouble(double v) {
    auto* n = new NSNumber;
    n->value_ = v;
    n->isFloat_ = true;
    return static_cast<NSNumber*>(n->autorelease());
}

NSNumber* NSNumber::numberWithFloat(float v) {
    NSNumber* n = numberWithDouble(v);
    n->isSingle_ = true;
    return n;
}

NSNumber* NSNumber::numberWithInteger(NSInteger v) {
    auto* n = new NSNumber;
    n->value_ = static_cast<double>(v);
    return static_cast<NSNumber*>(n->autorelease());
}

NSNumber* NSNumber::numberWithInt(int v) {
    return numberWithInteger(v);
}
NSNumber* NSNumber::numberWithBool(bool v) {
    return numberWithInteger(v ? 1 : 0);
}

NSInteger NSNumber::integerValue() const {
    if (std::isnan(value_)) return 0;
    if (value_ >= 9.2233720368547758e18) return LONG_MAX;
    if (value_ <= -9.2233720368547758e18) return LONG_MIN;
    return static_cast<NSInteger>(value_);
}

int NSNumber::intValue() const {
    return static_cast<int>(
        std::clamp(integerValue(), static_cast<NSInteger>(INT_MIN), static_cast<NSInteger>(INT_MAX)));
}

NSString* NSNumber::description() {
    if (!isFloat_) return NSString::stringWithFormat("%ld", integerValue());
    return NSString::stringWithStdString(isSingle_
                                             ? quillane::text::shortestNumberText(static_cast<float>(value_))
                                             : quillane::text::shortestNumberText(value_));
}

bool NSNumber::isEqual(id other) const {
    auto* n = dynamic_cast<const NSNumber*>(other);
    return n && n->value_ == value_;
}

NSUInteger NSNumber::hash() const {
    return std::hash<double>{}(value_ == 0 ? 0.0 : value_); // 0 and -0 are equal
}

// ---- NSData ---------------------------------------------------------------------------------------------

NSData* NSData::newDataWithBytes(const void* bytes, NSUInteger length) {
    auto* d = new NSData;
    if (bytes && length) {
        const auto* b = static_cast<const unsigned char*>(bytes);
        d->bytes_.assign(b, b + length);
    }
    return d;
}

NSData* NSData::dataWithBytes(const void* bytes, NSUInteger length) {
    return static_cast<NSData*>(newDataWithBytes(bytes, length)->autorelease());
}

NSData* NSData::dataWithContentsOfFile(NSString* path) {
    std::string bytes;
    if (!path || !readFile(path->UTF8String(), bytes)) return nullptr;
    return dataWithBytes(bytes.data(), bytes.size());
}

bool NSData::isEqual(id other) const {
    auto* d = dynamic_cast<const NSData*>(other);
    return d && d->bytes_ == bytes_;
}

NSUInteger NSData::hash() const {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes_.data()), bytes_.size()));
}
