// SPDX-License-Identifier: MIT
// The CoreFoundation stand-in: reference-counted strings, URLs, numbers, data, collections, XML property
// lists and bundles, with Apple's C names. [any-thread] unless a function says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

// C linkage, as on the home platform: the functions can be found by name (dlsym) like Apple's.
extern "C" {

// ---- Basic types ----------------------------------------------------------------------------------------
typedef std::uint8_t Boolean;
typedef std::uint8_t UInt8;
typedef std::int8_t SInt8;
typedef std::uint16_t UInt16;
typedef std::int16_t SInt16;
typedef std::uint32_t UInt32;
typedef std::int32_t SInt32;
typedef std::uint64_t UInt64;
typedef std::int64_t SInt64;
typedef float Float32;
typedef double Float64;
typedef UInt16 UniChar;

typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFOptionFlags;
typedef unsigned long CFHashCode;

struct CFRange {
    CFIndex location;
    CFIndex length;
};
inline CFRange CFRangeMake(CFIndex location, CFIndex length) {
    return CFRange{location, length};
}
constexpr CFIndex kCFNotFound = -1;

typedef const struct __CFAllocator* CFAllocatorRef;
inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

typedef const void* CFTypeRef;
typedef const struct __CFString* CFStringRef;
typedef struct __CFString* CFMutableStringRef;
typedef const struct __CFURL* CFURLRef;
typedef const struct __CFNumber* CFNumberRef;
typedef const struct __CFData* CFDataRef;
typedef struct __CFData* CFMutableDataRef;
typedef const struct __CFArray* CFArrayRef;
typedef struct __CFArray* CFMutableArrayRef;
typedef const struct __CFDictionary* CFDictionaryRef;
typedef struct __CFDictionary* CFMutableDictionaryRef;
typedef const struct __CFBoolean* CFBooleanRef;
typedef struct __CFBundle* CFBundleRef;
typedef struct __CFError* CFErrorRef;
typedef CFTypeRef CFPropertyListRef;

// ---- Any object -----------------------------------------------------------------------------------------
// Counts are atomic; the release of the last reference frees the object. Constants (CFSTR strings, the two
// booleans) live for the whole process: retaining and releasing them changes nothing. A null argument is
// tolerated everywhere (CFRetain answers null, CFRelease does nothing, the queries answer 0 or false).
CFTypeRef CFRetain(CFTypeRef cf);
void CFRelease(CFTypeRef cf);
CFIndex CFGetRetainCount(CFTypeRef cf);
CFTypeID CFGetTypeID(CFTypeRef cf);
Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2);
CFHashCode CFHash(CFTypeRef cf);
// A short text for logs: the string itself, the number, "<CFArray 3 values>", ... (+1).
CFStringRef CFCopyDescription(CFTypeRef cf);

CFTypeID CFStringGetTypeID();
CFTypeID CFNumberGetTypeID();
CFTypeID CFDataGetTypeID();
CFTypeID CFArrayGetTypeID();
CFTypeID CFDictionaryGetTypeID();
CFTypeID CFBooleanGetTypeID();
CFTypeID CFURLGetTypeID();
CFTypeID CFBundleGetTypeID();
CFTypeID CFErrorGetTypeID();

// ---- Strings (UTF-8 inside) -----------------------------------------------------------------------------
typedef UInt32 CFStringEncoding;
constexpr CFStringEncoding kCFStringEncodingMacRoman = 0;
constexpr CFStringEncoding kCFStringEncodingASCII = 0x0600;
constexpr CFStringEncoding kCFStringEncodingISOLatin1 = 0x0201;
constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;

enum CFComparisonResult : CFIndex {
    kCFCompareLessThan = -1,
    kCFCompareEqualTo = 0,
    kCFCompareGreaterThan = 1
};
typedef CFOptionFlags CFStringCompareFlags;
constexpr CFStringCompareFlags kCFCompareCaseInsensitive = 1; // ASCII letters only

// The string for a literal, made once and shared by every CFSTR of the same text; never freed.
CFStringRef __CFStringMakeConstantString(const char* cStr);
#define CFSTR(cStr)                                                                                          \
    ([]() -> CFStringRef {                                                                                   \
        static const CFStringRef quillaneConstantString_ = __CFStringMakeConstantString("" cStr "");         \
        return quillaneConstantString_;                                                                      \
    }())

// UTF-8, ASCII and ISO Latin-1 are understood; null for bytes not valid in the encoding or another encoding.
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding);
CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);
CFStringRef CFStringCreateCopy(CFAllocatorRef alloc, CFStringRef str);
CFMutableStringRef CFStringCreateMutable(CFAllocatorRef alloc, CFIndex maxLength);
CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef alloc, CFIndex maxLength, CFStringRef str);
void CFStringAppend(CFMutableStringRef str, CFStringRef appended);
void CFStringAppendCString(CFMutableStringRef str, const char* cStr, CFStringEncoding encoding);
// Length in UTF-16 code units, as on the home platform.
CFIndex CFStringGetLength(CFStringRef str);
// Writes the text and a terminating NUL. False when the text does not fit in bufferSize bytes (the buffer
// then holds as many whole characters as fit, NUL-terminated) or cannot be said in the encoding.
Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);
// The string's own NUL-terminated storage for UTF-8 (and for ASCII when the text is ASCII), else null.
const char* CFStringGetCStringPtr(CFStringRef str, CFStringEncoding encoding);
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);
CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options);
Boolean CFStringHasPrefix(CFStringRef str, CFStringRef prefix);
Boolean CFStringHasSuffix(CFStringRef str, CFStringRef suffix);

// ---- File URLs ------------------------------------------------------------------------------------------
// A URL here is always a file URL: an absolute path (relative paths are made absolute against the current
// directory when the URL is made), without a trailing slash, and whether it names a directory.
enum CFURLPathStyle : CFIndex { kCFURLPOSIXPathStyle = 0 };
CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef alloc, const UInt8* buffer, CFIndex bufLen,
                                                 Boolean isDirectory);
CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef alloc, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory);
CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef alloc, CFURLRef url, CFStringRef pathComponent,
                                               Boolean isDirectory);
CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef alloc, CFURLRef url);
// False when the path and its NUL do not fit in maxBufLen bytes.
Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer,
                                         CFIndex maxBufLen);
CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle pathStyle); // +1
CFStringRef CFURLCopyLastPathComponent(CFURLRef url);                        // +1
CFStringRef CFURLCopyPathExtension(CFURLRef url);                            // +1, null without one
Boolean CFURLHasDirectoryPath(CFURLRef url);

// ---- Numbers and booleans -------------------------------------------------------------------------------
enum CFNumberType : CFIndex {
    kCFNumberSInt8Type = 1,
    kCFNumberSInt16Type = 2,
    kCFNumberSInt32Type = 3,
    kCFNumberSInt64Type = 4,
    kCFNumberFloat32Type = 5,
    kCFNumberFloat64Type = 6,
    kCFNumberCharType = 7,
    kCFNumberShortType = 8,
    kCFNumberIntType = 9,
    kCFNumberLongType = 10,
    kCFNumberLongLongType = 11,
    kCFNumberFloatType = 12,
    kCFNumberDoubleType = 13,
    kCFNumberCFIndexType = 14,
    kCFNumberNSIntegerType = 15,
    kCFNumberCGFloatType = 16,
};
CFNumberRef CFNumberCreate(CFAllocatorRef alloc, CFNumberType theType, const void* valuePtr);
// Converts to the asked type; false when the conversion lost something (the converted value is still
// written) or the type is unknown.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr);
// The kind the number is stored as: kCFNumberSInt8/16/32/64Type or kCFNumberFloat32/64Type.
CFNumberType CFNumberGetType(CFNumberRef number);
Boolean CFNumberIsFloatType(CFNumberRef number);

extern const CFBooleanRef kCFBooleanTrue;
extern const CFBooleanRef kCFBooleanFalse;
Boolean CFBooleanGetValue(CFBooleanRef boolean);

// ---- Data -----------------------------------------------------------------------------------------------
CFDataRef CFDataCreate(CFAllocatorRef alloc, const UInt8* bytes, CFIndex length);
CFMutableDataRef CFDataCreateMutable(CFAllocatorRef alloc, CFIndex capacity);
void CFDataAppendBytes(CFMutableDataRef data, const UInt8* bytes, CFIndex length);
void CFDataSetLength(CFMutableDataRef data, CFIndex length); // new bytes are zero
const UInt8* CFDataGetBytePtr(CFDataRef data);
UInt8* CFDataGetMutableBytePtr(CFMutableDataRef data);
CFIndex CFDataGetLength(CFDataRef data);

// ---- Arrays ---------------------------------------------------------------------------------------------
typedef const void* (*CFArrayRetainCallBack)(CFAllocatorRef allocator, const void* value);
typedef void (*CFArrayReleaseCallBack)(CFAllocatorRef allocator, const void* value);
typedef CFStringRef (*CFArrayCopyDescriptionCallBack)(const void* value);
typedef Boolean (*CFArrayEqualCallBack)(const void* value1, const void* value2);
struct CFArrayCallBacks {
    CFIndex version;
    CFArrayRetainCallBack retain;
    CFArrayReleaseCallBack release;
    CFArrayCopyDescriptionCallBack copyDescription;
    CFArrayEqualCallBack equal;
};
// Values are CF objects, retained while in the array and compared with CFEqual. A null callbacks pointer
// stores plain pointers compared by identity.
extern const CFArrayCallBacks kCFTypeArrayCallBacks;

CFArrayRef CFArrayCreate(CFAllocatorRef alloc, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks);
CFArrayRef CFArrayCreateCopy(CFAllocatorRef alloc, CFArrayRef array);
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef alloc, CFIndex capacity,
                                       const CFArrayCallBacks* callBacks);
CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef alloc, CFIndex capacity, CFArrayRef array);
CFIndex CFArrayGetCount(CFArrayRef array);
// Null for an index out of range.
const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex idx);
Boolean CFArrayContainsValue(CFArrayRef array, CFRange range, const void* value);
CFIndex CFArrayGetFirstIndexOfValue(CFArrayRef array, CFRange range, const void* value);
void CFArrayAppendValue(CFMutableArrayRef array, const void* value);
// Out-of-range indexes change nothing.
void CFArrayInsertValueAtIndex(CFMutableArrayRef array, CFIndex idx, const void* value);
void CFArraySetValueAtIndex(CFMutableArrayRef array, CFIndex idx, const void* value);
void CFArrayRemoveValueAtIndex(CFMutableArrayRef array, CFIndex idx);
void CFArrayRemoveAllValues(CFMutableArrayRef array);

// ---- Dictionaries ---------------------------------------------------------------------------------------
typedef const void* (*CFDictionaryRetainCallBack)(CFAllocatorRef allocator, const void* value);
typedef void (*CFDictionaryReleaseCallBack)(CFAllocatorRef allocator, const void* value);
typedef CFStringRef (*CFDictionaryCopyDescriptionCallBack)(const void* value);
typedef Boolean (*CFDictionaryEqualCallBack)(const void* value1, const void* value2);
typedef CFHashCode (*CFDictionaryHashCallBack)(const void* value);
struct CFDictionaryKeyCallBacks {
    CFIndex version;
    CFDictionaryRetainCallBack retain;
    CFDictionaryReleaseCallBack release;
    CFDictionaryCopyDescriptionCallBack copyDescription;
    CFDictionaryEqualCallBack equal;
    CFDictionaryHashCallBack hash;
};
struct CFDictionaryValueCallBacks {
    CFIndex version;
    CFDictionaryRetainCallBack retain;
    CFDictionaryReleaseCallBack release;
    CFDictionaryCopyDescriptionCallBack copyDescription;
    CFDictionaryEqualCallBack equal;
};
// CF objects, retained and compared with CFEqual / CFHash. Null callbacks: plain pointers by identity.
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef alloc, const void** keys, const void** values,
                                   CFIndex numValues, const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks);
CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef alloc, CFDictionaryRef dict);
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef alloc, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks);
CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef alloc, CFIndex capacity,
                                                     CFDictionaryRef dict);
CFIndex CFDictionaryGetCount(CFDictionaryRef dict);
const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key); // Get rule; null when absent
Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dict, const void* key, const void** value);
Boolean CFDictionaryContainsKey(CFDictionaryRef dict, const void* key);
// Keys and values in insertion order; either array may be null.
void CFDictionaryGetKeysAndValues(CFDictionaryRef dict, const void** keys, const void** values);
void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key, const void* value); // add or replace
void CFDictionaryAddValue(CFMutableDictionaryRef dict, const void* key, const void* value); // only if absent
void CFDictionaryReplaceValue(CFMutableDictionaryRef dict, const void* key,
                              const void* value); // only if present
void CFDictionaryRemoveValue(CFMutableDictionaryRef dict, const void* key);
void CFDictionaryRemoveAllValues(CFMutableDictionaryRef dict);

// ---- Errors ---------------------------------------------------------------------------------------------
extern const CFStringRef kCFErrorDomainCocoa;
constexpr CFIndex kCFPropertyListReadCorruptError = 3840;
constexpr CFIndex kCFPropertyListWriteStreamError = 3851;
CFErrorRef CFErrorCreate(CFAllocatorRef alloc, CFStringRef domain, CFIndex code, CFStringRef description);
CFStringRef CFErrorGetDomain(CFErrorRef err);
CFIndex CFErrorGetCode(CFErrorRef err);
CFStringRef CFErrorCopyDescription(CFErrorRef err); // +1

// ---- Property lists (Apple's XML format) ----------------------------------------------------------------
enum CFPropertyListFormat : CFIndex {
    kCFPropertyListOpenStepFormat = 1,
    kCFPropertyListXMLFormat_v1_0 = 100,
    kCFPropertyListBinaryFormat_v1_0 = 200,
};
enum CFPropertyListMutabilityOptions : CFOptionFlags {
    kCFPropertyListImmutable = 0,
    kCFPropertyListMutableContainers = 1,
    kCFPropertyListMutableContainersAndLeaves = 2,
};
// Reads an XML property list (strings, integers, reals, booleans, data, arrays, dictionaries with string
// keys). Containers come back mutable whatever the options. Malformed input: null, and *error (when given,
// +1) says what is wrong and on which line, e.g. "XML property list, line 4: <integer> holds \"x1\"".
CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef alloc, CFDataRef data, CFOptionFlags options,
                                               CFPropertyListFormat* format, CFErrorRef* error);
// Writes the XML format (the only one supported; others give null and an error). Objects that are no
// property list, non-string dictionary keys and characters that XML 1.0 cannot carry give null and an error.
CFDataRef CFPropertyListCreateData(CFAllocatorRef alloc, CFPropertyListRef propertyList,
                                   CFPropertyListFormat format, CFOptionFlags options, CFErrorRef* error);
CFPropertyListRef CFPropertyListCreateDeepCopy(CFAllocatorRef alloc, CFPropertyListRef propertyList,
                                               CFOptionFlags mutabilityOption);

// ---- Bundles --------------------------------------------------------------------------------------------
// A bundle is a folder <Name>.component|.bundle with Contents/Info.plist (XML), the shared library at
// Contents/<arch>/<CFBundleExecutable> (arch "x86_64-linux") and resources in Contents/Resources/. The
// process keeps one bundle object per folder for its whole life.
extern const CFStringRef kCFBundleIdentifierKey; // "CFBundleIdentifier"
extern const CFStringRef kCFBundleExecutableKey; // "CFBundleExecutable"
extern const CFStringRef kCFBundleNameKey;       // "CFBundleName"
extern const CFStringRef kCFBundleVersionKey;    // "CFBundleVersion"
extern const CFStringRef kCFBundleInfoDictionaryVersionKey;

// +1; the same object again for a folder already known (however its path is spelled). Null when the folder
// does not exist. A missing Info.plist gives an empty information dictionary; an unreadable one too, with
// one line on stderr.
CFBundleRef CFBundleCreate(CFAllocatorRef alloc, CFURLRef bundleURL);
// Get rule. Only bundles made in this process (CFBundleCreate, the main bundle) are found.
CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID);
// Get rule. Stands for the folder of the running program unless CFBundleSetMainBundleURL said otherwise.
CFBundleRef CFBundleGetMainBundle();
CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);             // +1
CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle); // +1, <bundle>/Contents/Resources
CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle);         // +1, null without CFBundleExecutable
// +1 or null. Looks for <name>.<type> in Contents/Resources[/subDirName], then in its Base.lproj, en.lproj
// and English.lproj folders. A null or empty type means that the name holds the whole file name.
CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName);
CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);                               // Get rule
CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle);                       // Get rule
CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key); // Get rule
// Opens the shared library (once; it stays loaded). False, with one line on stderr, when it is missing, cut
// short ("PATH: the plug-in library is damaged (truncated)") or cannot be opened. The main bundle's
// executable is the running program.
Boolean CFBundleLoadExecutable(CFBundleRef bundle);
Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle);
// Loads the executable when needed; null when it cannot be loaded or has no such exported symbol.
void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName);
void* CFBundleGetDataPointerForName(CFBundleRef bundle, CFStringRef symbolName);

// Our extensions, for a host that names itself and for tests that play a host. [main-thread]
// The folder the main bundle stands for; its Info.plist (if any) becomes the information dictionary unless
// CFBundleSetMainInfoDictionary set one. Null restores the program's folder.
void CFBundleSetMainBundleURL(CFURLRef url);
// Replaces the main bundle's information dictionary (copied); null returns to the one read from its folder.
void CFBundleSetMainInfoDictionary(CFDictionaryRef infoDictionary);
// A third, for a host that lets its user replace one resource of a bundle without touching the installed
// bundle: CFBundleCopyResourceURL on any bundle with this identifier, asked for resourceFile (its whole file
// name, "Temperaments.txt", at the top of the resources), looks for <folder>/<resourceFile> first and falls
// back to the bundle's own when that is not there or is no regular file. Every other resource (a layout, an
// image) comes from the bundle alone. One folder per identifier and file; setting another replaces it, a
// null folder removes it. [any-thread]
void CFBundleSetResourceOverrideURL(CFStringRef bundleIdentifier, CFStringRef resourceFile, CFURLRef folder);

} // extern "C"
