// SPDX-License-Identifier: MIT
// Immutable maps from keys to objects, keys compared with isEqual. [any-thread]
#pragma once

#include "CoreFoundation/CFHashIndex.h"
#include "Foundation/NSObject.h"

#include <utility>
#include <vector>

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
    // The entry whose key `same` accepts among those of this hash, or null.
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
