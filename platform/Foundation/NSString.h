// SPDX-License-Identifier: MIT
// Immutable text of the view side, held as UTF-8, with the property-list parser. [any-thread]
#pragma once

#include "Foundation/NSObject.h"

#include <cstdarg>
#include <cstdint>
#include <string>

using unichar = std::uint16_t;
using NSStringEncoding = NSUInteger;
constexpr NSStringEncoding NSASCIIStringEncoding = 1;
constexpr NSStringEncoding NSUTF8StringEncoding = 4;
constexpr NSStringEncoding NSUnicodeStringEncoding = 10; // UTF-16; a byte-order mark picks the byte order
constexpr NSStringEncoding NSUTF16StringEncoding = NSUnicodeStringEncoding;

class NSString : public NSObject {
    QL_DECLARE_CLASS(NSString)
  public:
    NSString() = default;
    explicit NSString(std::string utf8);

    // Autoreleased constructors.
    static NSString* string(); // empty
    static NSString* stringWithUTF8String(const char* utf8);
    static NSString* stringWithStdString(const std::string& utf8);
    static NSString* stringWithCharacters(const unichar* chars, NSUInteger length);
    // printf formats plus %@ (an object's description, "(null)" for null) and %C (one UTF-16 code unit,
    // passed as int). UTF-8 out.
    static NSString* stringWithFormat(const char* format, ...);
    static NSString* stringWithFormatV(const char* format, va_list args);
    // The file's text in the given encoding, or null when it cannot be read or decoded.
    static NSString* stringWithContentsOfFile(NSString* path, NSStringEncoding encoding);
    // Decodes bytes; null when they are not valid in the encoding (malformed UTF-8, an unpaired surrogate, an
    // odd number of UTF-16 bytes, a byte above 0x7F in ASCII). A UTF-8 byte-order mark is dropped; UTF-16
    // without a byte-order mark is read big-endian.
    static NSString* stringWithBytes(const void* bytes, NSUInteger length, NSStringEncoding encoding);

    const char* UTF8String() const { return utf8_.c_str(); }
    const std::string& stdString() const { return utf8_; }
    NSUInteger length() const; // in UTF-16 code units
    unichar characterAtIndex(NSUInteger index) const;

    // Leading white space skipped, then the longest prefix that is a decimal number; 0 when there is none.
    float floatValue() const;
    double doubleValue() const;
    int intValue() const;

    NSComparisonResult compare(NSString* other) const;
    NSComparisonResult caseInsensitiveCompare(NSString* other) const;
    bool isEqualToString(NSString* other) const;
    bool hasPrefix(NSString* prefix) const; // false for an empty prefix, as Foundation has it
    bool hasPrefix(const char* prefix) const;
    NSString* stringByAppendingPathComponent(NSString* component) const;

    // Parses OpenStep property-list text: an autoreleased NSString, NSData, NSArray or NSDictionary.
    // Malformed text raises NSParseErrorException whose reason names the line.
    id propertyList() const;
    // The same without raising: null and *error set to "line N: what is wrong".
    id propertyListOrError(std::string* error) const;

    NSString* description() override { return this; }
    bool isEqual(id other) const override;
    NSUInteger hash() const override;
    // What hash() answers for a string of this text, without making one.
    static NSUInteger hashOfText(const std::string& utf8);

  private:
    friend NSString* NSSTR(const char* utf8);
    std::string utf8_;
};

// A constant string that lives for the whole process (the stand-in for @"...").
NSString* NSSTR(const char* utf8);
