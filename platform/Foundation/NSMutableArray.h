// SPDX-License-Identifier: MIT
// Ordered lists of objects that one thread at a time may change.
#pragma once

#include "Foundation/NSArray.h"

class NSMutableArray : public NSArray {
    QL_DECLARE_CLASS(NSMutableArray)
  public:
    NSMutableArray() = default;
    static NSMutableArray* array();
    static NSMutableArray* arrayWithCapacity(NSUInteger capacity);
    void addObject(id object); // retains
    void removeAllObjects();
};
