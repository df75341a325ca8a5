// SPDX-License-Identifier: MIT
// Private to the CoreFoundation stand-in: the object header every CF type shares and the concrete records
// behind the opaque references. [any-thread]
#pragma once

#include "CoreFoundation/CFHashIndex.h"
#include "CoreFoundation/CoreFoundation.h"

#include <atomic>
#include <string>
#include <vector>

namespace qcf {

enum : CFTypeID {
    kNotAnObject = 0, // what CFGetTypeID answers for null
    kStringType,
    kNumberType,
    kBooleanType,
    kDataType,
    kArrayType,
    kDictionaryType,
    kURLType,
    kBundleType,
    kErrorType,
};

class Object {
  public:
    explicit constexpr Object(CFTypeID type, bool immortal = false) : type_(type), immortal_(immortal) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Only called with an object of the same type.
    virtual bool equal(const Object& other) const { return this == &other; }
    virtual CFHashCode hash() const { return reinterpret_cast<std::uintptr_t>(this) >> 4; }
    virtual std::string describe() const = 0;

    const CFTypeID type_;
    const bool immortal_; // constants: never counted, never freed
    std::atomic<CFIndex> refs_{1};
};

// The object behind a reference when it is of the wanted type, else null (so a wrong or null argument is
// answered, not dereferenced blindly).
template <class T> T* as(CFTypeRef cf, CFTypeID type) {
    auto* object = static_cast<const Object*>(cf);
    if (object == nullptr || object->type_ != type) return nullptr;
    return static_cast<T*>(const_cast<Object*>(object));
}

CFStringRef makeString(std::string utf8);       // +1; the text must be valid UTF-8
const std::string& stringText(CFStringRef str); // empty for null or a non-string
CFErrorRef makeError(CFIndex code, const std::string& description);

CFHashCode hashBytes(const void* bytes, std::size_t length);

} // namespace qcf

struct __CFString final : qcf::Object {
    explicit __CFString(std::string utf8, bool immortal = false);
    bool equal(const Object& other) const override;
    CFHashCode hash() const override;
    std::string describe() const override { return utf8_; }
    std::string utf8_;
    CFIndex utf16Length_;
};

struct __CFNumber final : qcf::Object {
    __CFNumber() : Object(qcf::kNumberType) {}
    bool equal(const Object& other) const override;
    CFHashCode hash() const override;
    std::string describe() const override;
    CFNumberType kind_ = kCFNumberSInt64Type; // one of SInt8/16/32/64, Float32/64
    bool isFloat_ = false;
    SInt64 integer_ = 0;
    Float64 real_ = 0;
};

struct __CFBoolean final : qcf::Object {
    explicit constexpr __CFBoolean(bool value) : Object(qcf::kBooleanType, true), value_(value) {}
    std::string describe() const override { return value_ ? "true" : "false"; }
    const bool value_;
};

struct __CFData final : qcf::Object {
    __CFData() : Object(qcf::kDataType) { bytes_.reserve(1); } // so the byte pointer is never null
    bool equal(const Object& other) const override;
    CFHashCode hash() const override;
    std::string describe() const override;
    std::vector<UInt8> bytes_;
};

struct __CFArray final : qcf::Object {
    explicit __CFArray(const CFArrayCallBacks* callBacks);
    ~__CFArray() override;
    bool equal(const Object& other) const override;
    CFHashCode hash() const override { return values_.size(); }
    std::string describe() const override;
    const void* retain(const void* value) const;
    void release(const void* value) const;
    bool same(const void* a, const void* b) const;
    CFArrayCallBacks callBacks_{};
    bool hasCallBacks_;
    std::vector<const void*> values_;
};

struct __CFDictionary final : qcf::Object {
    __CFDictionary(const CFDictionaryKeyCallBacks* keyCallBacks,
                   const CFDictionaryValueCallBacks* valueCallBacks);
    ~__CFDictionary() override;
    bool equal(const Object& other) const override;
    CFHashCode hash() const override { return entries_.size(); }
    std::string describe() const override;
    struct Entry {
        const void* key;
        const void* value;
        CFHashCode hash;
    };
    CFHashCode keyHash(const void* key) const;
    Entry* find(const void* key);
    void set(const void* key, const void* value);
    void remove(Entry* entry);
    void clear();
    CFDictionaryKeyCallBacks keyCallBacks_{};
    CFDictionaryValueCallBacks valueCallBacks_{};
    bool hasKeyCallBacks_;
    bool hasValueCallBacks_;
    std::vector<Entry> entries_; // insertion order
    qcf::HashIndex index_;       // each key's hash: its place in entries_
};

struct __CFURL final : qcf::Object {
    __CFURL(std::string path, bool isDirectory)
        : Object(qcf::kURLType), path_(std::move(path)), isDirectory_(isDirectory) {}
    bool equal(const Object& other) const override;
    CFHashCode hash() const override { return qcf::hashBytes(path_.data(), path_.size()); }
    std::string describe() const override { return path_; }
    const std::string path_; // absolute, no trailing slash except for "/"
    const bool isDirectory_;
};

struct __CFError final : qcf::Object {
    __CFError(CFStringRef domain, CFIndex code, std::string description)
        : Object(qcf::kErrorType), domain_(domain), code_(code), description_(std::move(description)) {}
    ~__CFError() override { CFRelease(domain_); }
    std::string describe() const override { return description_; }
    CFStringRef domain_;
    CFIndex code_;
    std::string description_;
};
