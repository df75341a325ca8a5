// SPDX-License-Identifier: MIT
// Small helpers for the CoreFoundation tests: text and byte conversions.
// [test-thread]
#pragma once

#include "CoreFoundation/CFRef.h"

#include <string>
#include <utility>

// Converts between std::string and CoreFoundation objects, so that tests can compare plain text
// and bytes.
inline CFRef<CFStringRef> cfString(const std::string& text) {
    return CFRef<CFStringRef>(CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8));
}

// Null becomes visible text, so a missing string fails a comparison with a readable message.
inline std::string textOf(CFStringRef s) {
    return s != nullptr ? toStdString(s) : "<null>";
}

inline CFRef<CFDataRef> cfData(const std::string& bytes) {
    return CFRef<CFDataRef>(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                         static_cast<CFIndex>(bytes.size())));
}

// Built from pointer and length, so zero bytes inside the data are kept, unlike in cfString, which
// stops at the first NUL.
inline std::string bytesOf(CFDataRef data) {
    return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                       static_cast<std::size_t>(CFDataGetLength(data)));
}

inline std::string errorText(CFErrorRef error) {
    CFRef<CFStringRef> description(CFErrorCopyDescription(error));
    return textOf(description.get());
}
