// SPDX-License-Identifier: MIT
// Strings (UTF-8 storage, lengths counted in UTF-16 units as on the home platform) and file URLs.
// [any-thread]; a mutable string is changed by one thread at a time.
#include "CoreFoundation/CFRuntime.h"
#include "text/NameOrder.h"
#include "text/Utf.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <unistd.h>
#include <unordered_map>

// ---- UTF-8 ----------------------------------------------------------------------------------------------

namespace {

// Length of the UTF-8 sequence that starts with lead, or 0 when lead cannot start one.
int sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    // C0 and C1 could only begin overlong forms of ASCII characters, so two-byte leads start at
    // C2.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    // Leads from F5 up would encode values past U+10FFFF, the end of Unicode.
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Decodes one code point at p (valid UTF-8 assumed), advancing p.
char32_t decode(const unsigned char*& p) {
    // A byte that cannot start a sequence gives 0 here and p would not move, so loops over this
    // function end only on valid UTF-8.
    int n = sequenceLength(*p);
    // The mask strips the length bits from the lead: 1F for two bytes, 0F for three, 07 for four.
    // With C3 A9, C3 leaves 3, and 3 shifted by six bits joined with 29 gives E9, which is é.
    char32_t c = n == 1 ? *p : (*p & (0xFF >> (n + 1)));
    for (int i = 1; i < n; ++i)
        c = (c << 6) | (p[i] & 0x3F);
    p += n;
    return c;
}

// The text in UTF-8, or false when the bytes are not valid in the encoding (or the encoding is unknown).
bool decodeBytes(const UInt8* bytes, std::size_t length, CFStringEncoding encoding, std::string& out) {
    auto* chars = reinterpret_cast<const char*>(bytes);
    switch (encoding) {
    case kCFStringEncodingUTF8:
        // Checked before out is touched, so refused bytes leave the caller's string as it was.
        if (!quillane::text::isValidUtf8(std::string_view(chars, length))) return false;
        out.assign(chars, length);
        return true;
    case kCFStringEncodingASCII:
        if (std::any_of(bytes, bytes + length, [](UInt8 b) { return b >= 0x80; })) return false;
        out.assign(chars, length);
        return true;
    case kCFStringEncodingISOLatin1:
        out.clear();
        // Each Latin-1 byte is its own code point, so no input can fail; the byte E9 becomes the
        // two bytes C3 A9.
        for (std::size_t i = 0; i < length; ++i)
            quillane::text::appendUtf8(out, bytes[i]);
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- Strings --------------------------------------------------------------------------------------------

__CFString::__CFString(std::string utf8, bool immortal)
    : Object(qcf::kStringType, immortal), utf8_(std::move(utf8)),
      utf16Length_(static_cast<CFIndex>(quillane::text::utf16Length(utf8_))) {}

// Compares bytes without Unicode normalisation: é as one code point (C3 A9) differs from e with a
// combining accent (65 CC 81). The cast relies on the caller having matched the types.
bool __CFString::equal(const Object& other) const {
    return utf8_ == static_cast<const __CFString&>(other).utf8_;
}

// Covers the same bytes that equal compares, so equal strings hash alike. Appending to a mutable
// string changes its hash, so it must not change while a table files it under the old one.
CFHashCode __CFString::hash() const {
    return qcf::hashBytes(utf8_.data(), utf8_.size());
}

// Does not check the text itself; callers validate first, as decodeBytes does. The new object's
// count starts at one, and that reference is the caller's.
CFStringRef qcf::makeString(std::string utf8) {
    return new __CFString(std::move(utf8));
}

// The reference points into the object, so it holds only while the string lives and is not
// appended to.
const std::string& qcf::stringText(CFStringRef str) {
    static const std::string empty;
    auto* s = as<const __CFString>(str, kStringType);
    return s == nullptr ? empty : s->utf8_;
}

CFStringRef __CFStringMakeConstantString(const char* cStr) {
    // One immortal string per distinct literal. The table is never destroyed, so a CFSTR in a static
    // destructor of another library still works at exit.
    static auto* table = new std::unordered_map<std::string, CFStringRef>;
    // Left undestroyed like the table, since a late call still has to lock it.
    static auto* lock = new std::mutex;
    std::string text = cStr == nullptr ? std::string() : std::string(cStr);
    // Text that is not UTF-8 falls back to the empty string, so the storage rule holds and the
    // caller still gets an object.
    if (!quillane::text::isValidUtf8(std::string_view(text.data(), text.size()))) text.clear();
    std::lock_guard guard(*lock);
    // A single lookup either finds the existing string or leaves a null place that the next line
    // fills, all under the lock, so two threads asking for the same literal get the same object.
    auto [it, inserted] = table->try_emplace(text, nullptr);
    if (inserted) it->second = new __CFString(text, true);
    return it->second;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding encoding) {
    if (cStr == nullptr) return nullptr;
    std::string text;
    // The length comes from strlen, so the text ends at the first NUL; CFStringCreateWithBytes
    // takes an explicit length instead.
    if (!decodeBytes(reinterpret_cast<const UInt8*>(cStr), std::strlen(cStr), encoding, text)) return nullptr;
    return qcf::makeString(std::move(text));
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation) {
    if (numBytes < 0 || (bytes == nullptr && numBytes > 0)) return nullptr;
    static const UInt8 none = 0;
    if (bytes == nullptr) bytes = &none;
    // An external representation may start with a byte-order mark, which is not part of the text.
    if (isExternalRepresentation && encoding == kCFStringEncodingUTF8 && numBytes >= 3 && bytes[0] == 0xEF &&
        bytes[1] == 0xBB && bytes[2] == 0xBF) {
        bytes += 3;
        numBytes -= 3;
    }
    std::string text;
    if (!decodeBytes(bytes, static_cast<std::size_t>(numBytes), encoding, text)) return nullptr;
    return qcf::makeString(std::move(text));
}

CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef str) {
    auto* s = qcf::as<const __CFString>(str, qcf::kStringType);
    // Always a separate object rather than another reference, because the source may be mutable
    // and later appends must not show in the copy.
    return s == nullptr ? nullptr : qcf::makeString(s->utf8_);
}

// The maximum length is ignored; the string grows as needed.
CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex) {
    return new __CFString(std::string());
}

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex, CFStringRef str) {
    // A null or non-string source gives an empty mutable string, where CFStringCreateCopy gives
    // null.
    return new __CFString(qcf::stringText(str));
}

void CFStringAppend(CFMutableStringRef str, CFStringRef appended) {
    auto* s = qcf::as<__CFString>(str, qcf::kStringType);
    // Constant strings are shared by every use of the same literal, so a change here would show up
    // in all of them.
    if (s == nullptr || s->immortal_) return;
    s->utf8_ += qcf::stringText(appended);
    // Counted again over the whole text, so each append costs time in proportion to the full
    // length, not just the added part.
    s->utf16Length_ = static_cast<CFIndex>(quillane::text::utf16Length(s->utf8_));
}

void CFStringAppendCString(CFMutableStringRef str, const char* cStr, CFStringEncoding encoding) {
    auto* s = qcf::as<__CFString>(str, qcf::kStringType);
    std::string text;
    // The order matters: strlen needs the null check before it. Bytes that do not decode leave the
    // string unchanged.
    if (s == nullptr || s->immortal_ || cStr == nullptr ||
        !decodeBytes(reinterpret_cast<const UInt8*>(cStr), std::strlen(cStr), encoding, text))
        return;
    s->utf8_ += text;
    s->utf16Length_ = static_cast<CFIndex>(quillane::text::utf16Length(s->utf8_));
}

CFIndex CFStringGetLength(CFStringRef str) {
    auto* s = qcf::as<const __CFString>(str, qcf::kStringType);
    // Counts UTF-16 units, not bytes or characters: é is one unit but two bytes, and a character
    // above U+FFFF is two units and four bytes.
    return s == nullptr ? 0 : s->utf16Length_;
}

Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize, CFStringEncoding encoding) {
    auto* s = qcf::as<const __CFString>(str, qcf::kStringType);
    if (s == nullptr || buffer == nullptr || bufferSize <= 0) return false;
    std::string out;
    bool convertible = true;
    switch (encoding) {
    case kCFStringEncodingUTF8:
        out = s->utf8_;
        break;
    case kCFStringEncodingASCII:
    case kCFStringEncodingISOLatin1: {
        const char32_t limit = encoding == kCFStringEncodingASCII ? 0x7F : 0xFF;
        auto* p = reinterpret_cast<const unsigned char*>(s->utf8_.data());
        auto* end = p + s->utf8_.size();
        while (p < end) {
            char32_t c = decode(p);
            // Conversion stops at the first character the encoding cannot hold. What came before
            // it is still copied out below, but the answer is false.
            if (c > limit) {
                convertible = false;
                break;
            }
            out += static_cast<char>(c);
        }
        break;
    }
    default:
        buffer[0] = '\0';
        return false;
    }
    // Copy as many whole characters as fit before the NUL.
    std::size_t room = static_cast<std::size_t>(bufferSize - 1);
    std::size_t n = std::min(room, out.size());
    // If the first byte left out is a continuation byte, the cut falls inside a character, so it
    // moves back to that character's lead. For "aé" (61 C3 A9) and a buffer of 3, room is 2 and
    // byte 2 is A9, so n drops to 1 and only "a" is copied.
    if (encoding == kCFStringEncodingUTF8)
        while (n > 0 && n < out.size() && (static_cast<unsigned char>(out[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(buffer, out.data(), n);
    buffer[n] = '\0';
    // True only when the whole text was converted and fitted; otherwise the buffer still holds a
    // terminated prefix.
    return convertible && n == out.size();
}

const char* CFStringGetCStringPtr(CFStringRef str, CFStringEncoding encoding) {
    auto* s = qcf::as<const __CFString>(str, qcf::kStringType);
    if (s == nullptr) return nullptr;
    // The pointer is the string's own storage: it ends with the object and may move on an append.
    if (encoding == kCFStringEncodingUTF8) return s->utf8_.c_str();
    // Pure ASCII text has the same bytes in both encodings, so the storage can serve; one byte of
    // 80 or above means it cannot.
    if (encoding == kCFStringEncodingASCII && std::none_of(s->utf8_.begin(), s->utf8_.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x80;
        }))
        return s->utf8_.c_str();
    return nullptr;
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
    // The result leaves out the terminating NUL, so a caller sizing a buffer adds one, as
    // toStdString does.
    if (length < 0) return kCFNotFound;
    // One UTF-16 unit becomes at most three UTF-8 bytes (a surrogate pair, two units, becomes four).
    return encoding == kCFStringEncodingUTF8 ? length * 3 : length;
}

CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options) {
    // Null or a non-string reads as empty text, so it compares equal to an empty string.
    const std::string &x = qcf::stringText(a), &y = qcf::stringText(b);
    // Only the case flag is looked at. The plain comparison goes byte by byte, which for UTF-8 is
    // code point order.
    const int r =
        options & kCFCompareCaseInsensitive ? quillane::text::compareIgnoringCase(x, y) : x.compare(y);
    return r < 0 ? kCFCompareLessThan : r > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo;
}

Boolean CFStringHasPrefix(CFStringRef str, CFStringRef prefix) {
    // Comparing bytes is enough, since valid UTF-8 cannot match partway into a character. An empty
    // or null prefix matches everything.
    return std::string_view(qcf::stringText(str)).starts_with(qcf::stringText(prefix));
}

Boolean CFStringHasSuffix(CFStringRef str, CFStringRef suffix) {
    return std::string_view(qcf::stringText(str)).ends_with(qcf::stringText(suffix));
}

// ---- File URLs ------------------------------------------------------------------------------------------

namespace {

// Absolute, no doubled slashes, no "." parts, no trailing slash except the root. Empty for an empty path.
std::string normalisePath(std::string_view path) {
    if (path.empty()) return {};
    std::string full;
    // A relative path is fixed against the working directory at this moment; later changes of
    // directory do not affect it.
    if (path.front() != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) == nullptr) return {};
        full = cwd;
        full += '/';
    }
    full += path;
    std::string out;
    std::size_t i = 0;
    while (i < full.size()) {
        while (i < full.size() && full[i] == '/')
            ++i;
        std::size_t j = full.find('/', i);
        if (j == std::string::npos) j = full.size();
        std::string_view part(full.data() + i, j - i);
        // Empty and "." parts are skipped and each kept part gets one slash in front, so
        // "/a//./b/" becomes "/a/b". Parts named ".." stay, because removing them by text alone
        // could name another file when the part before is a symbolic link.
        if (!part.empty() && part != ".") {
            out += '/';
            out += part;
        }
        i = j;
    }
    // Nothing is left when the path held only slashes and dots, which means the root.
    return out.empty() ? "/" : out;
}

CFURLRef makeURL(std::string_view path, bool isDirectory) {
    // A NUL inside the path would cut it short in calls that take C strings, so it is refused.
    if (!quillane::text::isValidUtf8(std::string_view(path.data(), path.size())) ||
        path.find('\0') != std::string_view::npos)
        return nullptr;
    std::string normal = normalisePath(path);
    if (normal.empty()) return nullptr;
    return new __CFURL(std::move(normal), isDirectory);
}

const __CFURL* url(CFURLRef ref) {
    return qcf::as<const __CFURL>(ref, qcf::kURLType);
}

} // namespace

bool __CFURL::equal(const Object& other) const {
    auto& o = static_cast<const __CFURL&>(other);
    // The directory flag counts here but not in the hash; equal URLs still hash alike, as they
    // must.
    return path_ == o.path_ && isDirectory_ == o.isDirectory_;
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer, CFIndex bufLen,
                                                 Boolean isDirectory) {
    if (buffer == nullptr || bufLen <= 0) return nullptr;
    return makeURL(std::string_view(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(bufLen)),
                   isDirectory);
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory) {
    if (pathStyle != kCFURLPOSIXPathStyle || qcf::as<const __CFString>(filePath, qcf::kStringType) == nullptr)
        return nullptr;
    return makeURL(qcf::stringText(filePath), isDirectory);
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef base, CFStringRef pathComponent,
                                               Boolean isDirectory) {
    auto* u = url(base);
    if (u == nullptr || qcf::as<const __CFString>(pathComponent, qcf::kStringType) == nullptr) return nullptr;
    // Normalising tidies the join: a base of "/" does not leave a double slash, and "/a" with "/b"
    // gives "/a/b", not "/b". An empty component gives the base path again.
    return makeURL(u->path_ + "/" + qcf::stringText(pathComponent), isDirectory);
}

CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef, CFURLRef ref) {
    auto* u = url(ref);
    if (u == nullptr) return nullptr;
    std::size_t slash = u->path_.rfind('/');
    // Stored paths are absolute, so a slash is always found. "/a/b" gives "/a"; "/a" and "/" have
    // it at 0 and give the root.
    return makeURL(slash == 0 ? std::string("/") : u->path_.substr(0, slash), true);
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef ref, Boolean, UInt8* buffer, CFIndex maxBufLen) {
    auto* u = url(ref);
    if (u == nullptr || buffer == nullptr || maxBufLen <= 0) return false;
    // All or nothing: the path is never cut, and the buffer must also hold the NUL, so "/a" needs
    // 3 bytes.
    if (u->path_.size() + 1 > static_cast<std::size_t>(maxBufLen)) return false;
    std::memcpy(buffer, u->path_.c_str(), u->path_.size() + 1);
    return true;
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef ref, CFURLPathStyle pathStyle) {
    auto* u = url(ref);
    if (u == nullptr || pathStyle != kCFURLPOSIXPathStyle) return nullptr;
    return qcf::makeString(u->path_);
}

CFStringRef CFURLCopyLastPathComponent(CFURLRef ref) {
    auto* u = url(ref);
    if (u == nullptr) return nullptr;
    // The root has nothing after its slash and would otherwise come out empty.
    if (u->path_ == "/") return qcf::makeString("/");
    return qcf::makeString(u->path_.substr(u->path_.rfind('/') + 1));
}

CFStringRef CFURLCopyPathExtension(CFURLRef ref) {
    auto* u = url(ref);
    if (u == nullptr) return nullptr;
    std::string last = u->path_.substr(u->path_.rfind('/') + 1);
    std::size_t dot = last.rfind('.');
    // No extension for a name without a dot, a leading dot alone (".profile") or a trailing one
    // ("name."). "a.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == last.size()) return nullptr;
    return qcf::makeString(last.substr(dot + 1));
}

Boolean CFURLHasDirectoryPath(CFURLRef ref) {
    auto* u = url(ref);
    // Answers from the flag given at creation; the disk is not consulted, and a trailing slash in
    // the original path was dropped.
    return u != nullptr && u->isDirectory_;
}
