// SPDX-License-Identifier: MIT
// Numbers, data, arrays and dictionaries. [any-thread] for reading; a mutable object is changed by one
// thread at a time, as on the home platform.
#include "CoreFoundation/CFRuntime.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// ---- Numbers --------------------------------------------------------------------------------------------

namespace {

// Implements number, data, array and dictionary objects, plus the ready-made callback tables that
// let containers own and compare CF objects. A number holds either an integer or a real, and its
// conversions report whether the value survived. A dictionary keeps its entries in a vector in
// insertion order beside an index from key hash to position, and each change must keep the two in
// step. Containers retain what comes in and release what goes out only after their storage is
// updated. Functions taking an existing object convert its reference first and treat a null result
// as empty or as nothing to do.
const void* retainCallBack(CFAllocatorRef, const void* value) {
    return CFRetain(value);
}
void releaseCallBack(CFAllocatorRef, const void* value) {
    CFRelease(value);
}
Boolean equalCallBack(const void* a, const void* b) {
    return CFEqual(a, b);
}
CFHashCode hashCallBack(const void* value) {
    return CFHash(value);
}

// What each creation type is stored as, and how wide its value is in memory (0: unknown type).
struct NumberKind {
    // Aliases fold into one of six stored types, kCFNumberIntType into kCFNumberSInt32Type for
    // example, so later switches need not list them.
    CFNumberType stored;
    bool isFloat;
    // Callers here only test this against 0; the copying code takes its widths from the C types.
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
    // long, CFIndex and NSInteger are all taken as 8 bytes wide, which holds on a 64-bit LP64
    // platform.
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
    // Reached for a value outside the cases above. The 0 makes callers refuse it; the stored type
    // is only a filler.
    return {kCFNumberSInt64Type, false, 0};
}

// An integer into a narrower type keeps its low bits, as a C cast does; false when that changed it.
template <class T> bool storeInteger(SInt64 v, void* out) {
    // 300 into SInt8 keeps the low byte, 44, and the result is false because 300 exceeds 127. The
    // output is written either way.
    T t = static_cast<T>(v);
    std::memcpy(out, &t, sizeof t);
    return v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max();
}

// A real into an integer type: truncated toward zero and saturated at the type's limits (NaN gives 0).
template <class T> bool storeReal(Float64 d, void* out) {
    T t = 0;
    bool exact = false;
    if (!std::isnan(d)) {
        // The bounds are powers of two, which Float64 holds exactly; the largest SInt64, 2^63-1,
        // would itself round up to 2^63. For SInt8 they are -128 and 128, so 127.5 passes and
        // truncates to 127, reported as inexact, while 200 saturates to 127.
        constexpr auto lo = static_cast<Float64>(std::numeric_limits<T>::min());
        constexpr Float64 hi = -lo; // one above the largest value: the limits of T are -2^(n-1) and 2^(n-1)-1
        if (d < lo) {
            t = std::numeric_limits<T>::min();
        } else if (d >= hi) {
            t = std::numeric_limits<T>::max();
        } else {
            // The cast is defined only when the truncated value fits T, which the NaN and limit
            // tests above ensure.
            t = static_cast<T>(d);
            exact = static_cast<Float64>(t) == d;
        }
    }
    // memcpy writes exactly the width of T and asks no alignment of the output.
    std::memcpy(out, &t, sizeof t);
    return exact;
}

// A real as an integer, truncated toward zero and clamped into range (NaN gives 0); exact or not.
bool realToInteger(Float64 d, SInt64& out) {
    if (std::isnan(d)) {
        out = 0;
        return false;
    }
    // SInt64 runs from -2^63 to 2^63-1, so the limit itself is already too large while its
    // negative still fits; hence >= in one test and < in the other.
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
    // Converting back reveals a lost fraction: 2.5 becomes 2, which no longer equals it.
    return static_cast<Float64>(out) == d;
}

bool integerIsExactReal(SInt64 v) {
    constexpr SInt64 exact = SInt64{1} << 53;
    // Float64 has a 53-bit significand, so each integer up to this magnitude has an exact real.
    if (v >= -exact && v <= exact) return true;
    SInt64 back = 0;
    // Beyond 2^53 only some integers fit: 2^53+1 rounds to 2^53 and comes back different, while
    // 2^53+2 survives. realToInteger also handles 2^63-1, which rounds up to 2^63, where a plain
    // cast back would be undefined.
    return realToInteger(static_cast<Float64>(v), back) && back == v;
}

} // namespace

// With these tables a container holds references to CF objects and compares them with CFEqual
// instead of by address, so they must not be used for plain pointers.
const CFArrayCallBacks kCFTypeArrayCallBacks = {0, retainCallBack, releaseCallBack, CFCopyDescription,
                                                equalCallBack};
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {
    0, retainCallBack, releaseCallBack, CFCopyDescription, equalCallBack, hashCallBack};
const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks = kCFTypeDictionaryKeyCallBacks;
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, retainCallBack, releaseCallBack,
                                                                    CFCopyDescription, equalCallBack};

bool __CFNumber::equal(const Object& other) const {
    auto& o = static_cast<const __CFNumber&>(other);
    if (!isFloat_ && !o.isFloat_) return integer_ == o.integer_;
    // NaN counts as equal to NaN, unlike with plain ==, so a NaN number equals itself and can be
    // found again as a key.
    if (isFloat_ && o.isFloat_) return real_ == o.real_ || (std::isnan(real_) && std::isnan(o.real_));
    const __CFNumber& r = isFloat_ ? *this : o;
    const __CFNumber& i = isFloat_ ? o : *this;
    SInt64 asInteger = 0;
    // The real is converted to an integer, not the reverse: the integer 2^53+1 would round to 2^53
    // as a Float64 and match a real it does not equal.
    return realToInteger(r.real_, asInteger) && asInteger == i.integer_;
}

CFHashCode __CFNumber::hash() const {
    // Equal numbers hash alike: an integral real hashes as its integer.
    SInt64 asInteger = integer_;
    // -0.0 hashes as 0, in line with their being equal. 2.5 and reals beyond the SInt64 range
    // equal no integer, so their own bytes can be hashed.
    if (isFloat_ && !realToInteger(real_, asInteger)) {
        // NaNs may differ in their bits yet compare equal above, so one bit pattern stands in for
        // all of them.
        Float64 r = std::isnan(real_) ? std::numeric_limits<Float64>::quiet_NaN() : real_;
        return qcf::hashBytes(&r, sizeof r);
    }
    return qcf::hashBytes(&asInteger, sizeof asInteger);
}

std::string __CFNumber::describe() const {
    if (!isFloat_) return std::to_string(integer_);
    char text[32];
    // 17 significant digits are enough to read back the same Float64. A long result such as
    // -1.7976931348623157e+308 takes 24 characters and fits the buffer.
    std::snprintf(text, sizeof text, "%.17g", real_);
    return text;
}

// valuePtr must point to an aligned C value of the width theType names, since it is read through a
// typed pointer. The value is widened into the integer or real field, while kind_ remembers the
// stored type.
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
        // The conversion to Float64 may already have rounded a large integer, so exactness is
        // judged from the integer, not from d.
        bool exact = n->isFloat_ || integerIsExactReal(n->integer_);
        if (want.stored == kCFNumberFloat64Type) {
            std::memcpy(valuePtr, &d, sizeof d);
            return exact;
        }
        auto f = static_cast<Float32>(d);
        std::memcpy(valuePtr, &f, sizeof f);
        // 16777217 is exact as a Float64 but becomes 16777216 as a Float32, so this gives false.
        // NaN never equals itself and needs its own test.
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
    // Reports the stored type, not the one asked for at creation: a number made as
    // kCFNumberIntType answers kCFNumberSInt32Type.
    return n == nullptr ? kCFNumberSInt64Type : n->kind_;
}

Boolean CFNumberIsFloatType(CFNumberRef number) {
    auto* n = qcf::as<const __CFNumber>(number, qcf::kNumberType);
    return n != nullptr && n->isFloat_;
}

// ---- Data -----------------------------------------------------------------------------------------------

bool __CFData::equal(const Object& other) const {
    return bytes_ == static_cast<const __CFData&>(other).bytes_;
}

CFHashCode __CFData::hash() const {
    // Hashing at most 80 bytes bounds the cost for large data. Equal data still hash alike; data
    // that differ only later merely collide, and equal tells them apart.
    return qcf::hashBytes(bytes_.data(), std::min<std::size_t>(bytes_.size(), 80));
}

std::string __CFData::describe() const {
    return "<CFData " + std::to_string(bytes_.size()) + " bytes>";
}

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
    // A null pointer is fine with length 0 and gives empty data.
    if (length < 0 || (bytes == nullptr && length > 0)) return nullptr;
    auto* d = new __CFData;
    if (length > 0) d->bytes_.assign(bytes, bytes + length);
    return d;
}

CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex capacity) {
    auto* d = new __CFData;
    // Capacity only reserves memory; it is neither a starting length nor an upper limit.
    if (capacity > 0) d->bytes_.reserve(static_cast<std::size_t>(capacity));
    return d;
}

void CFDataAppendBytes(CFMutableDataRef data, const UInt8* bytes, CFIndex length) {
    auto* d = qcf::as<__CFData>(data, qcf::kDataType);
    if (d == nullptr || bytes == nullptr || length <= 0) return;
    d->bytes_.insert(d->bytes_.end(), bytes, bytes + length);
}

void CFDataSetLength(CFMutableDataRef data, CFIndex length) {
    auto* d = qcf::as<__CFData>(data, qcf::kDataType);
    // Growing fills the new bytes with 0 and shrinking cuts the tail. Growth can move the buffer,
    // which outdates pointers handed out earlier.
    if (d != nullptr && length >= 0) d->bytes_.resize(static_cast<std::size_t>(length), 0);
}

const UInt8* CFDataGetBytePtr(CFDataRef data) {
    auto* d = qcf::as<const __CFData>(data, qcf::kDataType);
    // The pointer is borrowed and holds until the data is resized or destroyed. It may be null for
    // empty data, so callers should go by the length.
    return d == nullptr ? nullptr : d->bytes_.data();
}

UInt8* CFDataGetMutableBytePtr(CFMutableDataRef data) {
    auto* d = qcf::as<__CFData>(data, qcf::kDataType);
    return d == nullptr ? nullptr : d->bytes_.data();
}

CFIndex CFDataGetLength(CFDataRef data) {
    auto* d = qcf::as<const __CFData>(data, qcf::kDataType);
    return d == nullptr ? 0 : static_cast<CFIndex>(d->bytes_.size());
}

// ---- Arrays ---------------------------------------------------------------------------------------------

__CFArray::__CFArray(const CFArrayCallBacks* callBacks)
    : Object(qcf::kArrayType), hasCallBacks_(callBacks != nullptr) {
    if (callBacks != nullptr) callBacks_ = *callBacks;
}

__CFArray::~__CFArray() {
    // One release per slot balances the retain made when the slot was filled, even where the same
    // object sits in several slots.
    for (const void* v : values_)
        release(v);
}

const void* __CFArray::retain(const void* value) const {
    // A table may leave out retain; the pointer is then stored as given.
    return hasCallBacks_ && callBacks_.retain != nullptr ? callBacks_.retain(nullptr, value) : value;
}

void __CFArray::release(const void* value) const {
    if (hasCallBacks_ && callBacks_.release != nullptr) callBacks_.release(nullptr, value);
}

bool __CFArray::same(const void* a, const void* b) const {
    return hasCallBacks_ && callBacks_.equal != nullptr ? callBacks_.equal(a, b) != 0 : a == b;
}

bool __CFArray::equal(const Object& other) const {
    auto& o = static_cast<const __CFArray&>(other);
    if (values_.size() != o.values_.size()) return false;
    // Position matters: [1, 2] and [2, 1] already differ at index 0.
    for (std::size_t i = 0; i < values_.size(); ++i)
        if (!same(values_[i], o.values_[i])) return false;
    return true;
}

std::string __CFArray::describe() const {
    return "<CFArray " + std::to_string(values_.size()) + " values>";
}

namespace {

__CFArray* array(CFTypeRef ref) {
    return qcf::as<__CFArray>(ref, qcf::kArrayType);
}

// The part of the range that lies inside the array.
std::pair<std::size_t, std::size_t> clampRange(const __CFArray& a, CFRange range) {
    CFIndex n = static_cast<CFIndex>(a.values_.size());
    CFIndex begin = std::clamp<CFIndex>(range.location, 0, n);
    // Clamping end from begin upward keeps the pair in order: with 3 values, location 5 and length
    // 2 give 3 and 3, and a search over it does nothing.
    CFIndex end = range.length < 0 ? begin : std::clamp<CFIndex>(range.location + range.length, begin, n);
    return {static_cast<std::size_t>(begin), static_cast<std::size_t>(end)};
}

} // namespace

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks) {
    // Refused before anything is allocated. A null values pointer is accepted when numValues is 0.
    if (numValues < 0 || (values == nullptr && numValues > 0)) return nullptr;
    auto* a = new __CFArray(callBacks);
    a->values_.reserve(static_cast<std::size_t>(numValues));
    for (CFIndex i = 0; i < numValues; ++i)
        a->values_.push_back(a->retain(values[i]));
    return a;
}

CFArrayRef CFArrayCreateCopy(CFAllocatorRef alloc, CFArrayRef source) {
    // The result is built just like a mutable copy; only the returned reference type differs. The
    // values themselves are shared, not duplicated.
    return CFArrayCreateMutableCopy(alloc, 0, source);
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex capacity, const CFArrayCallBacks* callBacks) {
    auto* a = new __CFArray(callBacks);
    if (capacity > 0) a->values_.reserve(static_cast<std::size_t>(capacity));
    return a;
}

CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef, CFIndex capacity, CFArrayRef source) {
    auto* s = array(source);
    if (s == nullptr) return nullptr;
    // A source without callbacks gives a copy without them, so plain pointers are not suddenly
    // retained.
    auto* a = new __CFArray(s->hasCallBacks_ ? &s->callBacks_ : nullptr);
    // A negative capacity becomes 0 before the conversion to unsigned, which would turn it into a
    // huge number.
    a->values_.reserve(std::max<std::size_t>(s->values_.size(), capacity > 0 ? capacity : 0));
    for (const void* v : s->values_)
        a->values_.push_back(a->retain(v));
    return a;
}

CFIndex CFArrayGetCount(CFArrayRef ref) {
    auto* a = array(ref);
    return a == nullptr ? 0 : static_cast<CFIndex>(a->values_.size());
}

const void* CFArrayGetValueAtIndex(CFArrayRef ref, CFIndex idx) {
    auto* a = array(ref);
    // The sign is tested before the cast, because a negative index would wrap to a huge unsigned
    // one. A null result can also be a stored null.
    if (a == nullptr || idx < 0 || static_cast<std::size_t>(idx) >= a->values_.size()) return nullptr;
    return a->values_[static_cast<std::size_t>(idx)];
}

CFIndex CFArrayGetFirstIndexOfValue(CFArrayRef ref, CFRange range, const void* value) {
    auto* a = array(ref);
    if (a == nullptr) return kCFNotFound;
    auto [begin, end] = clampRange(*a, range);
    for (std::size_t i = begin; i < end; ++i)
        if (a->same(a->values_[i], value)) return static_cast<CFIndex>(i);
    // A hit is reported as an index from the start of the array, not from the start of the range.
    return kCFNotFound;
}

Boolean CFArrayContainsValue(CFArrayRef ref, CFRange range, const void* value) {
    return CFArrayGetFirstIndexOfValue(ref, range, value) != kCFNotFound;
}

void CFArrayAppendValue(CFMutableArrayRef ref, const void* value) {
    if (auto* a = array(ref)) a->values_.push_back(a->retain(value));
}

void CFArrayInsertValueAtIndex(CFMutableArrayRef ref, CFIndex idx, const void* value) {
    auto* a = array(ref);
    // With 3 values, index 3 inserts at the end and index 4 is ignored.
    if (a == nullptr || idx < 0 || static_cast<std::size_t>(idx) > a->values_.size()) return;
    a->values_.insert(a->values_.begin() + idx, a->retain(value));
}

void CFArraySetValueAtIndex(CFMutableArrayRef ref, CFIndex idx, const void* value) {
    auto* a = array(ref);
    if (a == nullptr || idx < 0 || static_cast<std::size_t>(idx) > a->values_.size()) return;
    // Setting one past the last value appends, with no old value to release.
    if (static_cast<std::size_t>(idx) == a->values_.size()) {
        a->values_.push_back(a->retain(value));
        return;
    }
    const void* old = a->values_[static_cast<std::size_t>(idx)];
    // Retaining first keeps the object alive when the new and the old value are the same.
    a->values_[static_cast<std::size_t>(idx)] = a->retain(value);
    a->release(old);
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef ref, CFIndex idx) {
    auto* a = array(ref);
    if (a == nullptr || idx < 0 || static_cast<std::size_t>(idx) >= a->values_.size()) return;
    // The pointer is saved because erase moves the later values down over this slot.
    const void* old = a->values_[static_cast<std::size_t>(idx)];
    a->values_.erase(a->values_.begin() + idx);
    a->release(old);
}

void CFArrayRemoveAllValues(CFMutableArrayRef ref) {
    auto* a = array(ref);
    if (a == nullptr) return;
    std::vector<const void*> old;
    // After the swap the array is empty, so a release callback that reaches it sees a consistent
    // state and not half-released slots.
    old.swap(a->values_);
    for (const void* v : old)
        a->release(v);
}

// ---- Dictionaries ---------------------------------------------------------------------------------------

__CFDictionary::__CFDictionary(const CFDictionaryKeyCallBacks* keyCallBacks,
                               const CFDictionaryValueCallBacks* valueCallBacks)
    : Object(qcf::kDictionaryType), hasKeyCallBacks_(keyCallBacks != nullptr),
      hasValueCallBacks_(valueCallBacks != nullptr) {
    // Keys and values have separate tables, so a dictionary can own its keys while its values stay
    // plain pointers.
    if (keyCallBacks != nullptr) keyCallBacks_ = *keyCallBacks;
    if (valueCallBacks != nullptr) valueCallBacks_ = *valueCallBacks;
}

__CFDictionary::~__CFDictionary() {
    clear();
}

CFHashCode __CFDictionary::keyHash(const void* key) const {
    if (hasKeyCallBacks_ && keyCallBacks_.hash != nullptr) return keyCallBacks_.hash(key);
    // Without a hash callback the address itself is the hash, which suits keys compared by
    // address.
    return reinterpret_cast<std::uintptr_t>(key);
}

__CFDictionary::Entry* __CFDictionary::find(const void* key) {
    const bool byValue = hasKeyCallBacks_ && keyCallBacks_.equal != nullptr;
    // The hash only narrows the candidates; the lambda compares the actual keys, so different keys
    // with the same hash stay apart.
    const std::size_t place = index_.find(keyHash(key), [&](std::size_t at) {
        const void* k = entries_[at].key;
        return byValue ? keyCallBacks_.equal(k, key) != 0 : k == key;
    });
    // The result points into entries_, so it must not be kept across an insertion or removal,
    // which can move the entries.
    return place == qcf::HashIndex::npos ? nullptr : &entries_[place];
}

void __CFDictionary::remove(Entry* entry) {
    // The entry is copied because the erase below overwrites or ends its slot, while its key and
    // value are still needed for release.
    const Entry old = *entry;
    entries_.erase(entries_.begin() + (entry - entries_.data()));
    // The entries after it moved down by one; removal is rare beside lookup, so the index is made anew.
    index_.clear();
    // With four entries, removing place 1 moves 2 and 3 to 1 and 2. The hash saved in each entry
    // spares a call to the key's hash callback.
    for (std::size_t place = 0; place < entries_.size(); ++place)
        index_.add(entries_[place].hash, place);
    // Releases come last, once vector and index agree again, since a callback may run code that
    // uses this dictionary.
    if (hasKeyCallBacks_ && keyCallBacks_.release != nullptr) keyCallBacks_.release(nullptr, old.key);
    if (hasValueCallBacks_ && valueCallBacks_.release != nullptr) valueCallBacks_.release(nullptr, old.value);
}

void __CFDictionary::set(const void* key, const void* value) {
    // Retain the new value before releasing the old, which may be the same object.
    if (hasValueCallBacks_ && valueCallBacks_.retain != nullptr)
        value = valueCallBacks_.retain(nullptr, value);
    // For a key already present the stored key stays and the caller's is not retained; only the
    // value changes, and the entry keeps its place.
    if (Entry* e = find(key)) {
        const void* old = e->value;
        e->value = value;
        if (hasValueCallBacks_ && valueCallBacks_.release != nullptr) valueCallBacks_.release(nullptr, old);
        return;
    }
    CFHashCode h = keyHash(key);
    if (hasKeyCallBacks_ && keyCallBacks_.retain != nullptr) key = keyCallBacks_.retain(nullptr, key);
    // The size before push_back is the place the new entry will get, so this line must come first.
    index_.add(h, entries_.size());
    entries_.push_back(Entry{key, value, h});
}

void __CFDictionary::clear() {
    std::vector<Entry> old;
    // Entries and index are both emptied before any callback runs; the releases then work from the
    // local vector.
    old.swap(entries_);
    index_.clear();
    for (Entry& e : old) {
        if (hasKeyCallBacks_ && keyCallBacks_.release != nullptr) keyCallBacks_.release(nullptr, e.key);
        if (hasValueCallBacks_ && valueCallBacks_.release != nullptr)
            valueCallBacks_.release(nullptr, e.value);
    }
}

bool __CFDictionary::equal(const Object& other) const {
    // find is not const, hence the cast; the other dictionary is only read.
    auto& o = const_cast<__CFDictionary&>(static_cast<const __CFDictionary&>(other));
    // Keys are unique within a dictionary, so with equal counts it is enough to find each key of
    // this one in the other. Insertion order plays no part.
    if (entries_.size() != o.entries_.size()) return false;
    bool byValue = hasValueCallBacks_ && valueCallBacks_.equal != nullptr;
    for (const Entry& e : entries_) {
        Entry* match = o.find(e.key);
        if (match == nullptr) return false;
        if (byValue ? valueCallBacks_.equal(e.value, match->value) == 0 : e.value != match->value)
            return false;
    }
    return true;
}

std::string __CFDictionary::describe() const {
    return "<CFDictionary " + std::to_string(entries_.size()) + " pairs>";
}

namespace {
__CFDictionary* dictionary(CFTypeRef ref) {
    return qcf::as<__CFDictionary>(ref, qcf::kDictionaryType);
}
} // namespace

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values, CFIndex numValues,
                                   const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) {
    if (numValues < 0 || (numValues > 0 && (keys == nullptr || values == nullptr))) return nullptr;
    auto* d = new __CFDictionary(keyCallBacks, valueCallBacks);
    // Going through set means a repeated key keeps its first place and ends up with its last
    // value.
    for (CFIndex i = 0; i < numValues; ++i)
        d->set(keys[i], values[i]);
    return d;
}

CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef alloc, CFDictionaryRef source) {
    return CFDictionaryCreateMutableCopy(alloc, 0, source);
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
    auto* d = new __CFDictionary(keyCallBacks, valueCallBacks);
    if (capacity > 0) {
        // Both structures grow with each new key, so room is reserved in both.
        d->entries_.reserve(static_cast<std::size_t>(capacity));
        d->index_.reserve(static_cast<std::size_t>(capacity));
    }
    return d;
}

CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef, CFIndex, CFDictionaryRef source) {
    auto* s = dictionary(source);
    if (s == nullptr) return nullptr;
    auto* d = new __CFDictionary(s->hasKeyCallBacks_ ? &s->keyCallBacks_ : nullptr,
                                 s->hasValueCallBacks_ ? &s->valueCallBacks_ : nullptr);
    // Adding the pairs through set retains them for the copy, builds a fresh index and keeps the
    // source's order. The capacity argument is not used.
    for (const auto& e : s->entries_)
        d->set(e.key, e.value);
    return d;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef ref) {
    auto* d = dictionary(ref);
    return d == nullptr ? 0 : static_cast<CFIndex>(d->entries_.size());
}

const void* CFDictionaryGetValue(CFDictionaryRef ref, const void* key) {
    auto* d = dictionary(ref);
    if (d == nullptr) return nullptr;
    auto* e = d->find(key);
    // Null can mean a missing key or a stored null; CFDictionaryGetValueIfPresent tells them
    // apart. The value is borrowed, not retained.
    return e == nullptr ? nullptr : e->value;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef ref, const void* key, const void** value) {
    auto* d = dictionary(ref);
    auto* e = d == nullptr ? nullptr : d->find(key);
    // For a missing key the caller's variable is left as it was. A null value pointer turns the
    // call into a plain presence test.
    if (e != nullptr && value != nullptr) *value = e->value;
    return e != nullptr;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef ref, const void* key) {
    auto* d = dictionary(ref);
    return d != nullptr && d->find(key) != nullptr;
}

void CFDictionaryGetKeysAndValues(CFDictionaryRef ref, const void** keys, const void** values) {
    auto* d = dictionary(ref);
    if (d == nullptr) return;
    // Each buffer passed must have room for CFDictionaryGetCount pointers. Equal positions in the
    // two buffers belong to one pair, in insertion order, and either buffer may be null.
    for (std::size_t i = 0; i < d->entries_.size(); ++i) {
        if (keys != nullptr) keys[i] = d->entries_[i].key;
        if (values != nullptr) values[i] = d->entries_[i].value;
    }
}

void CFDictionarySetValue(CFMutableDictionaryRef ref, const void* key, const void* value) {
    if (auto* d = dictionary(ref)) d->set(key, value);
}

void CFDictionaryAddValue(CFMutableDictionaryRef ref, const void* key, const void* value) {
    auto* d = dictionary(ref);
    // An existing key keeps its current value; CFDictionarySetValue is the call that overwrites.
    if (d != nullptr && d->find(key) == nullptr) d->set(key, value);
}

void CFDictionaryReplaceValue(CFMutableDictionaryRef ref, const void* key, const void* value) {
    auto* d = dictionary(ref);
    // The counterpart of adding: a missing key is not inserted.
    if (d != nullptr && d->find(key) != nullptr) d->set(key, value);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef ref, const void* key) {
    auto* d = dictionary(ref);
    auto* e = d == nullptr ? nullptr : d->find(key);
    // The entry goes straight from find to remove with nothing in between, as any change to the
    // dictionary could invalidate the pointer.
    if (e != nullptr) d->remove(e);
}

void CFDictionaryRemoveAllValues(CFMutableDictionaryRef ref) {
    if (auto* d = dictionary(ref)) d->clear();
}
