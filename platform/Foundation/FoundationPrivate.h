// SPDX-License-Identifier: MIT
// What the pieces of QuillaneFoundation share among themselves and show nobody else: text conversion,
// formatting without autorelease pools, and +1 constructors. [any-thread]
#pragma once

// The library implements every class of the framework.
#include "Foundation/Foundation.h"

#include <cstdarg>
#include <optional>
#include <string>
#include <string_view>

namespace qlf {

// UTF-8 <-> UTF-16. Decoding is strict (null for malformed input); encoding from UTF-16 writes U+FFFD for a
// lone surrogate.
bool isValidUTF8(std::string_view utf8);
std::u16string utf8ToUtf16(std::string_view utf8); // input must be valid UTF-8
std::string utf16ToUtf8(std::u16string_view utf16);
void appendCodePoint(std::string& out, char32_t cp); // as UTF-8
// Strict UTF-16 decoding: nullopt for an unpaired surrogate.
std::optional<std::string> decodeUtf16(std::u16string_view utf16);
// Number of UTF-16 code units the valid UTF-8 text takes.
std::size_t utf16Length(std::string_view utf8);

// printf formats plus %@, %C and %S, into UTF-8 (see NSString::stringWithFormat).
std::string formatV(const char* format, va_list args);
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// New objects with one reference owned by the caller: for code that must not rely on an autorelease pool.
NSString* newString(std::string utf8);

// The log line without the autoreleasing detours (NSLog itself, the assertion handler, the registry).
void logLine(const std::string& message);

// The parser behind NSString propertyList: a +1 object, or null and *error = "line N: ...".
id parsePropertyList(std::u16string_view text, std::string* error);

} // namespace qlf
