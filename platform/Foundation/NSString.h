// SPDX-License-Identifier: MIT
// Immutable text, numbers, byte buffers and collections of the view side. [any-thread]: these objects are
// immutable once made, except the NSMutable* kinds, which one thread at a time may change.
#pragma once

#include "CoreFoundation/CFHashIndex.h"
#include "Foundation/NSObject.h"

#include <cstdarg>
#include <initializer_list>
#include <string>
#include <vector>

using unichar = std::uint16_t;
using NSStringEncoding = NSUInteger;
constexpr NSStringEncoding NSASCIIStringEncoding = 1;
constexpr NSStringEncoding NSUTF8StringEncoding = 4;
constexpr NSStringEncoding NSUnicodeStringEncoding = 10; // UTF-16; a byte-order mark picks the byte order
constexpr NSStringEncoding NSUTF16StringEncoding = NSUnicodeStringEncoding;

enum NSComparisonResult : NSInteger { NSOrderedAscending = -1, NSOrderedSame = 0, NSOrderedDescending = 1 };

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

class NSNumber : public NSObject {
    QL_DECLARE_CLASS(NSNumber)
  public:
    NSNumber() = default;
    static NSNumber* numberWithDouble(double v);
    static NSNumber* numberWithFloat(float v);
    static NSNumber* numberWithInt(int v);
    static NSNumber* numberWithBool(bool v);
    static NSNumber* numberWithInteger(NSInteger v);
    double doubleValue() const { return value_; }
    float floatValue() const { return static_cast<float>(value_); }
    int intValue() const; // truncated toward zero, saturated to the int range (not a number gives 0)
    NSInteger integerValue() const;
    bool boolValue() const { return value_ != 0; }
    bool isFloatingPoint() const { return isFloat_; }
    NSString* description() override;
    bool isEqual(id other) const override;
    NSUInteger hash() const override; // equal numbers hash alike, so that they find each other as keys

  private:
    double value_ = 0;
    bool isFloat_ = false;
    bool isSingle_ = false; // made from a float: described with the shortest text that gives that float
};

// Immutable bytes.
class NSData : public NSObject {
    QL_DECLARE_CLASS(NSData)
  public:
    NSData() = default;
    static NSData* dataWithBytes(const void* bytes, NSUInteger length); // autoreleased copy
    static NSData* dataWithContentsOfFile(NSString* path);              // null when unreadable
    // A copy with one reference owned by the caller (for code that must not touch autorelease pools, such as
    // a render thread).
    static NSData* newDataWithBytes(const void* bytes, NSUInteger length);
    const void* bytes() const { return bytes_.data(); }
    NSUInteger length() const { return bytes_.size(); }
    bool isEqual(id other) const override;
    NSUInteger hash() const override;

  private:
    std::vector<unsigned char> bytes_;
};

class NSArray : public NSObject {
    QL_DECLARE_CLASS(NSArray)
  public:
    NSArray() = default;
    ~NSArray() override;
    static NSArray* array();
    static NSArray* arrayWithObjects(std::initializer_list<id> objects); // autoreleased; retains each
    NSUInteger count() const { return items_.size(); }
    id objectAtIndex(NSUInteger index) const; // raises NSRangeException beyond the end
    id lastObject() const { return items_.empty() ? nullptr : items_.back(); }
    bool containsObject(id object) const;
    NSArray* sortedArrayUsingSelector(SEL comparator) const; // e.g. "caseInsensitiveCompare:" on strings
    NSArray* sortedArrayUsingComparator(const std::function<NSComparisonResult(id, id)>& cmp) const;
    NSString* description() override;

  protected:
    std::vector<id> items_;
};

class NSMutableArray : public NSArray {
    QL_DECLARE_CLASS(NSMutableArray)
  public:
    NSMutableArray() = default;
    static NSMutableArray* array();
    static NSMutableArray* arrayWithCapacity(NSUInteger capacity);
    void addObject(id object); // retains
    void removeAllObjects();
};

class NSDictionary : public NSObject {
    QL_DECLARE_CLASS(NSDictionary)
  public:
    NSDictionary() = default;
    ~NSDictionary() override;
    static NSDictionary* dictionary();
    NSUInteger count() const { return entries_.size(); }
    id objectForKey(id key) const; // keys compare with isEqual
    id objectForKey(const char* key) const;
    NSArray* allKeys() const; // autoreleased, in insertion order
    NSString* description() override;

  protected:
    // The entry whose key is equal to `key` (of hash `hash`), or null.
    template <class Same> std::pair<id, id>* find(NSUInteger hash, Same&& same) {
        const std::size_t place = index_.find(hash, [&](std::size_t at) { return same(entries_[at].first); });
        return place == qcf::HashIndex::npos ? nullptr : &entries_[place];
    }
    template <class Same> const std::pair<id, id>* find(NSUInteger hash, Same&& same) const {
        return const_cast<NSDictionary*>(this)->find(hash, same);
    }
    std::vector<std::pair<id, id>> entries_; // retained keys and values, in insertion order
    qcf::HashIndex index_;                   // each key's hash, taken once: its place in entries_
};

class NSMutableDictionary : public NSDictionary {
    QL_DECLARE_CLASS(NSMutableDictionary)
  public:
    NSMutableDictionary() = default;
    static NSMutableDictionary* dictionary();
    void setObject(id object, id key); // a later value for an equal key replaces the earlier one
};
