// SPDX-License-Identifier: MIT
// Small helpers for the CoreFoundation tests: an owning holder for +1 references and text conversions.
// [test-thread]
#pragma once

#include "CoreFoundation/CoreFoundation.h"

#include <string>
#include <utility>

// Owns one reference; releases it when it goes.
template <class Ref> class CFHolder {
  public:
    CFHolder() = default;
    explicit CFHolder(Ref ref) : ref_(ref) {}
    CFHolder(CFHolder&& other) noexcept : ref_(std::exchange(other.ref_, nullptr)) {}
    CFHolder& operator=(CFHolder&& other) noexcept {
        std::swap(ref_, other.ref_);
        return *this;
    }
    ~CFHolder() {
        if (ref_ != nullptr) CFRelease(ref_);
    }
    Ref get() const { return ref_; }
    Ref* out() { return &ref_; } // for Copy-rule out parameters; the holder must be empty
    explicit operator bool() const { return ref_ != nullptr; }

  private:
    Ref ref_ = nullptr;
};

inline CFHolder<CFStringRef> cfString(const std::string& text) {
    return CFHolder<CFStringRef>(CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8));
}

inline std::string textOf(CFStringRef s) {
    const char* p = CFStringGetCStringPtr(s, kCFStringEncodingUTF8);
    return p != nullptr ? p : "<null>";
}

inline CFHolder<CFDataRef> cfData(const std::string& bytes) {
    return CFHolder<CFDataRef>(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                            static_cast<CFIndex>(bytes.size())));
}

inline std::string bytesOf(CFDataRef data) {
    return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                       static_cast<std::size_t>(CFDataGetLength(data)));
}

inline std::string errorText(CFErrorRef error) {
    CFHolder<CFStringRef> description(CFErrorCopyDescription(error));
    return textOf(description.get());
}
