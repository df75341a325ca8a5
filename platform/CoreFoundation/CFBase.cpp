// SPDX-License-Identifier: MIT
// Reference counting, identity, equality and hashing shared by every CF object; booleans and errors.
// [any-thread]
#include "CoreFoundation/CFRuntime.h"

#include <climits>

namespace {
// constinit requires compile-time initialisation, so both objects are ready before any dynamic
// initialiser in the program can use them.
constinit __CFBoolean trueObject{true};
constinit __CFBoolean falseObject{false};
} // namespace

const CFBooleanRef kCFBooleanTrue = &trueObject;
const CFBooleanRef kCFBooleanFalse = &falseObject;
const CFStringRef kCFErrorDomainCocoa = __CFStringMakeConstantString("NSCocoaErrorDomain");

// Returns its argument so that a retain can be written inside an expression, as CFCopyDescription
// does. Null passes through, and immortal objects skip the counter. Relaxed order is enough
// because the caller already holds a reference that keeps the object alive.
CFTypeRef CFRetain(CFTypeRef cf) {
    auto* object = static_cast<const qcf::Object*>(cf);
    if (object != nullptr && !object->immortal_)
        const_cast<qcf::Object*>(object)->refs_.fetch_add(1, std::memory_order_relaxed);
    return cf;
}

// fetch_sub returns the count from before the drop, so 1 means this was the last reference: going
// from 2 to 1 keeps the object, from 1 to 0 deletes it. Null and immortal objects are left alone.
void CFRelease(CFTypeRef cf) {
    auto* object = const_cast<qcf::Object*>(static_cast<const qcf::Object*>(cf));
    if (object == nullptr || object->immortal_) return;
    // acq_rel: the thread that frees must see every write made by the threads that dropped earlier
    // references.
    if (object->refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete object;
}

// A snapshot that other threads may change at once, so it cannot decide whether an object may be
// modified or freed. LONG_MAX marks an immortal object, 0 a null reference.
CFIndex CFGetRetainCount(CFTypeRef cf) {
    auto* object = static_cast<const qcf::Object*>(cf);
    if (object == nullptr) return 0;
    if (object->immortal_) return LONG_MAX;
    return object->refs_.load(std::memory_order_relaxed);
}

CFTypeID CFGetTypeID(CFTypeRef cf) {
    auto* object = static_cast<const qcf::Object*>(cf);
    return object == nullptr ? qcf::kNotAnObject : object->type_;
}

Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2) {
    // Identical references need no virtual call, but two nulls compare unequal.
    if (cf1 == cf2) return cf1 != nullptr;
    auto* a = static_cast<const qcf::Object*>(cf1);
    auto* b = static_cast<const qcf::Object*>(cf2);
    // The type check comes first, so equal() receives an object of its own type.
    if (a == nullptr || b == nullptr || a->type_ != b->type_) return false;
    return a->equal(*b);
}

CFHashCode CFHash(CFTypeRef cf) {
    auto* object = static_cast<const qcf::Object*>(cf);
    return object == nullptr ? 0 : object->hash();
}

CFStringRef CFCopyDescription(CFTypeRef cf) {
    auto* object = static_cast<const qcf::Object*>(cf);
    if (object == nullptr) return nullptr;
    // A string is its own description. The retain keeps the Copy rule: the caller owns the result
    // and releases it, whichever branch supplied it.
    if (object->type_ == qcf::kStringType) return static_cast<CFStringRef>(CFRetain(cf));
    return qcf::makeString(object->describe());
}

// This getter and those below return the constants that CFGetTypeID reads from type_, so the two
// can be compared directly.
CFTypeID CFStringGetTypeID() {
    return qcf::kStringType;
}
CFTypeID CFNumberGetTypeID() {
    return qcf::kNumberType;
}
CFTypeID CFDataGetTypeID() {
    return qcf::kDataType;
}
CFTypeID CFArrayGetTypeID() {
    return qcf::kArrayType;
}
CFTypeID CFDictionaryGetTypeID() {
    return qcf::kDictionaryType;
}
CFTypeID CFBooleanGetTypeID() {
    return qcf::kBooleanType;
}
CFTypeID CFURLGetTypeID() {
    return qcf::kURLType;
}
CFTypeID CFBundleGetTypeID() {
    return qcf::kBundleType;
}
CFTypeID CFErrorGetTypeID() {
    return qcf::kErrorType;
}

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
    auto* object = qcf::as<const __CFBoolean>(boolean, qcf::kBooleanType);
    return object != nullptr && object->value_;
}

CFHashCode qcf::hashBytes(const void* bytes, std::size_t length) {
    // FNV-1a, 64 bit: cheap and good enough for the small keys of property lists.
    auto* p = static_cast<const unsigned char*>(bytes);
    // The starting value is also the result for zero bytes. The arithmetic is unsigned, so
    // overflow in the multiplication wraps by definition, and the order, XOR before multiply, is
    // what makes this the 1a variant.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < length; ++i)
        h = (h ^ p[i]) * 0x100000001b3ull;
    return static_cast<CFHashCode>(h);
}

CFErrorRef qcf::makeError(CFIndex code, const std::string& description) {
    return new __CFError(kCFErrorDomainCocoa, code, description);
}

// The domain is validated before it is retained, so the null return leaves no reference behind.
// The error stores the caller's domain object itself, hence the retain, but takes the description
// as text.
CFErrorRef CFErrorCreate(CFAllocatorRef, CFStringRef domain, CFIndex code, CFStringRef description) {
    if (qcf::as<const __CFString>(domain, qcf::kStringType) == nullptr) return nullptr;
    CFRetain(domain);
    return new __CFError(domain, code, qcf::stringText(description));
}

// A Get call: the domain is not retained for the caller, who must retain it to use it beyond the
// error's lifetime.
CFStringRef CFErrorGetDomain(CFErrorRef err) {
    auto* error = qcf::as<const __CFError>(err, qcf::kErrorType);
    return error == nullptr ? nullptr : error->domain_;
}

CFIndex CFErrorGetCode(CFErrorRef err) {
    auto* error = qcf::as<const __CFError>(err, qcf::kErrorType);
    // This 0 looks the same as a real code of 0, so check the reference first where the difference
    // matters.
    return error == nullptr ? 0 : error->code_;
}

CFStringRef CFErrorCopyDescription(CFErrorRef err) {
    auto* error = qcf::as<const __CFError>(err, qcf::kErrorType);
    // Builds a new string for each call, which the caller releases.
    return error == nullptr ? nullptr : qcf::makeString(error->description_);
}
