// SPDX-License-Identifier: MIT
// Immutable ordered lists of objects. [any-thread]
#pragma once

#include "Foundation/NSObject.h"

#include <functional>
#include <initializer_list>
#include <vector>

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
