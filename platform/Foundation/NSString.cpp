// SPDX-License-Identifier: MIT
// NSString: text (UTF-8 inside), decoded from bytes and files, compared, read as numbers and as a property
// list. [any-thread]: a string never changes after construction.
#include "Foundation/NSString.h"

#include "Foundation/FoundationPrivate.h"
#include "Foundation/NSException.h"

#include "CoreFoundation/CFFileContents.h"
#include "text/NameOrder.h"
#include "text/Utf.h"
#include "text/Utf16Bytes.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <locale.h>
#include <mutex>
#include <unordered_map>

// Makes immutable strings and answers questions about them, and registers by selector the methods
// that can be reached by name. The static constructors check or decode their input into UTF-8 and
// hand it to one helper, which returns an autoreleased object. Comparison, equality and hashing
// work on the stored bytes, while length, character access and property-list parsing go through
// UTF-16. The number readers share one white-space scan. Constant strings come from a process-wide
// table behind a mutex, the one piece of shared state here that changes after it is set up.
QL_CLASS(NSString, NSObject, ql::method("compare:", &NSString::compare),
         ql::method("caseInsensitiveCompare:", &NSString::caseInsensitiveCompare),
         ql::method("isEqualToString:", &NSString::isEqualToString),
         ql::method("floatValue", &NSString::floatValue), ql::method("doubleValue", &NSString::doubleValue),
         ql::method("intValue", &NSString::intValue), ql::method("length", &NSString::length),
         ql::method("propertyList", &NSString::propertyList))

namespace qlf {

// The caller owns the one reference returned and must release, adopt or autorelease it. The text
// is not checked for valid UTF-8 here.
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
        // The mark goes before validation, so bytes that are only EF BB BF decode to an empty
        // string.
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

// Passes newString's reference to the autorelease pool, so a caller that keeps the string must
// retain it.
NSString* autoreleased(std::string utf8) {
    return static_cast<NSString*>(qlf::newString(std::move(utf8))->autorelease());
}

// Unicode white space after the leading ASCII kind: what floatValue and intValue skip.
std::size_t skipWhiteSpace(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            // Bytes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return.
            if (b == ' ' || (b >= 9 && b <= 13)) {
                ++i;
                continue;
            }
            break;
        }
        // The lead byte gives the sequence's length, so that one whole character is decoded at a
        // time: U+3000, stored as E3 80 80, takes 3 bytes.
        std::size_t n = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
        // A sequence cut off at the end of the text ends the scan, so fromUtf8 never reads past
        // the buffer.
        if (i + n > s.size()) break;
        const QString q = QString::fromUtf8(s.data() + i, static_cast<qsizetype>(n));
        if (q.isEmpty() || !q.at(0).isSpace()) break;
        i += n;
    }
    return i;
}

locale_t cLocale() {
    // Made once and kept for the process. Reading numbers through it keeps the decimal point a '.'
    // even where the user's locale writes a comma.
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
    // Null is accepted with a zero length and gives an empty string; null with a length is
    // refused.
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

// Converts the whole text on each call, so a loop over the indexes costs quadratic time. An index
// equal to the length raises too.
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
    // strchr also finds the terminating zero of its set, so the last test is what stops the run at
    // a zero byte inside the text. The set keeps out words and hex that strtod would accept: "inf"
    // gives 0, and "0x10" stops after its first 0.
    while (i < utf8_.size() && std::strchr("0123456789+-.eE", utf8_[i]) && utf8_[i])
        ++i;
    if (i == begin) return 0.0;
    const std::string run = utf8_.substr(begin, i - begin);
    char* end = nullptr;
    errno = 0;
    const double v = strtod_l(run.c_str(), &end, cLocale());
    // A run with no number in it, such as "+" or ".e", converts nothing.
    if (end == run.c_str()) return 0.0;
    // ERANGE is also set on overflow, where the infinity is kept: "1e400" is infinite, while
    // "1e-400" is 0.
    if (errno == ERANGE && std::fabs(v) < DBL_MIN) return 0.0; // underflow
    return v;
}

float NSString::floatValue() const {
    const double d = doubleValue();
    // Converting a double beyond float's range is undefined in C++, so such values become
    // infinities before the cast.
    if (d > FLT_MAX) return HUGE_VALF;
    if (d < -FLT_MAX) return -HUGE_VALF;
    return static_cast<float>(d);
}

int NSString::intValue() const {
    std::size_t i = skipWhiteSpace(utf8_);
    bool negative = false;
    if (i < utf8_.size() && (utf8_[i] == '+' || utf8_[i] == '-')) negative = utf8_[i++] == '-';
    long long v = 0;
    // Stops growing at INT_MAX + 1, so the product cannot overflow however many digits follow. The
    // extra one lets "-2147483648" come out exact, while "99999999999" is held at 2147483648 and
    // then clamped to 2147483647.
    for (; i < utf8_.size() && utf8_[i] >= '0' && utf8_[i] <= '9'; ++i)
        v = std::min(v * 10 + (utf8_[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    if (negative) v = -v;
    return static_cast<int>(std::clamp(v, static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX)));
}

NSComparisonResult NSString::compare(NSString* other) const {
    if (!other) return NSOrderedDescending;
    // Bytes compare as unsigned, which for UTF-8 is code point order, with no regard to locale.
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
    // A text shorter than the prefix compares unequal, so it needs no length check.
    return utf8_.compare(0, std::strlen(prefix), prefix) == 0;
}

// Joins with exactly one slash: "/a//" and "/b" give "/a/b". An empty receiver returns the
// component untouched, leading slashes included, and a null component counts as empty.
NSString* NSString::stringByAppendingPathComponent(NSString* component) const {
    std::string c = component ? component->utf8_ : std::string();
    if (utf8_.empty()) return autoreleased(c);
    std::string base = utf8_;
    // Stops at one character so that a root path stays "/"; the join below then adds no second
    // slash.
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
    // The message goes through "%s" because it may hold a percent sign, which must not be read as
    // a directive.
    if (!result) NSException::raise(NSParseErrorException, "%s", error.c_str());
    return result;
}

id NSString::propertyListOrError(std::string* error) const {
    std::string local;
    id result = qlf::parsePropertyList(quillane::text::utf8ToUtf16Mending(utf8_), error ? error : &local);
    // The parser returns an object the caller owns; autorelease hands that reference to the pool.
    return result ? result->autorelease() : nullptr;
}

bool NSString::isEqual(id other) const {
    auto* s = dynamic_cast<const NSString*>(other);
    // The cast gives null for a null argument or an object of another class, so both are unequal.
    return s && s->utf8_ == utf8_;
}

NSUInteger NSString::hash() const {
    // Hashes the same bytes that isEqual compares, so equal strings hash alike; change the two
    // together.
    return hashOfText(utf8_);
}

NSUInteger NSString::hashOfText(const std::string& utf8) {
    return std::hash<std::string>{}(utf8);
}

NSString* NSSTR(const char* utf8) {
    // Interned, so that repeated calls with the same text neither grow nor differ.
    static std::mutex lock;
    // Never deleted, so the constants can still be used while static objects are destroyed at
    // exit.
    static auto* table = new std::unordered_map<std::string, NSString*>;
    // Null shares the entry of the empty string.
    const std::string key = utf8 ? utf8 : "";
    std::lock_guard guard(lock);
    // A first lookup inserts a null pointer, and the reference lets the new string be stored
    // without a second search. The lock must be held until then, or two threads could make
    // different objects for one text.
    NSString*& s = (*table)[key];
    if (!s) {
        s = new NSString(key);
        s->makeImmortal();
    }
    return s;
}
