// SPDX-License-Identifier: MIT
// NSBundle over the CoreFoundation bundle registry: one NSBundle per CFBundle for the life of the process.
// [any-thread]
#include "Foundation/NSBundle.h"

#include "CoreFoundation/CFRef.h"
#include "Foundation/FoundationPrivate.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>

// Answers questions about bundles by asking CoreFoundation and converting the results to
// Foundation objects. The static lookups each obtain a CFBundleRef and pass it through
// NSBundleAccess::forCF, which keeps a locked table so that the same CFBundleRef yields the same
// NSBundle. The instance methods then query the stored cfBundle_ and return autoreleased strings,
// numbers or collections. Whether a CFBundleRef arrives with a reference of its own decides the
// `owned` argument, and getting that wrong leaks or over-releases the bundle.
QL_CLASS(NSBundle, NSObject)

namespace {

// Where a bundle keeps its shared library: <bundle>/Contents/<arch>/<file>.
constexpr const char* kBundleArch = "x86_64-linux";

CFRef<CFStringRef> newCFString(NSString* s) {
    return s ? makeCFString(s->stdString()) : CFRef<CFStringRef>();
}

NSString* pathOf(CFURLRef url) {
    return url ? NSString::stringWithStdString(fileSystemPath(url)) : nullptr;
}

// CF property-list values as autoreleased Foundation objects; null for what has no counterpart.
id toNS(CFTypeRef v) {
    // The type is found at run time by comparing type IDs; containers call this function again for
    // their elements, so a nested property list is converted in full.
    if (!v) return nullptr;
    const CFTypeID type = CFGetTypeID(v);
    if (type == CFStringGetTypeID())
        return NSString::stringWithStdString(toStdString(static_cast<CFStringRef>(v)));
    if (type == CFBooleanGetTypeID())
        return NSNumber::numberWithBool(CFBooleanGetValue(static_cast<CFBooleanRef>(v)));
    if (type == CFNumberGetTypeID()) {
        auto n = static_cast<CFNumberRef>(v);
        // Fractional and whole numbers take separate paths, so that a 64-bit integer isn't rounded
        // by a trip through double.
        if (CFNumberIsFloatType(n)) {
            double d = 0;
            CFNumberGetValue(n, kCFNumberFloat64Type, &d);
            return NSNumber::numberWithDouble(d);
        }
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
        // An item without a counterpart is skipped, so the result can be shorter than the source
        // and later items move down.
        for (CFIndex i = 0; i < CFArrayGetCount(a); ++i)
            if (id item = toNS(CFArrayGetValueAtIndex(a, i))) out->addObject(item);
        return out;
    }
    if (type == CFDictionaryGetTypeID()) {
        auto d = static_cast<CFDictionaryRef>(v);
        const CFIndex n = CFDictionaryGetCount(d);
        // CFDictionaryGetKeysAndValues fills both buffers without checking their length, so they
        // are sized to the count beforehand; the same position in each belongs to one pair.
        std::vector<const void*> keys(static_cast<std::size_t>(n)), values(static_cast<std::size_t>(n));
        CFDictionaryGetKeysAndValues(d, keys.data(), values.data());
        NSMutableDictionary* out = NSMutableDictionary::dictionary();
        for (CFIndex i = 0; i < n; ++i) {
            id key = toNS(keys[static_cast<std::size_t>(i)]);
            id value = toNS(values[static_cast<std::size_t>(i)]);
            // A pair is kept only when both halves convert, since setObject raises on null.
            if (key && value) out->setObject(value, key);
        }
        return out;
    }
    return nullptr;
}

} // namespace

struct NSBundleAccess {
    // The one NSBundle of a CFBundle; takes over the +1 reference `cf` when it makes a new one.
    static NSBundle* forCF(CFBundleRef cf, bool owned) {
        if (!cf) return nullptr;
        static std::mutex lock;
        // Allocated once and never deleted, so the table is still there for code that runs during
        // process exit.
        static auto* bundles = new std::map<CFBundleRef, NSBundle*>;
        std::lock_guard guard(lock);
        // A reference into the map: for a new key operator[] inserts null, and assigning `b` below
        // fills that slot. The lock is held throughout, so two threads can't both create an object
        // for one bundle.
        NSBundle*& b = (*bundles)[cf];
        if (!b) {
            b = new NSBundle;
            // Either branch leaves the new object with exactly one reference, the one its
            // destructor gives back.
            b->cfBundle_ = owned ? cf : CFRetain(cf);
            b->makeImmortal();
        } else if (owned) {
            // The existing object already has its reference, so the one handed over is surplus and
            // is dropped here.
            CFRelease(cf);
        }
        return b;
    }
    static CFBundleRef cf(const NSBundle* b) {
        return static_cast<CFBundleRef>(const_cast<void*>(b->cfBundle_));
    }
};

NSBundle::~NSBundle() {
    // A default-constructed NSBundle has a null cfBundle_, and CFRelease must not be called with
    // null.
    if (cfBundle_) CFRelease(cfBundle_);
}

NSBundle* NSBundle::mainBundle() {
    return NSBundleAccess::forCF(CFBundleGetMainBundle(), false);
}

NSBundle* NSBundle::bundleForClass(Class cls) {
    // dladdr maps an address inside the class's image to the path of the file it was loaded from;
    // it returns zero on failure, which leads to the main bundle.
    Dl_info info{};
    if (!cls || !cls->imageAnchor() || !dladdr(cls->imageAnchor(), &info) || !info.dli_fname)
        return mainBundle();
    std::string path = info.dli_fname;
    // The loader may report a relative path; it is completed with the current working directory,
    // and stays relative if getcwd fails.
    if (!path.empty() && path[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
    }
    // <bundle>/Contents/<arch>/<file>: the class came from a bundle's library.
    const std::string marker = std::string("/Contents/") + kBundleArch + "/";
    // The last marker is used, so a bundle nested in another resolves to the inner one.
    // "/opt/A.bundle/Contents/x86_64-linux/A" gives the folder "/opt/A.bundle". A marker at
    // position 0 would leave no folder, and a further '/' means the file isn't directly in the
    // arch folder; both fall back to the main bundle.
    const std::size_t at = path.rfind(marker);
    if (at == std::string::npos || at == 0 || path.find('/', at + marker.size()) != std::string::npos)
        return mainBundle();
    const std::string folder = path.substr(0, at);
    const CFRef<CFURLRef> url = makeFileURL(folder, true);
    // CFBundleCreate returns a reference the caller owns, hence `true` for forCF on the next line.
    CFBundleRef cf = url ? CFBundleCreate(nullptr, url.get()) : nullptr;
    return cf ? NSBundleAccess::forCF(cf, true) : mainBundle();
}

NSBundle* NSBundle::bundleWithPath(NSString* path) {
    if (!path || path->stdString().empty()) return nullptr;
    const std::string& p = path->stdString();
    const CFRef<CFURLRef> url = makeFileURL(p, true);
    CFBundleRef cf = url ? CFBundleCreate(nullptr, url.get()) : nullptr;
    // A failed creation leaves `cf` null, which forCF turns into a null result.
    return NSBundleAccess::forCF(cf, true);
}

NSBundle* NSBundle::bundleWithIdentifier(NSString* identifier) {
    const CFRef<CFStringRef> cfId = newCFString(identifier);
    if (!cfId) return nullptr;
    // CFBundleGetBundleWithIdentifier lends its result without a reference, so forCF must retain
    // it.
    return NSBundleAccess::forCF(CFBundleGetBundleWithIdentifier(cfId.get()), false);
}

NSString* NSBundle::bundlePath() const {
    // The temporary CFRef owns the copied URL until the whole expression ends, so it outlives the
    // call to pathOf.
    return pathOf(CFRef<CFURLRef>(CFBundleCopyBundleURL(NSBundleAccess::cf(this))).get());
}

NSString* NSBundle::resourcePath() const {
    return pathOf(CFRef<CFURLRef>(CFBundleCopyResourcesDirectoryURL(NSBundleAccess::cf(this))).get());
}

NSString* NSBundle::bundleIdentifier() const {
    CFStringRef identifier = CFBundleGetIdentifier(NSBundleAccess::cf(this));
    return identifier ? NSString::stringWithStdString(toStdString(identifier)) : nullptr;
}

NSString* NSBundle::pathForResource(NSString* name, NSString* type) const {
    if (!name) return nullptr;
    // A null `type` becomes an empty CFRef and so a null argument, which CFBundleCopyResourceURL
    // accepts as no extension.
    const CFRef<CFStringRef> cfName = newCFString(name), cfType = newCFString(type);
    return pathOf(CFRef<CFURLRef>(
                      CFBundleCopyResourceURL(NSBundleAccess::cf(this), cfName.get(), cfType.get(), nullptr))
                      .get());
}

// Converts the whole dictionary again on each call and returns an empty one, never null, when
// there is none; objectForInfoDictionaryKey converts just one value.
NSDictionary* NSBundle::infoDictionary() const {
    id info = toNS(CFBundleGetInfoDictionary(NSBundleAccess::cf(this)));
    auto* dict = dynamic_cast<NSDictionary*>(info);
    return dict ? dict : NSDictionary::dictionary();
}

id NSBundle::objectForInfoDictionaryKey(NSString* key) const {
    const CFRef<CFStringRef> cfKey = newCFString(key);
    if (!cfKey) return nullptr;
    return toNS(CFBundleGetValueForInfoDictionaryKey(NSBundleAccess::cf(this), cfKey.get()));
}

bool NSBundle::load() {
    return CFBundleLoadExecutable(NSBundleAccess::cf(this));
}
