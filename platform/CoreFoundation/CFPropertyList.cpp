// SPDX-License-Identifier: MIT
// The property-list calls: reading and writing Apple's XML format (through PropertyListReader and
// PropertyListWriter) and the deep copy. [any-thread]: each call works on its own data.
#include "CoreFoundation/CFPropertyListDepth.h"
#include "CoreFoundation/CFPropertyListReader.h"
#include "CoreFoundation/CFPropertyListWriter.h"
#include "CoreFoundation/CFRuntime.h"

#include <string>
#include <string_view>

namespace {

// Turns XML bytes into property-list objects, objects back into XML bytes, and one object tree
// into an independent one. Parsing and writing are left to a reader or writer that lives for a
// single call; the entry points check the input first and turn that object's message into a
// CFError. The deep copy recurses over the stored fields directly and signals failure by null
// alone. Objects returned from here belong to the caller.
void report(CFErrorRef* error, CFIndex code, const std::string& message) {
    if (error != nullptr) *error = qcf::makeError(code, message);
}

} // namespace

CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef, CFDataRef data, CFOptionFlags,
                                               CFPropertyListFormat* format, CFErrorRef* error) {
    // Cleared before any check, so that after a success the caller finds null here and not a stale
    // pointer.
    if (error != nullptr) *error = nullptr;
    auto* d = qcf::as<const __CFData>(data, qcf::kDataType);
    if (d == nullptr) {
        report(error, kCFPropertyListReadCorruptError, "XML property list: no data");
        return nullptr;
    }
    std::string_view bytes(reinterpret_cast<const char*>(d->bytes_.data()), d->bytes_.size());
    // Empty data takes this path too, since a search in an empty view finds nothing.
    if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        report(error, kCFPropertyListReadCorruptError,
               "XML property list, line 1: there is no property list in the data");
        return nullptr;
    }
    // Only the very first bytes are compared, so white space before the marker would send the data
    // on to the XML reader.
    if (bytes.starts_with("bplist")) {
        report(error, kCFPropertyListReadCorruptError, "binary property lists are not supported");
        return nullptr;
    }
    qcf::PropertyListReader reader(bytes);
    CFPropertyListRef result = reader.readDocument();
    if (result == nullptr) {
        report(error, kCFPropertyListReadCorruptError, reader.message());
        return nullptr;
    }
    // Written on success only; after a failure the caller's variable keeps its old value.
    if (format != nullptr) *format = kCFPropertyListXMLFormat_v1_0;
    return result;
}

CFDataRef CFPropertyListCreateData(CFAllocatorRef, CFPropertyListRef propertyList,
                                   CFPropertyListFormat format, CFOptionFlags, CFErrorRef* error) {
    if (error != nullptr) *error = nullptr;
    if (format != kCFPropertyListXMLFormat_v1_0) {
        report(error, kCFPropertyListWriteStreamError, "only the XML property-list format is written");
        return nullptr;
    }
    qcf::PropertyListWriter writer;
    if (!writer.write(propertyList)) {
        report(error, kCFPropertyListWriteStreamError, writer.message());
        return nullptr;
    }
    // The text still belongs to the writer, which dies on return; CFDataCreate copies the bytes
    // before that.
    const std::string& text = writer.text();
    return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                        static_cast<CFIndex>(text.size()));
}

namespace {
// Returns a new tree, or null when any part is too deep, of an unsupported type or fails to copy.
// One failing child fails the whole: each level releases its partial container and passes the null
// up. The outermost value has depth 0, and a container's keys and values are one deeper than the
// container.
CFPropertyListRef deepCopy(CFPropertyListRef value, int depth) {
    if (depth > qcf::kMaxPropertyListDepth) return nullptr;
    switch (CFGetTypeID(value)) {
    case qcf::kArrayType: {
        auto* a = static_cast<const __CFArray*>(value);
        CFMutableArrayRef copy = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
        for (const void* v : a->values_) {
            CFPropertyListRef c = deepCopy(v, depth + 1);
            if (c == nullptr) {
                CFRelease(copy);
                return nullptr;
            }
            CFArrayAppendValue(copy, c);
            // The array holds its own reference after the append, so the one from deepCopy is
            // given up here.
            CFRelease(c);
        }
        return copy;
    }
    case qcf::kDictionaryType: {
        auto* d = static_cast<const __CFDictionary*>(value);
        CFMutableDictionaryRef copy = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                &kCFTypeDictionaryValueCallBacks);
        for (const auto& e : d->entries_) {
            CFPropertyListRef k = deepCopy(e.key, depth + 1);
            CFPropertyListRef c = deepCopy(e.value, depth + 1);
            if (k == nullptr || c == nullptr) {
                CFRelease(k);
                CFRelease(c);
                CFRelease(copy);
                return nullptr;
            }
            CFDictionarySetValue(copy, k, c);
            CFRelease(k);
            CFRelease(c);
        }
        return copy;
    }
    case qcf::kStringType:
        return CFStringCreateCopy(nullptr, static_cast<CFStringRef>(value));
    case qcf::kDataType: {
        auto* d = static_cast<const __CFData*>(value);
        return CFDataCreate(nullptr, d->bytes_.data(), static_cast<CFIndex>(d->bytes_.size()));
    }
    case qcf::kNumberType: {
        auto* n = static_cast<const __CFNumber*>(value);
        // Copying the fields keeps kind_ as it was and avoids CFNumberCreate, which would need the
        // value laid out in memory at that kind's width.
        auto* copy = new __CFNumber;
        copy->kind_ = n->kind_;
        copy->isFloat_ = n->isFloat_;
        copy->integer_ = n->integer_;
        copy->real_ = n->real_;
        return copy;
    }
    case qcf::kBooleanType:
        // Booleans are not duplicated: the copy shares them with its source.
        return value;
    default:
        return nullptr;
    }
}
} // namespace

CFPropertyListRef CFPropertyListCreateDeepCopy(CFAllocatorRef, CFPropertyListRef propertyList,
                                               CFOptionFlags) {
    return deepCopy(propertyList, 0);
}
