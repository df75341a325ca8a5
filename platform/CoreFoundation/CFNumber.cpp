// SPDX-License-Identifier: MIT
// CFNumber: numbers stored as a 64-bit integer or a 64-bit real, read back as any type with the home
// platform's rules for rounding and range. [any-thread]: a number never changes after creation.
#include "CoreFoundation/CFRuntime.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// What each creation type is stored as, and how wide its value is in memory (0: unknown type).
struct NumberKind {
    CFNumberType stored;
    bool isFloat;
    int bytes;
};

NumberKind kindOf(CFNumberType type) {
    switch (type) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType:
        return {kCFNumberSInt8Type, false, 1};
    case kCFNumberSInt16Type:
    case kCFNumberShortType:
        return {kCFNumberSInt16Type, false, 2};
    case kCFNumberSInt32Type:
    case kCFNumberIntType:
        return {kCFNumberSInt32Type, false, 4};
    case kCFNumberSInt64Type:
    case kCFNumberLongType:
    case kCFNumberLongLongType:
    case kCFNumberCFIndexType:
    case kCFNumberNSIntegerType:
        return {kCFNumberSInt64Type, false, 8};
    case kCFNumberFloat32Type:
    case kCFNumberFloatType:
        return {kCFNumberFloat32Type, true, 4};
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType:
    case kCFNumberCGFloatType:
        return {kCFNumberFloat64Type, true, 8};
    }
    return {kCFNumberSInt64Type, false, 0};
}

// An integer into a narrower type keeps its low bits, as a C cast does; false when that changed it.
template <class T> bool storeInteger(SInt64 v, void* out) {
    T t = static_cast<T>(v);
    std::memcpy(out, &t, sizeof t);
    return v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max();
}

// A real into an integer type: truncated toward zero and saturated at the type's limits (NaN gives 0).
template <class T> bool storeReal(Float64 d, void* out) {
    T t = 0;
    bool exact = false;
    if (!std::isnan(d)) {
        constexpr auto lo = static_cast<Float64>(std::numeric_limits<T>::min());
        constexpr Float64 hi = -lo; // one above the largest value: the limits of T are -2^(n-1) and 2^(n-1)-1
        if (d < lo) {
            t = std::numeric_limits<T>::min();
        } else if (d >= hi) {
            t = std::numeric_limits<T>::max();
        } else {
            t = static_cast<T>(d);
            exact = static_cast<Float64>(t) == d;
        }
    }
    std::memcpy(out, &t, sizeof t);
    return exact;
}

// A real as an integer, truncated toward zero and clamped into range (NaN gives 0); exact or not.
bool realToInteger(Float64 d, SInt64& out) {
    if (std::isnan(d)) {
        out = 0;
        return false;
    }
    constexpr Float64 limit = 9223372036854775808.0; // 2^63
    if (d >= limit) {
        out = std::numeric_limits<SInt64>::max();
        return false;
    }
    if (d < -limit) {
        out = std::numeric_limits<SInt64>::min();
        return false;
    }
    out = static_cast<SInt64>(d);
    return static_cast<Float64>(out) == d;
}

bool integerIsExactReal(SInt64 v) {
    constexpr SInt64 exact = SInt64{1} << 53;
    if (v >= -exact && v <= exact) return true;
    SInt64 back = 0;
    return realToInteger(static_cast<Float64>(v), back) && back == v;
}

} // namespace

bool __CFNumber::equal(const Object& other) const {
    auto& o = static_cast<const __CFNumber&>(other);
    if (!isFloat_ && !o.isFloat_) return integer_ == o.integer_;
    if (isFloat_ && o.isFloat_) return real_ == o.real_ || (std::isnan(real_) && std::isnan(o.real_));
    const __CFNumber& r = isFloat_ ? *this : o;
    const __CFNumber& i = isFloat_ ? o : *this;
    SInt64 asInteger = 0;
    return realToInteger(r.real_, asInteger) && asInteger == i.integer_;
}

CFHashCode __CFNumber::hash() const {
    // Equal numbers hash alike: an integral real hashes as its integer.
    SInt64 asInteger = integer_;
    if (isFloat_ && !realToInteger(real_, asInteger)) {
        Float64 r = std::isnan(real_) ? std::numeric_limits<Float64>::quiet_NaN() : real_;
        return qcf::hashBytes(&r, sizeof r);
    }
    return qcf::hashBytes(&asInteger, sizeof asInteger);
}

std::string __CFNumber::describe() const {
    if (!isFloat_) return std::to_string(integer_);
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", real_);
    return text;
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType theType, const void* valuePtr) {
    NumberKind kind = kindOf(theType);
    if (kind.bytes == 0 || valuePtr == nullptr) return nullptr;
    auto* n = new __CFNumber;
    n->kind_ = kind.stored;
    n->isFloat_ = kind.isFloat;
    switch (kind.stored) {
    case kCFNumberSInt8Type:
        n->integer_ = *static_cast<const SInt8*>(valuePtr);
        break;
    case kCFNumberSInt16Type:
        n->integer_ = *static_cast<const SInt16*>(valuePtr);
        break;
    case kCFNumberSInt32Type:
        n->integer_ = *static_cast<const SInt32*>(valuePtr);
        break;
    case kCFNumberFloat32Type:
        n->real_ = *static_cast<const Float32*>(valuePtr);
        break;
    case kCFNumberFloat64Type:
        n->real_ = *static_cast<const Float64*>(valuePtr);
        break;
    default:
        n->integer_ = *static_cast<const SInt64*>(valuePtr);
        break;
    }
    return n;
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr) {
    auto* n = qcf::as<const __CFNumber>(number, qcf::kNumberType);
    NumberKind want = kindOf(theType);
    if (n == nullptr || valuePtr == nullptr || want.bytes == 0) return false;
    if (want.isFloat) {
        Float64 d = n->isFloat_ ? n->real_ : static_cast<Float64>(n->integer_);
        bool exact = n->isFloat_ || integerIsExactReal(n->integer_);
        if (want.stored == kCFNumberFloat64Type) {
            std::memcpy(valuePtr, &d, sizeof d);
            return exact;
        }
        auto f = static_cast<Float32>(d);
        std::memcpy(valuePtr, &f, sizeof f);
        return exact && (static_cast<Float64>(f) == d || std::isnan(d));
    }
    if (n->isFloat_) {
        switch (want.stored) {
        case kCFNumberSInt8Type:
            return storeReal<SInt8>(n->real_, valuePtr);
        case kCFNumberSInt16Type:
            return storeReal<SInt16>(n->real_, valuePtr);
        case kCFNumberSInt32Type:
            return storeReal<SInt32>(n->real_, valuePtr);
        default:
            return storeReal<SInt64>(n->real_, valuePtr);
        }
    }
    switch (want.stored) {
    case kCFNumberSInt8Type:
        return storeInteger<SInt8>(n->integer_, valuePtr);
    case kCFNumberSInt16Type:
        return storeInteger<SInt16>(n->integer_, valuePtr);
    case kCFNumberSInt32Type:
        return storeInteger<SInt32>(n->integer_, valuePtr);
    default:
        return storeInteger<SInt64>(n->integer_, valuePtr);
    }
}

CFNumberType CFNumberGetType(CFNumberRef number) {
    auto* n = qcf::as<const __CFNumber>(number, qcf::kNumberType);
    return n == nullptr ? kCFNumberSInt64Type : n->kind_;
}

Boolean CFNumberIsFloatType(CFNumberRef number) {
    auto* n = qcf::as<const __CFNumber>(number, qcf::kNumberType);
    return n != nullptr && n->isFloat_;
}
