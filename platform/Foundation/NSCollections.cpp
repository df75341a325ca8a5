// SPDX-License-Identifier: MIT
// Arrays and dictionaries of objects; they retain what they hold. [any-thread] for the immutable kinds,
// one thread at a time for the mutable ones.
#include "Foundation/FoundationPrivate.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"

#include <algorithm>

// Implements arrays and dictionaries that own one reference to each stored object, taken on
// insertion and given back on removal, replacement or destruction. An array is a plain vector; a
// dictionary keeps its pairs in insertion order in entries_, while index_ maps a key's hash to the
// pair's position, so the two must change together. The factory methods and sorts return
// autoreleased objects, which a caller must retain to keep beyond the pool. The mutable insertions
// raise on null, so stored items can be used without a null check.
QL_CLASS(NSArray, NSObject, ql::method("count", &NSArray::count),
         ql::method("lastObject", &NSArray::lastObject))
QL_CLASS(NSMutableArray, NSArray)
QL_CLASS(NSDictionary, NSObject, ql::method("count", &NSDictionary::count),
         ql::method("allKeys", &NSDictionary::allKeys))
QL_CLASS(NSMutableDictionary, NSDictionary)

namespace {

// Indents every line after the first of a nested description by four spaces.
std::string indented(const std::string& text) {
    // Each level of nesting adds its own four spaces, so an element two containers deep ends up
    // eight spaces in.
    std::string out;
    for (char c : text) {
        out.push_back(c);
        if (c == '\n') out += "    ";
    }
    return out;
}

std::string describe(id object) {
    // A null object and an object whose description is null both read "(null)".
    NSString* d = object ? object->description() : nullptr;
    return d ? d->stdString() : "(null)";
}

} // namespace

// ---- NSArray --------------------------------------------------------------------------------------------

NSArray::~NSArray() {
    for (id item : items_)
        item->release();
}

NSArray* NSArray::array() {
    return static_cast<NSArray*>((new NSArray)->autorelease());
}

NSArray* NSArray::arrayWithObjects(std::initializer_list<id> objects) {
    auto* a = new NSArray;
    a->items_.reserve(objects.size());
    for (id o : objects)
        if (o) a->items_.push_back(o->retain()); // a null ends nothing here; it is simply left out
    return static_cast<NSArray*>(a->autorelease());
}

id NSArray::objectAtIndex(NSUInteger index) const {
    // The index is unsigned, so a negative number converted to it becomes huge and is caught here
    // too. For an empty array the message shows an upper bound of 0, because size() - 1 would wrap
    // around.
    if (index >= items_.size())
        NSException::raise(NSRangeException, "-[NSArray objectAtIndex:]: index %lu beyond bounds [0 .. %zu]",
                           index, items_.size() ? items_.size() - 1 : 0);
    return items_[index];
}

bool NSArray::containsObject(id object) const {
    // A linear search that asks each stored item, not the argument, whether they are equal; null
    // is never contained.
    return object && std::any_of(items_.begin(), items_.end(), [&](id i) { return i->isEqual(object); });
}

NSArray* NSArray::sortedArrayUsingComparator(const std::function<NSComparisonResult(id, id)>& cmp) const {
    auto* a = new NSArray;
    // Sorts a copy and leaves the receiver as it was. The copied pointers carry no references of
    // their own, so each is retained for the new array's destructor to release.
    a->items_ = items_;
    for (id item : a->items_)
        item->retain();
    // Stable, so that elements the comparator calls equal keep their order.
    std::stable_sort(a->items_.begin(), a->items_.end(),
                     [&](id x, id y) { return cmp(x, y) == NSOrderedAscending; });
    return static_cast<NSArray*>(a->autorelease());
}

NSArray* NSArray::sortedArrayUsingSelector(SEL comparator) const {
    const std::string sel = comparator ? comparator : "";
    return sortedArrayUsingComparator([&](id x, id y) -> NSComparisonResult {
        // The common string comparisons directly; any other registered method answers an NSNumber.
        auto* sx = dynamic_cast<NSString*>(x);
        // Both casts must succeed for the direct path; a mixed pair goes through performSelector
        // on the left element.
        auto* sy = dynamic_cast<NSString*>(y);
        if (sx && sy && sel == "caseInsensitiveCompare:") return sx->caseInsensitiveCompare(sy);
        if (sx && sy && sel == "compare:") return sx->compare(sy);
        auto* n = dynamic_cast<NSNumber*>(x->performSelector(sel.c_str(), y));
        // Only the sign counts: -7 means ascending. An answer that is no NSNumber counts as 0, so
        // the pair is equal and the stable sort keeps its order.
        const int r = n ? n->intValue() : 0;
        return r < 0 ? NSOrderedAscending : r > 0 ? NSOrderedDescending : NSOrderedSame;
    });
}

NSString* NSArray::description() {
    std::string s = "(";
    // Two items give "(", then "    a," and "    b" on lines of their own, then ")"; an empty
    // array gives "()".
    for (std::size_t i = 0; i < items_.size(); ++i)
        s += "\n    " + indented(describe(items_[i])) + (i + 1 < items_.size() ? "," : "");
    s += items_.empty() ? ")" : "\n)";
    return NSString::stringWithStdString(s);
}

NSMutableArray* NSMutableArray::array() {
    return static_cast<NSMutableArray*>((new NSMutableArray)->autorelease());
}

NSMutableArray* NSMutableArray::arrayWithCapacity(NSUInteger capacity) {
    NSMutableArray* a = array();
    // The capacity is only a hint: at most 1048576 places are reserved up front, and the array can
    // still grow past that.
    a->items_.reserve(std::min<NSUInteger>(capacity, 1u << 20));
    return a;
}

void NSMutableArray::addObject(id object) {
    if (!object)
        NSException::raise(NSInvalidArgumentException, "-[NSMutableArray addObject:]: object cannot be nil");
    items_.push_back(object->retain());
}

void NSMutableArray::removeAllObjects() {
    // The items are moved out before any is released, because a release can run a destructor that
    // reaches this array again; it then finds it empty instead of half released.
    std::vector<id> old;
    old.swap(items_);
    for (id item : old)
        item->release();
}

// ---- NSDictionary ---------------------------------------------------------------------------------------

NSDictionary::~NSDictionary() {
    for (auto& [key, value] : entries_) {
        key->release();
        value->release();
    }
}

NSDictionary* NSDictionary::dictionary() {
    return static_cast<NSDictionary*>((new NSDictionary)->autorelease());
}

id NSDictionary::objectForKey(id key) const {
    if (!key) return nullptr;
    // The hash narrows the candidates and isEqual decides, so keys that are equal must also have
    // equal hashes.
    const auto* entry = find(key->hash(), [&](id k) { return k->isEqual(key); });
    return entry ? entry->second : nullptr;
}

id NSDictionary::objectForKey(const char* key) const {
    if (!key) return nullptr;
    const std::string text = key;
    // Looks up a string key without creating an NSString. This relies on hashOfText giving the
    // same value as the hash under which setObject stored the key; a key of another class with
    // that hash fails the cast and is passed over.
    const auto* entry = find(NSString::hashOfText(text), [&](id k) {
        auto* s = dynamic_cast<NSString*>(k);
        return s && s->stdString() == text;
    });
    return entry ? entry->second : nullptr;
}

NSArray* NSDictionary::allKeys() const {
    // A separate array that retains the keys, so later changes to the dictionary don't alter it.
    NSMutableArray* keys = NSMutableArray::arrayWithCapacity(entries_.size());
    for (const auto& entry : entries_)
        keys->addObject(entry.first);
    return keys;
}

NSString* NSDictionary::description() {
    std::string s = "{";
    for (const auto& [k, v] : entries_)
        s += "\n    " + indented(describe(k)) + " = " + indented(describe(v)) + ";";
    s += entries_.empty() ? "}" : "\n}";
    return NSString::stringWithStdString(s);
}

NSMutableDictionary* NSMutableDictionary::dictionary() {
    return static_cast<NSMutableDictionary*>((new NSMutableDictionary)->autorelease());
}

void NSMutableDictionary::setObject(id object, id key) {
    if (!object || !key)
        NSException::raise(NSInvalidArgumentException,
                           "-[NSMutableDictionary setObject:forKey:]: %s cannot be nil",
                           object ? "key" : "object");
    // Retained before the old value is released below: storing the same object again could
    // otherwise destroy it when the dictionary held its last reference.
    object->retain();
    const NSUInteger h = key->hash();
    if (auto* entry = find(h, [&](id k) { return k->isEqual(key); })) {
        // Replacing keeps the original key and its place in the order; the new key isn't retained,
        // and index_ needs no change.
        entry->second->release();
        entry->second = object;
        return;
    }
    // Must come before the append, while entries_.size() is still the position the new pair will
    // take: with two pairs stored, the third is indexed at 2.
    index_.add(h, entries_.size());
    entries_.emplace_back(key->retain(), object);
}
