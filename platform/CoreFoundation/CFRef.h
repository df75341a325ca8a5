// SPDX-License-Identifier: MIT
// CFRef<T>: the owner of one CoreFoundation reference, released when the owner goes; and the one conversion
// of a CFString to std::string. For C++ callers of the CoreFoundation stand-in. [any-thread], one owner
// per thread, as for any value.
#pragma once

#include "CoreFoundation/CoreFoundation.h"

#include <string>
#include <utility>

template <class T> class CFRef {
  public:
    CFRef() = default;
    // Takes over a reference the caller owns (the Create and Copy rules).
    explicit CFRef(T ref) noexcept : ref_(ref) {}
    static CFRef adopt(T ref) noexcept { return CFRef(ref); }
    // Takes a reference of its own to an object the caller does not own (the Get rule).
    static CFRef retain(T ref) noexcept {
        if (ref != nullptr) CFRetain(ref);
        return CFRef(ref);
    }

    CFRef(const CFRef& other) noexcept : ref_(other.ref_) {
        if (ref_ != nullptr) CFRetain(ref_);
    }
    CFRef(CFRef&& other) noexcept : ref_(std::exchange(other.ref_, nullptr)) {}
    CFRef& operator=(CFRef other) noexcept {
        std::swap(ref_, other.ref_);
        return *this;
    }
    ~CFRef() { reset(); }

    T get() const noexcept { return ref_; }
    explicit operator bool() const noexcept { return ref_ != nullptr; }
    // Releases what is held and takes over `ref` (null: holds nothing).
    void reset(T ref = nullptr) noexcept {
        T old = std::exchange(ref_, ref);
        if (old != nullptr) CFRelease(old);
    }
    // Gives the reference to the caller, who then owns it.
    [[nodiscard]] T release() noexcept { return std::exchange(ref_, nullptr); }
    // Where a Copy-rule call writes its answer (an out parameter); whatever was held is released first.
    T* out() noexcept {
        reset();
        return &ref_;
    }

  private:
    T ref_ = nullptr;
};

// The string's text as UTF-8; empty for null or anything that is no string.
inline std::string toStdString(CFStringRef string) {
    if (string == nullptr || CFGetTypeID(string) != CFStringGetTypeID()) return {};
    // The string's own storage when it has one; else a copy through a buffer large enough for any text.
    if (const char* direct = CFStringGetCStringPtr(string, kCFStringEncodingUTF8)) return direct;
    const CFIndex room =
        CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
    std::string text(static_cast<std::size_t>(room), '\0');
    if (!CFStringGetCString(string, text.data(), room, kCFStringEncodingUTF8)) return {};
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

// The path of a file URL, as the file system spells it; empty for null or anything that is no URL.
inline std::string fileSystemPath(CFURLRef url) {
    if (url == nullptr || CFGetTypeID(url) != CFURLGetTypeID()) return {};
    return toStdString(CFRef<CFStringRef>(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle)).get());
}

// A new string holding UTF-8 text; empty (null) when the text is not valid UTF-8.
inline CFRef<CFStringRef> makeCFString(const std::string& utf8) {
    return CFRef<CFStringRef>(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(utf8.data()),
                                                      static_cast<CFIndex>(utf8.size()),
                                                      kCFStringEncodingUTF8, false));
}

// A file URL for a path in the file system's bytes; null for an empty path.
inline CFRef<CFURLRef> makeFileURL(const std::string& path, bool isDirectory) {
    return CFRef<CFURLRef>(
        CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                static_cast<CFIndex>(path.size()), isDirectory));
}
