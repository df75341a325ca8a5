// SPDX-License-Identifier: MIT
// What the pieces of QuillaneFoundation share among themselves and show nobody else: formatting without
// autorelease pools, and +1 constructors. [any-thread]
#pragma once

// The library implements every class of the framework.
#include "Foundation/Foundation.h"

#include <cstdarg>
#include <optional>
#include <string>
#include <string_view>

namespace qlf {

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
