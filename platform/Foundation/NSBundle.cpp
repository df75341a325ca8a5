// SPDX-License-Identifier: MIT
// NSBundle over the CoreFoundation bundle registry: one NSBundle per CFBundle for the life of the process.
// [any-thread]
#include "Foundation/NSBundle.h"

#include "CoreFoundation/CoreFoundation.h"
#include "Foundation/FoundationPrivate.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>

// Keeps one lasting NSBundle for each CFBundle and answers questions about it by calling
// CoreFoundation and converting the result. Every lookup ends in NSBundleAccess::forCF, whose
// mutex-guarded map finds or makes the object, and instance methods get their CFBundleRef back
// through NSBundleAccess::cf. On the way out, toStd, pathOf and toNS turn CF values into
// Foundation ones. Ownership follows the CF naming rule: results of Create and Copy calls carry a
// reference that must be released or handed to forCF, while results of Get calls are borrowed.
QL_CLASS(NSBundle, NSObject)

namespace {

// Where a bundle keeps its shared library: <bundle>/Contents/<arch>/<file>.
constexpr const char* kBundleArch = "x86_64-linux";

// Owns one +1 CF reference and gives it up at the end of the scope. Null is allowed and skipped,
// because CFRelease must not be called with null. Do not wrap the result of a Get function, whose
// reference belongs to someone else.
struct CFHolder {
    CFTypeRef ref;
    explicit CFHolder(CFTypeRef r) : ref(r) {}
    ~CFHolder() {
        if (ref) CFRelease(ref);
    }
    // A copy would release the same reference a second time.
    CFHolder(const CFHolder&) = delete;
    CFHolder& operator=(const CFHolder&) = delete;
};

std::string toStd(CFStringRef s) {
    if (!s) return {};
    // A null here is no error: it only means that the string has no UTF-8 text ready to point at,
    // and the text is then copied out below. The pointer belongs to s, so returning it as
    // std::string copies the text while s is alive.
    if (const char* p = CFStringGetCStringPtr(s, kCFStringEncodingUTF8)) return p;
    // The maximum size leaves out the terminating zero, hence the extra byte.
    std::string buf(static_cast<std::size_t>(
                        CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8)) +
                        1,
                    '\0');
    if (!CFStringGetCString(s, buf.data(), static_cast<CFIndex>(buf.size()), kCFStringEncodingUTF8))
        return {};
    // The buffer was sized for the worst case, so cut it at the terminator. At three bytes per
    // UTF-16 unit, "abc" would get 10 bytes and shrink to 3.
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

// The caller owns the result and has to release it, which the callers here do by wrapping it in a
// CFHolder. A null string gives null.
CFStringRef newCFString(NSString* s) {
    return s ? CFStringCreateWithCString(nullptr, s->UTF8String(), kCFStringEncodingUTF8) : nullptr;
}

NSString* pathOf(CFURLRef url) {
    if (!url) return nullptr;
    CFHolder path(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle));
    return path.ref ? NSString::stringWithStdString(toStd(static_cast<CFStringRef>(path.ref))) : nullptr;
}

// CF property-list values as autoreleased Foundation objects; null for what has no counterpart.
id toNS(CFTypeRef v) {
    if (!v) return nullptr;
    const CFTypeID type = CFGetTypeID(v);
    if (type == CFStringGetTypeID()) return NSString::stringWithStdString(toStd(static_cast<CFStringRef>(v)));
    if (type == CFBooleanGetTypeID())
        return NSNumber::numberWithBool(CFBooleanGetValue(static_cast<CFBooleanRef>(v)));
    if (type == CFNumberGetTypeID()) {
        auto n = static_cast<CFNumberRef>(v);
        if (CFNumberIsFloatType(n)) {
            double d = 0;
            CFNumberGetValue(n, kCFNumberFloat64Type, &d);
            return NSNumber::numberWithDouble(d);
        }
        // Integers of any stored width are read through one 64-bit variable.
        SInt64 i = 0;
        CFNumberGetValue(n, kCFNumberSInt64Type, &i);
        return NSNumber::numberWithInteger(static_cast<NSInteger>(i));
    }
    if (type == CFDataGetTypeID()) {
        auto d = static_cast<CFDataRef>(v);
        return NSData::dataWithBytes(CFDataGetBytePtr(d), static_cast<NSUInteger>(CFDataGetLength(d)));
    }
    if (type == CFArrayGetTypeID()) {
        auto a = static_cast<CFArrayRef>(v);
        NSMutableArray* out = NSMutableArray::array();
        // Elements without a counterpart are left out, because addObject raises on null. Later
        // ones move up: a number, a CFDate and a string become an array of two, so indices need
        // not match the CF array.
        for (CFIndex i = 0; i < CFArrayGetCount(a); ++i)
            if (id item = toNS(CFArrayGetValueAtIndex(a, i))) out->addObject(item);
        return out;
    }
    if (type == CFDictionaryGetTypeID()) {
        auto d = static_cast<CFDictionaryRef>(v);
        const CFIndex n = CFDictionaryGetCount(d);
        // Both vectors are filled in parallel, with keys[i] belonging to values[i]. The pointers
        // are borrowed from d. A pair is dropped as a whole when either half cannot be converted.
        std::vector<const void*> keys(static_cast<std::size_t>(n)), values(static_cast<std::size_t>(n));
        CFDictionaryGetKeysAndValues(d, keys.data(), values.data());
        NSMutableDictionary* out = NSMutableDictionary::dictionary();
        for (CFIndex i = 0; i < n; ++i) {
            id key = toNS(keys[static_cast<std::size_t>(i)]);
            id value = toNS(values[static_cast<std::size_t>(i)]);
            if (key && value) out->setObject(value, key);
        }
        return out;
    }
    return nullptr;
}

} // namespace

// The friend of NSBundle through which the rest of the code reaches cfBundle_.
struct NSBundleAccess {
    // The one NSBundle of a CFBundle; takes over the +1 reference `cf` when it makes a new one.
    static NSBundle* forCF(CFBundleRef cf, bool owned) {
        if (!cf) return nullptr;
        static std::mutex lock;
        // Allocated once and never freed, so bundles can still be looked up while static objects
        // are being destroyed.
        static auto* bundles = new std::map<CFBundleRef, NSBundle*>;
        std::lock_guard guard(lock);
        // A CFBundle seen for the first time gets a null entry here, and the reference b lets the
        // code below fill it in without a second search.
        NSBundle*& b = (*bundles)[cf];
        if (!b) {
            b = new NSBundle;
            // The NSBundle needs one reference of its own: an owned one is taken over as it is, a
            // borrowed one is retained first.
            b->cfBundle_ = owned ? cf : CFRetain(cf);
            // The map holds a bare pointer and hands it out again later, so the object must not
            // disappear when callers drop their references.
            b->makeImmortal();
        } else if (owned) {
            // The existing NSBundle already has its reference, so the one passed in is surplus.
            // Without this release, each repeated bundleWithPath for a known bundle would leak
            // one.
            CFRelease(cf);
        }
        return b;
    }
    static CFBundleRef cf(const NSBundle* b) {
        return static_cast<CFBundleRef>(const_cast<void*>(b->cfBundle_));
    }
};

NSBundle::~NSBundle() {
    if (cfBundle_) CFRelease(cfBundle_);
}

NSBundle* NSBundle::mainBundle() {
    return NSBundleAccess::forCF(CFBundleGetMainBundle(), false);
}

NSBundle* NSBundle::bundleForClass(Class cls) {
    Dl_info info{};
    // dladdr tells which loaded image contains the anchor address and returns zero when none does.
    // A class that cannot be traced to a file counts as part of the program.
    if (!cls || !cls->imageAnchor() || !dladdr(cls->imageAnchor(), &info) || !info.dli_fname)
        return mainBundle();
    std::string path = info.dli_fname;
    // The loader may report the path as it was given, relative to the working directory, so it is
    // made absolute before the bundle folder is cut out of it.
    if (!path.empty() && path[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
    }
    // <bundle>/Contents/<arch>/<file>: the class came from a bundle's library.
    const std::string marker = std::string("/Contents/") + kBundleArch + "/";
    // The last match counts, in case a parent folder contains the same sequence.
    // "/opt/A.bundle/Contents/x86_64-linux/A" gives the folder "/opt/A.bundle".
    const std::size_t at = path.rfind(marker);
    // A match at position 0 would leave an empty folder name, and a further slash after the marker
    // means that the file lies deeper than a bundle's own library.
    if (at == std::string::npos || at == 0 || path.find('/', at + marker.size()) != std::string::npos)
        return mainBundle();
    const std::string folder = path.substr(0, at);
    CFHolder url(CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(folder.data()), static_cast<CFIndex>(folder.size()), true));
    CFBundleRef cf = url.ref ? CFBundleCreate(nullptr, static_cast<CFURLRef>(url.ref)) : nullptr;
    return cf ? NSBundleAccess::forCF(cf, true) : mainBundle();
}

NSBundle* NSBundle::bundleWithPath(NSString* path) {
    if (!path || path->stdString().empty()) return nullptr;
    const std::string& p = path->stdString();
    CFHolder url(CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(p.data()),
                                                         static_cast<CFIndex>(p.size()), true));
    CFBundleRef cf = url.ref ? CFBundleCreate(nullptr, static_cast<CFURLRef>(url.ref)) : nullptr;
    // A null cf passes through forCF as null, so unlike bundleForClass this does not fall back to
    // the main bundle.
    return NSBundleAccess::forCF(cf, true);
}

NSBundle* NSBundle::bundleWithIdentifier(NSString* identifier) {
    CFHolder cfId(newCFString(identifier));
    if (!cfId.ref) return nullptr;
    // The CF call lends its result, so forCF must retain it when it makes a new object.
    return NSBundleAccess::forCF(CFBundleGetBundleWithIdentifier(static_cast<CFStringRef>(cfId.ref)), false);
}

NSString* NSBundle::bundlePath() const {
    CFHolder url(CFBundleCopyBundleURL(NSBundleAccess::cf(this)));
    return pathOf(static_cast<CFURLRef>(url.ref));
}

NSString* NSBundle::resourcePath() const {
    CFHolder url(CFBundleCopyResourcesDirectoryURL(NSBundleAccess::cf(this)));
    return pathOf(static_cast<CFURLRef>(url.ref));
}

NSString* NSBundle::bundleIdentifier() const {
    CFStringRef identifier = CFBundleGetIdentifier(NSBundleAccess::cf(this));
    return identifier ? NSString::stringWithStdString(toStd(identifier)) : nullptr;
}

NSString* NSBundle::pathForResource(NSString* name, NSString* type) const {
    if (!name) return nullptr;
    CFHolder cfName(newCFString(name));
    // A null type stays null here and is passed to the CF search as such.
    CFHolder cfType(newCFString(type));
    CFHolder url(CFBundleCopyResourceURL(NSBundleAccess::cf(this), static_cast<CFStringRef>(cfName.ref),
                                         static_cast<CFStringRef>(cfType.ref), nullptr));
    return pathOf(static_cast<CFURLRef>(url.ref));
}

NSDictionary* NSBundle::infoDictionary() const {
    id info = toNS(CFBundleGetInfoDictionary(NSBundleAccess::cf(this)));
    // The dictionary is converted afresh on each call. The cast also turns a null info into null,
    // so callers get an empty dictionary instead.
    auto* dict = dynamic_cast<NSDictionary*>(info);
    return dict ? dict : NSDictionary::dictionary();
}

id NSBundle::objectForInfoDictionaryKey(NSString* key) const {
    CFHolder cfKey(newCFString(key));
    if (!cfKey.ref) return nullptr;
    // Null can mean that the key is absent or that its value has a type toNS does not convert.
    return toNS(
        CFBundleGetValueForInfoDictionaryKey(NSBundleAccess::cf(this), static_cast<CFStringRef>(cfKey.ref)));
}

bool NSBundle::load() {
    return CFBundleLoadExecutable(NSBundleAccess::cf(this));
}
