// SPDX-License-Identifier: MIT
// NSData: an immutable byte buffer, from bytes or a whole file. [any-thread]: it never changes after
// construction.
#include "Foundation/NSData.h"

#include "Foundation/FoundationPrivate.h"

#include "CoreFoundation/CFFileContents.h"

#include <functional>
#include <string>
#include <string_view>

QL_CLASS(NSData, NSObject, ql::method("length", &NSData::length))

NSData* NSData::newDataWithBytes(const void* bytes, NSUInteger length) {
    auto* d = new NSData;
    if (bytes && length) {
        const auto* b = static_cast<const unsigned char*>(bytes);
        d->bytes_.assign(b, b + length);
    }
    return d;
}

NSData* NSData::dataWithBytes(const void* bytes, NSUInteger length) {
    return static_cast<NSData*>(newDataWithBytes(bytes, length)->autorelease());
}

NSData* NSData::dataWithContentsOfFile(NSString* path) {
    std::string bytes;
    // Null for a folder or anything else that cannot be read, as for a missing file.
    if (!path || !qcf::readFileContents(path->UTF8String(), bytes)) return nullptr;
    return dataWithBytes(bytes.data(), bytes.size());
}

bool NSData::isEqual(id other) const {
    auto* d = dynamic_cast<const NSData*>(other);
    return d && d->bytes_ == bytes_;
}

NSUInteger NSData::hash() const {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes_.data()), bytes_.size()));
}
