// SPDX-License-Identifier: MIT
// CFDictionary: key-value pairs in insertion order, found through a hash index, held through the
// dictionary's callbacks. [any-thread] for reading; a mutable one is changed by one thread at a time, as on
// the home platform.
#include "CoreFoundation/CFRuntime.h"

#include <algorithm>

__CFDictionary::__CFDictionary(const CFDictionaryKeyCallBacks* keyCallBacks,
                               const CFDictionaryValueCallBacks* valueCallBacks)
    : Object(qcf::kDictionaryType), hasKeyCallBacks_(keyCallBacks != nullptr),
      hasValueCallBacks_(valueCallBacks != nullptr) {
    // The callback structs are copied, so the caller's need not outlive this call. Without one,
    // its flag stays false and the keys or values are held as bare pointers, with no retain or
    // release, and compared by address.
    if (keyCallBacks != nullptr) keyCallBacks_ = *keyCallBacks;
    if (valueCallBacks != nullptr) valueCallBacks_ = *valueCallBacks;
}

__CFDictionary::~__CFDictionary() {
    clear();
}

// Must agree with the comparison in find(): keys that the equal callback calls equal need the same
// hash, or a lookup can miss them. With no hash callback the address itself is the hash.
CFHashCode __CFDictionary::keyHash(const void* key) const {
    if (hasKeyCallBacks_ && keyCallBacks_.hash != nullptr) return keyCallBacks_.hash(key);
    return reinterpret_cast<std::uintptr_t>(key);
}

__CFDictionary::Entry* __CFDictionary::find(const void* key) {
    const bool byValue = hasKeyCallBacks_ && keyCallBacks_.equal != nullptr;
    // The index holds places in entries_, not keys, so the lambda turns each candidate place back
    // into its key and compares that with the one sought.
    const std::size_t place = index_.find(keyHash(key), [&](std::size_t at) {
        const void* k = entries_[at].key;
        return byValue ? keyCallBacks_.equal(k, key) != 0 : k == key;
    });
    // The result points into the entries_ vector. Adding or removing an entry can move the storage
    // or shift its contents, so use the pointer before any such change.
    return place == qcf::HashIndex::npos ? nullptr : &entries_[place];
}

void __CFDictionary::remove(Entry* entry) {
    // Copied first because erase() moves later entries over this slot, and the key and value are
    // still needed for the release calls below.
    const Entry old = *entry;
    entries_.erase(entries_.begin() + (entry - entries_.data()));
    // The entries after it moved down by one; removal is rare beside lookup, so the index is made anew.
    index_.clear();
    // With A, B, C at places 0, 1, 2, removing B leaves C at place 1 while the old index still
    // says 2. The hash saved in each entry lets the rebuild run without calling the key callbacks.
    for (std::size_t place = 0; place < entries_.size(); ++place)
        index_.add(entries_[place].hash, place);
    // Released last, when entries_ and the index agree again, so a callback that reads this
    // dictionary finds it consistent.
    if (hasKeyCallBacks_ && keyCallBacks_.release != nullptr) keyCallBacks_.release(nullptr, old.key);
    if (hasValueCallBacks_ && valueCallBacks_.release != nullptr) valueCallBacks_.release(nullptr, old.value);
}

void __CFDictionary::set(const void* key, const void* value) {
    // Retain the new value before releasing the old, which may be the same object.
    if (hasValueCallBacks_ && valueCallBacks_.retain != nullptr)
        value = valueCallBacks_.retain(nullptr, value);
    // An existing key keeps its stored key object and its place in the order; only the value
    // changes, and the key passed in is not retained.
    if (Entry* e = find(key)) {
        const void* old = e->value;
        e->value = value;
        if (hasValueCallBacks_ && valueCallBacks_.release != nullptr) valueCallBacks_.release(nullptr, old);
        return;
    }
    CFHashCode h = keyHash(key);
    // The retain callback may return a different pointer, and that returned pointer is the one
    // stored and later released.
    if (hasKeyCallBacks_ && keyCallBacks_.retain != nullptr) key = keyCallBacks_.retain(nullptr, key);
    // The size before push_back is the place the new entry is about to take, so these two lines
    // must stay in this order.
    index_.add(h, entries_.size());
    entries_.push_back(Entry{key, value, h});
}

void __CFDictionary::clear() {
    std::vector<Entry> old;
    // Swapping the entries out first means release callbacks run against a dictionary that is
    // already empty, and cannot disturb the vector being walked.
    old.swap(entries_);
    index_.clear();
    for (Entry& e : old) {
        if (hasKeyCallBacks_ && keyCallBacks_.release != nullptr) keyCallBacks_.release(nullptr, e.key);
        if (hasValueCallBacks_ && valueCallBacks_.release != nullptr)
            valueCallBacks_.release(nullptr, e.value);
    }
}

// Order does not matter: each key is looked up in the other dictionary. As the sizes match and
// keys are unique within each, checking one direction is enough. Keys are compared by the other's
// callbacks, values by this one's.
bool __CFDictionary::equal(const Object& other) const {
    // The const_cast is needed only because find() is not const; nothing is changed here.
    auto& o = const_cast<__CFDictionary&>(static_cast<const __CFDictionary&>(other));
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
    for (CFIndex i = 0; i < numValues; ++i)
        d->set(keys[i], values[i]);
    return d;
}

// Makes a separate dictionary rather than retaining the source, so later changes to a mutable
// source do not show in the copy.
CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef alloc, CFDictionaryRef source) {
    return CFDictionaryCreateMutableCopy(alloc, 0, source);
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
    auto* d = new __CFDictionary(keyCallBacks, valueCallBacks);
    // The capacity is a hint, not a limit. Both the entries and the index are reserved, since they
    // grow together; zero or a negative number reserves nothing.
    if (capacity > 0) {
        d->entries_.reserve(static_cast<std::size_t>(capacity));
        d->index_.reserve(static_cast<std::size_t>(capacity));
    }
    return d;
}

CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef, CFIndex, CFDictionaryRef source) {
    auto* s = dictionary(source);
    if (s == nullptr) return nullptr;
    // Null is passed on where the source had no callbacks, so the copy holds and compares its
    // contents as the source does.
    auto* d = new __CFDictionary(s->hasKeyCallBacks_ ? &s->keyCallBacks_ : nullptr,
                                 s->hasValueCallBacks_ ? &s->valueCallBacks_ : nullptr);
    for (const auto& e : s->entries_)
        d->set(e.key, e.value);
    return d;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef ref) {
    auto* d = dictionary(ref);
    return d == nullptr ? 0 : static_cast<CFIndex>(d->entries_.size());
}

// The value is returned without an extra retain. Null can mean a missing key or a stored null;
// CFDictionaryGetValueIfPresent tells the two apart.
const void* CFDictionaryGetValue(CFDictionaryRef ref, const void* key) {
    auto* d = dictionary(ref);
    if (d == nullptr) return nullptr;
    auto* e = d->find(key);
    return e == nullptr ? nullptr : e->value;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef ref, const void* key, const void** value) {
    auto* d = dictionary(ref);
    auto* e = d == nullptr ? nullptr : d->find(key);
    // When the key is missing, *value is left untouched, so read it only after a true result. A
    // null value pointer turns the call into a plain presence test.
    if (e != nullptr && value != nullptr) *value = e->value;
    return e != nullptr;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef ref, const void* key) {
    auto* d = dictionary(ref);
    return d != nullptr && d->find(key) != nullptr;
}

// Each array that is passed needs room for CFDictionaryGetCount() items, as no size is checked.
// Slot i of both belongs to the same pair, in insertion order, and nothing is retained for the
// caller.
void CFDictionaryGetKeysAndValues(CFDictionaryRef ref, const void** keys, const void** values) {
    auto* d = dictionary(ref);
    if (d == nullptr) return;
    for (std::size_t i = 0; i < d->entries_.size(); ++i) {
        if (keys != nullptr) keys[i] = d->entries_[i].key;
        if (values != nullptr) values[i] = d->entries_[i].value;
    }
}

void CFDictionarySetValue(CFMutableDictionaryRef ref, const void* key, const void* value) {
    if (auto* d = dictionary(ref)) d->set(key, value);
}

// Adds only when the key is absent; an existing pair keeps its value and the new one is not
// retained.
void CFDictionaryAddValue(CFMutableDictionaryRef ref, const void* key, const void* value) {
    auto* d = dictionary(ref);
    if (d != nullptr && d->find(key) == nullptr) d->set(key, value);
}

// The reverse of CFDictionaryAddValue: it changes a pair that exists and never adds one.
void CFDictionaryReplaceValue(CFMutableDictionaryRef ref, const void* key, const void* value) {
    auto* d = dictionary(ref);
    if (d != nullptr && d->find(key) != nullptr) d->set(key, value);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef ref, const void* key) {
    auto* d = dictionary(ref);
    auto* e = d == nullptr ? nullptr : d->find(key);
    // The entry from find() goes straight to remove(), with no change between them that could
    // invalidate the pointer. A missing key is ignored.
    if (e != nullptr) d->remove(e);
}

void CFDictionaryRemoveAllValues(CFMutableDictionaryRef ref) {
    if (auto* d = dictionary(ref)) d->clear();
}
