// SPDX-License-Identifier: MIT
// Reference counts, numbers, arrays and dictionaries: ownership of values, CFEqual keys, lossy number
// conversions and null arguments. [test-thread]
#include "CFTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Counts the releases of values held by a collection made with these callbacks.
int gReleases = 0;
// The collection stores what its retain callback returns, so the pointer has to come back
// unchanged. The values held this way are plain ints without a reference count, so nothing is
// taken here and releases alone are counted.
const void* countingRetain(CFAllocatorRef, const void* v) {
    return v;
}
void countingRelease(CFAllocatorRef, const void*) {
    ++gReleases;
}

// The first half follows the count of one string: 1 from its creation, 3 once an array and a
// dictionary hold it too, 2 after the array drops it, and 1 when the inner scope has destroyed
// both collections. The second half uses counting callbacks, so that a missing or doubled release
// shows up as a wrong total.
TEST(CFRuntime, TheLastReleaseFreesAndCollectionsOwnTheirValues) {
    CFRef<CFStringRef> s = cfString("held");
    EXPECT_EQ(CFGetRetainCount(s.get()), 1);
    {
        CFRef<CFMutableArrayRef> array(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
        CFArrayAppendValue(array.get(), s.get());
        CFRef<CFMutableDictionaryRef> dict(CFDictionaryCreateMutable(
            nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
        CFDictionarySetValue(dict.get(), CFSTR("k"), s.get());
        EXPECT_EQ(CFGetRetainCount(s.get()), 3);
        CFArrayRemoveValueAtIndex(array.get(), 0);
        EXPECT_EQ(CFGetRetainCount(s.get()), 2);
    } // the dictionary goes and releases what it held
    EXPECT_EQ(CFGetRetainCount(s.get()), 1);

    // The values of a collection are released exactly once each, by whatever removes them.
    gReleases = 0;
    const CFArrayCallBacks counting = {0, countingRetain, countingRelease, nullptr, nullptr};
    // Held as a raw reference and not in a CFRef, because the test has to choose the moment of the
    // last release and read the counter after it.
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &counting);
    int a = 0, b = 0, c = 0;
    for (int* p : {&a, &b, &c})
        CFArrayAppendValue(array, p);
    // Replacing slot 1 releases the old &b, which makes one release. The array now holds &a, &c,
    // &c; the same pointer in two slots counts as two held values, so destroying the array adds
    // three more and the total is 4.
    CFArraySetValueAtIndex(array, 1, &c);
    EXPECT_EQ(gReleases, 1);
    CFRelease(array);
    EXPECT_EQ(gReleases, 4);
}

// Covers null references and objects cast to a type they are not. Counts and lengths come back as
// 0, lookups as null and conversions as false. Two nulls do not count as equal, so code that may
// hold null on both sides cannot use CFEqual alone to compare them.
TEST(CFRuntime, NullAndWrongTypesAreAnsweredNotFollowed) {
    EXPECT_EQ(CFRetain(nullptr), nullptr);
    CFRelease(nullptr);
    EXPECT_EQ(CFGetTypeID(nullptr), 0u);
    EXPECT_FALSE(CFEqual(nullptr, nullptr));
    EXPECT_EQ(CFStringGetLength(nullptr), 0);
    EXPECT_EQ(CFArrayGetCount(reinterpret_cast<CFArrayRef>(CFSTR("not an array"))), 0);
    EXPECT_EQ(CFDictionaryGetValue(reinterpret_cast<CFDictionaryRef>(kCFBooleanTrue), CFSTR("k")), nullptr);
    EXPECT_EQ(CFArrayGetValueAtIndex(nullptr, 0), nullptr);
    SInt32 v = 0;
    EXPECT_FALSE(CFNumberGetValue(reinterpret_cast<CFNumberRef>(CFSTR("1")), kCFNumberSInt32Type, &v));
}

// One row of the conversion table: a number is created as madeAs and read back as readAs. Values
// are carried as double so that a single table serves the integer and the real kinds alike.
struct NumberCase {
    const char* label;
    CFNumberType madeAs;
    double made; // converted into madeAs before creation
    CFNumberType readAs;
    double expectedValue;
    bool expectedExact;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.label;
}

class CFNumberConversion : public testing::TestWithParam<NumberCase> {};

TEST_P(CFNumberConversion, ConvertsAndSaysWhetherItLostSomething) {
    const auto& c = GetParam();
    SInt8 i8 = static_cast<SInt8>(c.made);
    SInt32 i32 = static_cast<SInt32>(c.made);
    SInt64 i64 = static_cast<SInt64>(c.made);
    Float32 f32 = static_cast<Float32>(c.made);
    Float64 f64 = c.made;
    // CFNumberCreate reads through an untyped pointer as many bytes as the type says, so the
    // pointer must lead to the variable of exactly that type. A madeAs without a branch of its own
    // falls through to the Float64 variable, so a new kind in the table needs a branch here.
    const void* in = c.madeAs == kCFNumberSInt8Type     ? static_cast<const void*>(&i8)
                     : c.madeAs == kCFNumberSInt32Type  ? static_cast<const void*>(&i32)
                     : c.madeAs == kCFNumberSInt64Type  ? static_cast<const void*>(&i64)
                     : c.madeAs == kCFNumberFloat32Type ? static_cast<const void*>(&f32)
                                                        : static_cast<const void*>(&f64);
    CFRef<CFNumberRef> n(CFNumberCreate(nullptr, c.madeAs, in));
    ASSERT_TRUE(n);
    double got = 0;
    bool exact = false;
    // The variables used for creation are reused as output buffers and overwritten. In each case
    // the comma operator completes the read before got is assigned, and exact takes the result of
    // the call because assignment binds tighter than the comma.
    switch (c.readAs) {
    case kCFNumberSInt8Type:
        exact = CFNumberGetValue(n.get(), c.readAs, &i8), got = i8;
        break;
    case kCFNumberSInt32Type:
        exact = CFNumberGetValue(n.get(), c.readAs, &i32), got = i32;
        break;
    case kCFNumberSInt64Type:
        exact = CFNumberGetValue(n.get(), c.readAs, &i64), got = static_cast<double>(i64);
        break;
    case kCFNumberFloat32Type:
        exact = CFNumberGetValue(n.get(), c.readAs, &f32), got = f32;
        break;
    default:
        exact = CFNumberGetValue(n.get(), c.readAs, &f64), got = f64;
        break;
    }
    // Exact comparison of doubles works because the table states its expectations after rounding:
    // 0.1 read as Float32 is compared with the double value of 0.1f, not with 0.1.
    EXPECT_EQ(got, c.expectedValue);
    EXPECT_EQ(exact, c.expectedExact);
}

// An inexact conversion still delivers a value, and the flag tells of the loss. For SInt8, 300
// keeps its low byte: 300 - 256 = 44. Reals drop the fraction toward zero, so -2.75 gives -2,
// while 1e30 stops at the largest SInt32. Narrowing 0.1 from Float64 to Float32 loses digits;
// widening a Float32 loses none, hence true in the last row.
const NumberCase kNumbers[] = {
    {"IntToInt", kCFNumberSInt32Type, 31, kCFNumberSInt64Type, 31, true},
    {"IntTooWideForSInt8", kCFNumberSInt32Type, 300, kCFNumberSInt8Type, 44, false},
    {"IntToFloat", kCFNumberSInt32Type, -11, kCFNumberFloat32Type, -11, true},
    {"RealTruncates", kCFNumberFloat64Type, 2.75, kCFNumberSInt32Type, 2, false},
    {"NegativeRealTruncatesTowardZero", kCFNumberFloat64Type, -2.75, kCFNumberSInt32Type, -2, false},
    {"WholeRealToInt", kCFNumberFloat64Type, 440, kCFNumberSInt32Type, 440, true},
    {"HugeRealSaturates", kCFNumberFloat64Type, 1e30, kCFNumberSInt32Type, 2147483647, false},
    {"Float32Exact", kCFNumberFloat32Type, 499.9, kCFNumberFloat32Type, static_cast<double>(499.9f), true},
    {"Float64NotAFloat32", kCFNumberFloat64Type, 0.1, kCFNumberFloat32Type, static_cast<double>(0.1f), false},
    {"Float32ToFloat64", kCFNumberFloat32Type, 0.1, kCFNumberFloat64Type, static_cast<double>(0.1f), true},
};

// The label becomes part of the test name, so labels must be unique within the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Types, CFNumberConversion, testing::ValuesIn(kNumbers),
                         [](const auto& p) { return std::string(p.param.label); });

// Numbers compare by value, whatever kind they were made as, and equal numbers must hash alike or
// a dictionary would miss them. 440.5 guards against a comparison that truncates to the integer
// kind first. Two NaNs count as equal here, unlike with the == operator on doubles.
TEST(CFNumber, EqualityAcrossKinds) {
    SInt32 i = 440;
    Float64 d = 440.0, half = 440.5, nan = std::nan("");
    CFRef<CFNumberRef> ni(CFNumberCreate(nullptr, kCFNumberSInt32Type, &i));
    CFRef<CFNumberRef> nd(CFNumberCreate(nullptr, kCFNumberFloat64Type, &d));
    CFRef<CFNumberRef> nh(CFNumberCreate(nullptr, kCFNumberFloat64Type, &half));
    CFRef<CFNumberRef> n1(CFNumberCreate(nullptr, kCFNumberFloat64Type, &nan));
    CFRef<CFNumberRef> n2(CFNumberCreate(nullptr, kCFNumberFloat64Type, &nan));
    EXPECT_TRUE(CFEqual(ni.get(), nd.get()));
    EXPECT_EQ(CFHash(ni.get()), CFHash(nd.get()));
    EXPECT_FALSE(CFEqual(ni.get(), nh.get()));
    EXPECT_TRUE(CFEqual(n1.get(), n2.get()));
    EXPECT_EQ(CFNumberGetType(ni.get()), kCFNumberSInt32Type);
    EXPECT_TRUE(CFNumberIsFloatType(nd.get()));
}

TEST(CFDictionary, KeysCompareByValue) {
    CFRef<CFMutableDictionaryRef> dict(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                 &kCFTypeDictionaryValueCallBacks));
    // The key is a temporary that is released at the end of the statement, so the dictionary has
    // to keep its own reference. The next line passes another string object with the same text,
    // which pointer comparison would take for a new key.
    CFDictionarySetValue(dict.get(), cfString("name").get(), CFSTR("first"));
    CFDictionarySetValue(dict.get(), cfString("name").get(), CFSTR("second")); // replaces, same key by value
    CFDictionaryAddValue(dict.get(), CFSTR("name"), CFSTR("ignored"));         // only adds a missing key
    CFDictionaryReplaceValue(dict.get(), CFSTR("absent"), CFSTR("ignored"));   // only replaces a present key
    EXPECT_EQ(CFDictionaryGetCount(dict.get()), 1);
    // This compares pointers, not text: it holds because the dictionary returns the very object it
    // was given and CFSTR yields one object for equal literals.
    EXPECT_EQ(CFDictionaryGetValue(dict.get(), CFSTR("name")), CFSTR("second"));
    EXPECT_FALSE(CFDictionaryContainsKey(dict.get(), CFSTR("absent")));

    CFDictionarySetValue(dict.get(), CFSTR("other"), kCFBooleanTrue);
    // The call takes no buffer sizes, so both arrays must have room for all entries, two at this
    // point. "name" is expected first: replacing its value did not move it behind the later
    // "other".
    const void* keys[2];
    const void* values[2];
    CFDictionaryGetKeysAndValues(dict.get(), keys, values);
    EXPECT_TRUE(CFEqual(keys[0], CFSTR("name")));
    EXPECT_EQ(values[1], kCFBooleanTrue);

    // The copy must be independent: removing a key from the original makes the two unequal, which
    // would not happen if they shared storage.
    CFRef<CFDictionaryRef> copy(CFDictionaryCreateCopy(nullptr, dict.get()));
    EXPECT_TRUE(CFEqual(copy.get(), dict.get()));
    CFDictionaryRemoveValue(dict.get(), CFSTR("name"));
    EXPECT_FALSE(CFEqual(copy.get(), dict.get()));
    EXPECT_EQ(CFDictionaryGetValue(dict.get(), CFSTR("name")), nullptr);
}

TEST(CFDictionary, ManyKeysStayFoundInOrderThroughRemovals) {
    // Enough keys to grow the index several times; removing from the middle moves every later entry.
    constexpr int kKeys = 3000;
    CFRef<CFMutableDictionaryRef> dict(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                 &kCFTypeDictionaryValueCallBacks));
    for (int i = 0; i < kKeys; ++i) {
        CFRef<CFNumberRef> key(CFNumberCreate(nullptr, kCFNumberIntType, &i));
        CFDictionarySetValue(dict.get(), key.get(), cfString("v" + std::to_string(i)).get());
    }
    for (int i = 0; i < kKeys; i += 3) {
        const double asReal = i; // an equal number of another kind is the same key
        CFRef<CFNumberRef> key(CFNumberCreate(nullptr, kCFNumberDoubleType, &asReal));
        CFDictionaryRemoveValue(dict.get(), key.get());
    }
    // The multiples of 3 from 0 to 2997 are 1000 keys, so 2000 remain. This is asserted because
    // the buffer below is sized from the same count.
    ASSERT_EQ(CFDictionaryGetCount(dict.get()), kKeys - kKeys / 3);
    std::vector<const void*> keys(static_cast<std::size_t>(CFDictionaryGetCount(dict.get())));
    CFDictionaryGetKeysAndValues(dict.get(), keys.data(), nullptr);
    // Starting at -1 lets any key from 0 upward pass the first comparison.
    int previous = -1;
    for (const void* k : keys) {
        int i = 0;
        CFNumberGetValue(static_cast<CFNumberRef>(k), kCFNumberIntType, &i);
        EXPECT_GT(i, previous); // insertion order survives
        EXPECT_NE(i % 3, 0) << i;
        previous = i;
    }
    // 0 and 1500 were removed; 1 and 2 are the first survivors, 2998 and 2999 the last, whose
    // positions moved the most. Lookup must follow the moved entries.
    for (int i : {0, 1, 2, 1500, 2998, 2999}) {
        CFRef<CFNumberRef> key(CFNumberCreate(nullptr, kCFNumberIntType, &i));
        const auto* value = static_cast<CFStringRef>(CFDictionaryGetValue(dict.get(), key.get()));
        if (i % 3 == 0)
            EXPECT_EQ(value, nullptr) << i;
        else
            EXPECT_EQ(textOf(value), "v" + std::to_string(i));
    }

    // Without callbacks the keys are plain pointers, all alike in their low bits.
    std::vector<std::int64_t> cells(kKeys);
    CFRef<CFMutableDictionaryRef> byIdentity(CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr));
    for (std::size_t i = 0; i < cells.size(); ++i)
        CFDictionarySetValue(byIdentity.get(), &cells[i], &cells[cells.size() - 1 - i]);
    EXPECT_EQ(CFDictionaryGetCount(byIdentity.get()), kKeys);
    // Cell i maps to its mirror image from the end, so cell 7 leads to index 3000 - 1 - 7 = 2992,
    // which is size() - 8.
    EXPECT_EQ(CFDictionaryGetValue(byIdentity.get(), &cells[7]), &cells[cells.size() - 8]);
    std::int64_t stranger = 0;
    // The stranger holds 0 just as the cells do, so its address is all that sets it apart.
    EXPECT_EQ(CFDictionaryGetValue(byIdentity.get(), &stranger), nullptr);
}

TEST(CFArray, IndexesOutOfRangeChangeNothing) {
    const void* values[] = {CFSTR("a"), CFSTR("b")};
    CFRef<CFArrayRef> fixed(CFArrayCreate(nullptr, values, 2, &kCFTypeArrayCallBacks));
    CFRef<CFMutableArrayRef> array(CFArrayCreateMutableCopy(nullptr, 0, fixed.get()));
    // The array holds two values, so 5, -1 and 3 all lie outside it; the comparison with the
    // untouched source proves that none of the three calls had an effect.
    CFArrayInsertValueAtIndex(array.get(), 5, CFSTR("x"));
    CFArrayRemoveValueAtIndex(array.get(), -1);
    CFArraySetValueAtIndex(array.get(), 3, CFSTR("x"));
    EXPECT_TRUE(CFEqual(array.get(), fixed.get()));
    CFArrayInsertValueAtIndex(array.get(), 0, CFSTR("z"));
    // The array is now z, a, b. A range is a start and a length: (0, 3) reaches index 2, where b
    // is found by value, while (0, 2) stops after index 1 and misses it.
    EXPECT_EQ(CFArrayGetFirstIndexOfValue(array.get(), CFRangeMake(0, 3), cfString("b").get()), 2);
    EXPECT_EQ(CFArrayGetFirstIndexOfValue(array.get(), CFRangeMake(0, 2), CFSTR("b")), kCFNotFound);
    EXPECT_EQ(CFArrayGetValueAtIndex(array.get(), 3), nullptr);
}

} // namespace
