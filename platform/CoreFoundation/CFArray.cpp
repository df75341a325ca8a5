// SPDX-License-Identifier: MIT
// CFArray: ordered values held through the array's callbacks. [any-thread] for reading; a mutable one is
// changed by one thread at a time, as on the home platform.
#include "CoreFoundation/CFRuntime.h"

#include <algorithm>
#include <utility>

// Keeps an ordered vector of opaque pointers whose ownership follows a callback table given at
// creation. Values enter through retain, whose result is what gets stored, and leave through
// release; comparisons go through same. Functions that take an existing array convert the
// reference first, then check the index, then touch the vector, so a failed conversion or a bad
// index ends in null, zero, kCFNotFound or no change. Getters hand out the stored pointer without
// retaining it, so it is borrowed from the array.
__CFArray::__CFArray(const CFArrayCallBacks* callBacks)
    : Object(qcf::kArrayType), hasCallBacks_(callBacks != nullptr) {
    // The table is copied, so the caller's struct need not outlive the array.
    if (callBacks != nullptr) callBacks_ = *callBacks;
}

__CFArray::~__CFArray() {
    for (const void* v : values_)
        release(v);
}

const void* __CFArray::retain(const void* value) const {
    // Callers store whatever the callback returns, so a retain that hands back a different
    // pointer, such as a copy, works too.
    return hasCallBacks_ && callBacks_.retain != nullptr ? callBacks_.retain(nullptr, value) : value;
}

void __CFArray::release(const void* value) const {
    if (hasCallBacks_ && callBacks_.release != nullptr) callBacks_.release(nullptr, value);
}

bool __CFArray::same(const void* a, const void* b) const {
    // Without an equal callback, two values match only when their addresses do.
    return hasCallBacks_ && callBacks_.equal != nullptr ? callBacks_.equal(a, b) != 0 : a == b;
}

bool __CFArray::equal(const Object& other) const {
    // The cast is unchecked, so the caller must pass another array. Only this array's callbacks
    // decide whether elements match.
    auto& o = static_cast<const __CFArray&>(other);
    if (values_.size() != o.values_.size()) return false;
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
    // With 4 values, location -2 and length 5 give begin 0 and end 3: the part before index 0 is
    // cut off, not shifted into the array. A negative length gives an empty range.
    CFIndex begin = std::clamp<CFIndex>(range.location, 0, n);
    CFIndex end = range.length < 0 ? begin : std::clamp<CFIndex>(range.location + range.length, begin, n);
    return {static_cast<std::size_t>(begin), static_cast<std::size_t>(end)};
}

} // namespace

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks) {
    if (numValues < 0 || (values == nullptr && numValues > 0)) return nullptr;
    auto* a = new __CFArray(callBacks);
    a->values_.reserve(static_cast<std::size_t>(numValues));
    for (CFIndex i = 0; i < numValues; ++i)
        a->values_.push_back(a->retain(values[i]));
    return a;
}

CFArrayRef CFArrayCreateCopy(CFAllocatorRef alloc, CFArrayRef source) {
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
    // The copy takes over the source's table, so it retains and later releases the shared values
    // by the same rule.
    auto* a = new __CFArray(s->hasCallBacks_ ? &s->callBacks_ : nullptr);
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
    if (a == nullptr || idx < 0 || static_cast<std::size_t>(idx) >= a->values_.size()) return nullptr;
    return a->values_[static_cast<std::size_t>(idx)];
}

CFIndex CFArrayGetFirstIndexOfValue(CFArrayRef ref, CFRange range, const void* value) {
    auto* a = array(ref);
    if (a == nullptr) return kCFNotFound;
    auto [begin, end] = clampRange(*a, range);
    for (std::size_t i = begin; i < end; ++i)
        if (a->same(a->values_[i], value)) return static_cast<CFIndex>(i);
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
    // An idx equal to the count is allowed and inserts at the end.
    if (a == nullptr || idx < 0 || static_cast<std::size_t>(idx) > a->values_.size()) return;
    a->values_.insert(a->values_.begin() + idx, a->retain(value));
}

void CFArraySetValueAtIndex(CFMutableArrayRef ref, CFIndex idx, const void* value) {
    auto* a = array(ref);
    if (a == nullptr || idx < 0 || static_cast<std::size_t>(idx) > a->values_.size()) return;
    if (static_cast<std::size_t>(idx) == a->values_.size()) {
        a->values_.push_back(a->retain(value));
        return;
    }
    const void* old = a->values_[static_cast<std::size_t>(idx)];
    // The new value is retained before the old one is released; if both are the same object, the
    // other order could destroy it in between.
    a->values_[static_cast<std::size_t>(idx)] = a->retain(value);
    a->release(old);
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef ref, CFIndex idx) {
    auto* a = array(ref);
    if (a == nullptr || idx < 0 || static_cast<std::size_t>(idx) >= a->values_.size()) return;
    const void* old = a->values_[static_cast<std::size_t>(idx)];
    // The slot goes before the release, so a release callback that looks at the array no longer
    // finds the dying value.
    a->values_.erase(a->values_.begin() + idx);
    a->release(old);
}

void CFArrayRemoveAllValues(CFMutableArrayRef ref) {
    auto* a = array(ref);
    if (a == nullptr) return;
    std::vector<const void*> old;
    // The array is already empty when the callbacks run, so code they trigger cannot disturb this
    // loop.
    old.swap(a->values_);
    for (const void* v : old)
        a->release(v);
}
