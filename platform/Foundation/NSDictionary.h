// SPDX-License-Identifier: MIT
// Immutable maps from keys to objects, keys compared with isEqual. [any-thread]
#pragma once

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
    std::vector<std::pair<id, id>> entries_; // retained keys and values
};
