// SPDX-License-Identifier: MIT
// Fuzz target: the XML property-list reader of CoreFoundation (CFPropertyListCreateWithData) and, for what it
// reads, the writer and the deep copy. libFuzzer's thread. A read answers a tree or an error, never both; a
// tree written and read back is the same tree, and so is its deep copy; nothing leaks.
#include "FuzzSupport.h"

#include "CoreFoundation/CFRef.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string errorText(CFErrorRef error) {
    if (!error) return "(no error)";
    return toStdString(CFRef<CFStringRef>(CFErrorCopyDescription(error)).get());
}

// The same tree: the same types, texts, bytes, numbers (integers as integers, reals as reals, NaN equal to
// NaN), array order and dictionary entries.
bool sameTree(CFPropertyListRef a, CFPropertyListRef b) {
    if (!a || !b || CFGetTypeID(a) != CFGetTypeID(b)) return false;
    const CFTypeID type = CFGetTypeID(a);
    if (type == CFNumberGetTypeID()) {
        auto na = static_cast<CFNumberRef>(a), nb = static_cast<CFNumberRef>(b);
        if (CFNumberIsFloatType(na) != CFNumberIsFloatType(nb)) return false;
        if (CFNumberIsFloatType(na)) {
            Float64 x = 0, y = 0;
            CFNumberGetValue(na, kCFNumberFloat64Type, &x);
            CFNumberGetValue(nb, kCFNumberFloat64Type, &y);
            return x == y ? std::signbit(x) == std::signbit(y) : std::isnan(x) && std::isnan(y);
        }
        SInt64 x = 0, y = 0;
        CFNumberGetValue(na, kCFNumberSInt64Type, &x);
        CFNumberGetValue(nb, kCFNumberSInt64Type, &y);
        return x == y;
    }
    if (type == CFArrayGetTypeID()) {
        auto aa = static_cast<CFArrayRef>(a), ab = static_cast<CFArrayRef>(b);
        if (CFArrayGetCount(aa) != CFArrayGetCount(ab)) return false;
        for (CFIndex i = 0; i < CFArrayGetCount(aa); ++i)
            if (!sameTree(CFArrayGetValueAtIndex(aa, i), CFArrayGetValueAtIndex(ab, i))) return false;
        return true;
    }
    if (type == CFDictionaryGetTypeID()) {
        auto da = static_cast<CFDictionaryRef>(a), db = static_cast<CFDictionaryRef>(b);
        const CFIndex n = CFDictionaryGetCount(da);
        if (n != CFDictionaryGetCount(db)) return false;
        std::vector<const void*> keys(static_cast<std::size_t>(n)), values(static_cast<std::size_t>(n));
        CFDictionaryGetKeysAndValues(da, keys.data(), values.data());
        for (CFIndex i = 0; i < n; ++i) {
            const void* other = nullptr;
            if (!CFDictionaryGetValueIfPresent(db, keys[i], &other) || !sameTree(values[i], other))
                return false;
        }
        return true;
    }
    return CFEqual(a, b); // strings, data, booleans
}

// Whether a string of the tree holds a character that XML 1.0 cannot carry, which the writer refuses.
bool holdsUnwritableText(CFPropertyListRef value) {
    const CFTypeID type = CFGetTypeID(value);
    if (type == CFStringGetTypeID()) {
        for (char16_t u : fuzz::utf16Units(toStdString(static_cast<CFStringRef>(value))))
            if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF) return true;
        return false;
    }
    if (type == CFArrayGetTypeID()) {
        auto array = static_cast<CFArrayRef>(value);
        for (CFIndex i = 0; i < CFArrayGetCount(array); ++i)
            if (holdsUnwritableText(CFArrayGetValueAtIndex(array, i))) return true;
        return false;
    }
    if (type == CFDictionaryGetTypeID()) {
        auto dict = static_cast<CFDictionaryRef>(value);
        const CFIndex n = CFDictionaryGetCount(dict);
        std::vector<const void*> keys(static_cast<std::size_t>(n)), values(static_cast<std::size_t>(n));
        CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
        for (CFIndex i = 0; i < n; ++i)
            if (holdsUnwritableText(keys[i]) || holdsUnwritableText(values[i])) return true;
        return false;
    }
    return false;
}

// Reads data as a property list; checks the answer's shape. The tree, or nothing.
CFRef<CFPropertyListRef> read(CFDataRef data, CFOptionFlags options) {
    CFPropertyListFormat format = kCFPropertyListBinaryFormat_v1_0;
    CFRef<CFErrorRef> error;
    CFRef<CFPropertyListRef> tree(CFPropertyListCreateWithData(nullptr, data, options, &format, error.out()));
    if (tree) {
        FUZZ_CHECK(!error, "a read gave a tree and an error: %s", errorText(error.get()).c_str());
        FUZZ_CHECK(format == kCFPropertyListXMLFormat_v1_0, "an XML read reports format %ld", long(format));
    } else {
        FUZZ_CHECK(error, "a failed read gave no error");
        FUZZ_CHECK(CFErrorGetCode(error.get()) == kCFPropertyListReadCorruptError,
                   "a failed read gave code %ld", CFErrorGetCode(error.get()));
        const CFRef<CFStringRef> description(CFErrorCopyDescription(error.get()));
        FUZZ_CHECK(description && CFStringGetLength(description.get()) > 0, "a failed read says nothing");
    }
    return tree;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const CFRef<CFDataRef> input(CFDataCreate(nullptr, data, static_cast<CFIndex>(size)));
    const CFOptionFlags options = size ? data[0] % 3 : kCFPropertyListImmutable;
    const CFRef<CFPropertyListRef> tree = read(input.get(), options);
    if (!tree) return 0;

    // Written as XML and read back: the same tree, unless a string holds what XML cannot say.
    CFRef<CFErrorRef> writeError;
    const CFRef<CFDataRef> written(
        CFPropertyListCreateData(nullptr, tree.get(), kCFPropertyListXMLFormat_v1_0, 0, writeError.out()));
    if (!written) {
        FUZZ_CHECK(writeError, "a failed write gave no error");
        FUZZ_CHECK(holdsUnwritableText(tree.get()), "a tree that was read cannot be written: %s",
                   errorText(writeError.get()).c_str());
    } else {
        FUZZ_CHECK(!writeError, "a write gave data and an error");
        const CFRef<CFPropertyListRef> again = read(written.get(), kCFPropertyListImmutable);
        const std::string xml(reinterpret_cast<const char*>(CFDataGetBytePtr(written.get())),
                              static_cast<std::size_t>(CFDataGetLength(written.get())));
        FUZZ_CHECK(again, "the tree written back does not read:\n%s", xml.c_str());
        FUZZ_CHECK(sameTree(tree.get(), again.get()), "the tree written back reads as another tree:\n%s",
                   xml.c_str());
    }

    const CFRef<CFPropertyListRef> copy(
        CFPropertyListCreateDeepCopy(nullptr, tree.get(), kCFPropertyListMutableContainersAndLeaves));
    FUZZ_CHECK(copy && sameTree(tree.get(), copy.get()), "the deep copy differs from the tree");
    return 0;
}
