// SPDX-License-Identifier: MIT
// Immutable bytes of the view side. [any-thread]
#pragma once

#include "Foundation/NSObject.h"

#include <vector>

// Immutable bytes.
class NSData : public NSObject {
    QL_DECLARE_CLASS(NSData)
  public:
    NSData() = default;
    static NSData* dataWithBytes(const void* bytes, NSUInteger length); // autoreleased copy
    static NSData* dataWithContentsOfFile(NSString* path);              // null when unreadable
    // A copy with one reference owned by the caller (for code that must not touch autorelease pools, such as
    // a render thread).
    static NSData* newDataWithBytes(const void* bytes, NSUInteger length);
    const void* bytes() const { return bytes_.data(); }
    NSUInteger length() const { return bytes_.size(); }
    bool isEqual(id other) const override;
    NSUInteger hash() const override;

  private:
    std::vector<unsigned char> bytes_;
};
