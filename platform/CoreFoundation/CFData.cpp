// SPDX-License-Identifier: MIT
// CFData: byte buffers, fixed or mutable. [any-thread] for reading; a mutable one is changed by one thread
// at a time, as on the home platform.
#include "CoreFoundation/CFRuntime.h"

#include <cstring>

bool __CFData::equal(const Object& other) const {
    return bytes_ == static_cast<const __CFData&>(other).bytes_;
}

// Only the first 80 bytes count, which bounds the cost on large buffers. Two 100-byte buffers that
// differ only at byte 90 share a hash, and equal() must tell them apart.
CFHashCode __CFData::hash() const {
    return qcf::hashBytes(bytes_.data(), std::min<std::size_t>(bytes_.size(), 80));
}

std::string __CFData::describe() const {
    return "<CFData " + std::to_string(bytes_.size()) + " bytes>";
}

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
    // A null pointer is accepted with length 0 and gives an empty object; a null pointer with a
    // positive length, or a negative length, gives null.
    if (length < 0 || (bytes == nullptr && length > 0)) return nullptr;
    auto* d = new __CFData;
    if (length > 0) d->bytes_.assign(bytes, bytes + length);
    return d;
}

CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex capacity) {
    auto* d = new __CFData;
    // The capacity only reserves room: the length starts at 0 and may grow past it.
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
    // Growing from 3 to 5 keeps the three bytes and adds two zeros; shrinking drops the tail.
    if (d != nullptr && length >= 0) d->bytes_.resize(static_cast<std::size_t>(length), 0);
}

const UInt8* CFDataGetBytePtr(CFDataRef data) {
    auto* d = qcf::as<const __CFData>(data, qcf::kDataType);
    return d == nullptr ? nullptr : d->bytes_.data();
}

// The pointer leads into the vector's own storage, so an append or length change that reallocates
// leaves it dangling. Fetch it again after such calls.
UInt8* CFDataGetMutableBytePtr(CFMutableDataRef data) {
    auto* d = qcf::as<__CFData>(data, qcf::kDataType);
    return d == nullptr ? nullptr : d->bytes_.data();
}

CFIndex CFDataGetLength(CFDataRef data) {
    auto* d = qcf::as<const __CFData>(data, qcf::kDataType);
    return d == nullptr ? 0 : static_cast<CFIndex>(d->bytes_.size());
}
