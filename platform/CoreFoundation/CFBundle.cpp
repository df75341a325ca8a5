// SPDX-License-Identifier: MIT
// Bundles: the process-wide registry of bundle folders, their information dictionaries, resources and
// shared libraries (dlopen/dlsym). [any-thread]; the registry is guarded by one lock that is never held
// while a library is opened (a library's constructors may look bundles up).
#include "CoreFoundation/CFFileContents.h"
#include "CoreFoundation/CFRuntime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#ifndef QUILLANE_BUNDLE_ARCH
// The value becomes a folder name inside the bundle, and executablePath joins it by literal
// concatenation, so a build that defines it must supply a quoted string literal, not an
// expression.
#define QUILLANE_BUNDLE_ARCH "x86_64-linux"
#endif

const CFStringRef kCFBundleIdentifierKey = __CFStringMakeConstantString("CFBundleIdentifier");
const CFStringRef kCFBundleExecutableKey = __CFStringMakeConstantString("CFBundleExecutable");
const CFStringRef kCFBundleNameKey = __CFStringMakeConstantString("CFBundleName");
const CFStringRef kCFBundleVersionKey = __CFStringMakeConstantString("CFBundleVersion");
const CFStringRef kCFBundleInfoDictionaryVersionKey =
    __CFStringMakeConstantString("CFBundleInfoDictionaryVersion");

struct __CFBundle final : qcf::Object {
    __CFBundle(std::string path, bool isMain)
        : Object(qcf::kBundleType), path_(std::move(path)), isMain_(isMain) {}
    std::string describe() const override { return "<CFBundle " + path_ + ">"; }
    // All fields below are guarded by the registry lock.
    std::string path_;
    // Const, so CFBundleLoadExecutable may read it without taking the lock.
    const bool isMain_;
    CFDictionaryRef info_ = nullptr;     // what was read from the folder (never null once made)
    // When set it hides info_ completely; infoLocked picks one or the other and never merges the
    // two.
    CFDictionaryRef override_ = nullptr; // main bundle only: the dictionary a host set
    // The dlopen handle, null until a load succeeds. Once stored it is not replaced or closed, so
    // a copy taken under the lock stays usable after the lock is released.
    void* handle_ = nullptr;
};

namespace {

struct Registry {
    std::mutex lock;
    std::vector<__CFBundle*> bundles; // creation order; each holds one reference for the process's life
    __CFBundle* main = nullptr;
    std::vector<CFTypeRef> retired; // replaced main dictionaries: callers may still hold them (Get rule)
    // (bundle identifier, resource file) -> folder whose file of that name takes the place of the bundle's.
    std::map<std::pair<std::string, std::string>, std::string> resourceOverrides;
};

Registry& registry() {
    static auto* r = new Registry; // never destroyed: bundles outlive every static destructor
    return *r;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// The caller owns the result. Returning a real, empty dictionary lets info_ keep its rule of never
// being null.
CFDictionaryRef emptyDictionary() {
    return CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                     &kCFTypeDictionaryValueCallBacks);
}

// <folder>/Contents/Info.plist as a dictionary; an empty one when there is none or it cannot be read.
CFDictionaryRef readInfo(const std::string& folder) {
    std::string path = folder + "/Contents/Info.plist";
    if (!exists(path)) return emptyDictionary();
    std::string bytes, unreadable;
    if (!qcf::readFileContents(path, bytes, &unreadable)) {
        std::fprintf(stderr, "quillane: %s: %s\n", path.c_str(), unreadable.c_str());
        return emptyDictionary();
    }
    CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                  static_cast<CFIndex>(bytes.size()));
    CFErrorRef error = nullptr;
    CFPropertyListRef plist = CFPropertyListCreateWithData(nullptr, data, 0, nullptr, &error);
    CFRelease(data);
    if (CFGetTypeID(plist) == CFDictionaryGetTypeID()) return static_cast<CFDictionaryRef>(plist);
    CFStringRef why = error != nullptr ? CFErrorCopyDescription(error) : nullptr;
    std::fprintf(stderr, "quillane: %s: %s\n", path.c_str(),
                 why != nullptr ? qcf::stringText(why).c_str() : "the top level is not a dictionary");
    CFRelease(why);
    CFRelease(error);
    CFRelease(plist);
    return emptyDictionary();
}

std::string programFolder() {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    // readlink adds no terminator, which is why the string below is built from the count n. A
    // failed or empty read falls back to the root folder.
    if (n <= 0) return "/";
    std::string path(exe, static_cast<std::size_t>(n));
    std::size_t slash = path.rfind('/');
    // "/opt/game/app" gives "/opt/game", while "/app" has its slash at 0 and gives "/" instead of
    // an empty string.
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Caller holds the registry lock.
__CFBundle* mainBundleLocked(Registry& r) {
    if (r.main == nullptr) {
        r.main = new __CFBundle(programFolder(), true);
        // The Info.plist is read with the lock held, so two threads asking first cannot both build
        // a main bundle. Later calls return the same object.
        r.main->info_ = readInfo(r.main->path_);
    }
    return r.main;
}

// The returned dictionary is borrowed. It stays alive after the lock is dropped because replaced
// dictionaries go to the retired list instead of being released.
CFDictionaryRef infoLocked(const __CFBundle& b) {
    return b.override_ != nullptr ? b.override_ : b.info_;
}

__CFBundle* bundle(CFBundleRef ref) {
    return qcf::as<__CFBundle>(ref, qcf::kBundleType);
}

// Returns a copy made under the lock, since CFBundleSetMainBundleURL can replace path_ at any
// moment.
std::string pathOf(__CFBundle* b) {
    std::lock_guard guard(registry().lock);
    return b->path_;
}

// The folder flag comes from the disk at the time of the call, so a path that does not exist yet
// is marked as a plain file.
CFURLRef fileURL(const std::string& path) {
    return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                   static_cast<CFIndex>(path.size()), isDirectory(path));
}

// The path of the bundle's shared library, or empty when its Info.plist names none.
std::string executablePath(__CFBundle* b) {
    std::lock_guard guard(registry().lock);
    const std::string& name = qcf::stringText(
        static_cast<CFStringRef>(CFDictionaryGetValue(infoLocked(*b), kCFBundleExecutableKey)));
    if (name.empty()) return {};
    // With the default architecture, a bundle at /opt/a.bundle that names "tool" gives
    // /opt/a.bundle/Contents/x86_64-linux/tool. Whether that file exists is not checked here;
    // dlopen finds out.
    return b->path_ + "/Contents/" QUILLANE_BUNDLE_ARCH "/" + name;
}

// Whether every part of an ELF shared library that the dynamic loader maps lies inside the file. The loader
// maps the file without comparing it with the sizes its headers give, so a library cut short (an interrupted
// copy) faults with SIGBUS on the first touch of a page past the end instead of failing to open. The header,
// the program header table and the file range of every loadable segment must be in the file; anything else
// wrong is left to the loader, which says what it found.
template <class Ehdr, class Phdr> bool elfLiesInside(int fd, std::uint64_t fileSize) {
    Ehdr header{};
    if (fileSize < sizeof header || pread(fd, &header, sizeof header, 0) != ssize_t(sizeof header))
        return false;
    if (header.e_phnum == 0) return true;
    if (header.e_phentsize < sizeof(Phdr)) return true; // malformed, not short: the loader refuses it
    const std::uint64_t tableSize = std::uint64_t(header.e_phnum) * header.e_phentsize;
    if (header.e_phoff > fileSize || tableSize > fileSize - header.e_phoff) return false;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Phdr segment{};
        const off_t at = off_t(header.e_phoff + std::uint64_t(i) * header.e_phentsize);
        if (pread(fd, &segment, sizeof segment, at) != ssize_t(sizeof segment)) return false;
        if (segment.p_type != PT_LOAD) continue;
        if (segment.p_offset > fileSize || segment.p_filesz > fileSize - segment.p_offset) return false;
    }
    return true;
}

// Empty when the library may be handed to the loader, else why not.
std::string damageOf(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {}; // the loader names the reason (missing, unreadable)
    struct stat st {};
    unsigned char ident[EI_NIDENT] = {};
    std::string why;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const auto size = static_cast<std::uint64_t>(st.st_size);
        const ssize_t got = pread(fd, ident, sizeof ident, 0);
        const bool isElf = got >= SELFMAG && std::memcmp(ident, ELFMAG, SELFMAG) == 0;
        bool inside = true;
        if (isElf && got < ssize_t(sizeof ident))
            inside = false;
        else if (isElf && ident[EI_CLASS] == ELFCLASS64)
            inside = elfLiesInside<Elf64_Ehdr, Elf64_Phdr>(fd, size);
        else if (isElf && ident[EI_CLASS] == ELFCLASS32)
            inside = elfLiesInside<Elf32_Ehdr, Elf32_Phdr>(fd, size);
        if (!inside) why = "the plug-in library is damaged (truncated)";
    }
    close(fd);
    return why;
}

} // namespace

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL) {
    auto* u = qcf::as<const __CFURL>(bundleURL, qcf::kURLType);
    if (u == nullptr) return nullptr;
    // Resolving links and ".." gives each folder one spelling, which the path comparisons below
    // need to return the same object for the same folder. It fails for a path that does not exist.
    char* real = realpath(u->path_.c_str(), nullptr);
    if (real == nullptr) return nullptr;
    std::string path(real);
    std::free(real);
    if (!isDirectory(path)) return nullptr;

    Registry& r = registry();
    {
        // First look: a folder already registered costs no file reading. The caller gets its own
        // reference to the shared object.
        std::lock_guard guard(r.lock);
        for (__CFBundle* b : r.bundles)
            if (b->path_ == path) return static_cast<CFBundleRef>(const_cast<void*>(CFRetain(b)));
    }
    // Read outside the lock; if another thread registered the same folder meanwhile, theirs wins.
    CFDictionaryRef info = readInfo(path);
    std::lock_guard guard(r.lock);
    // The search is repeated because the lock was released during the read. Without it two threads
    // could each add a bundle for one folder.
    for (__CFBundle* b : r.bundles)
        if (b->path_ == path) {
            // The dictionary just read lost the race and nobody else has seen it, so it can be
            // released at once instead of being retired.
            CFRelease(info);
            return static_cast<CFBundleRef>(const_cast<void*>(CFRetain(b)));
        }
    auto* b = new __CFBundle(path, false);
    b->info_ = info;
    // The reference the object is born with goes to the list, so the bundle stays registered after
    // the caller releases its own.
    r.bundles.push_back(b); // the registry's reference
    CFRetain(b);            // the caller's
    return b;
}

CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID) {
    const std::string& wanted = qcf::stringText(bundleID);
    // Refused before the scan so that an empty request cannot match a bundle whose own identifier
    // text is empty.
    if (wanted.empty()) return nullptr;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    auto matches = [&](const __CFBundle& b) {
        return qcf::stringText(static_cast<CFStringRef>(
                   CFDictionaryGetValue(infoLocked(b), kCFBundleIdentifierKey))) == wanted;
    };
    // The main bundle is tried first and so wins over a listed bundle with the same identifier;
    // among the listed ones the earliest created wins. The result is borrowed, not retained.
    __CFBundle* mainBundle = mainBundleLocked(r);
    if (matches(*mainBundle)) return mainBundle;
    for (__CFBundle* b : r.bundles)
        if (matches(*b)) return b;
    return nullptr;
}

CFBundleRef CFBundleGetMainBundle() {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    return mainBundleLocked(r);
}

void CFBundleSetMainBundleURL(CFURLRef url) {
    auto* u = qcf::as<const __CFURL>(url, qcf::kURLType);
    // Anything that is not a URL puts the main bundle back on the program's own folder.
    std::string path = u != nullptr ? u->path_ : programFolder();
    // Read before locking, so other threads are not held up by the disk for the new folder.
    CFDictionaryRef info = readInfo(path);
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    __CFBundle* b = mainBundleLocked(r);
    // Retired, not released, because a caller may still use a dictionary it got from
    // CFBundleGetInfoDictionary. A dictionary set by the host stays in force over the new info_.
    r.retired.push_back(b->info_);
    b->path_ = path;
    b->info_ = info;
}

void CFBundleSetMainInfoDictionary(CFDictionaryRef infoDictionary) {
    // The copy keeps later additions or removals by the host out of the bundle. Null or another
    // type leaves copy null, which removes the override and brings info_ back.
    CFDictionaryRef copy = qcf::as<const __CFDictionary>(infoDictionary, qcf::kDictionaryType) != nullptr
                               ? CFDictionaryCreateCopy(nullptr, infoDictionary)
                               : nullptr;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    __CFBundle* b = mainBundleLocked(r);
    if (b->override_ != nullptr) r.retired.push_back(b->override_);
    b->override_ = copy;
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef ref) {
    auto* b = bundle(ref);
    return b == nullptr ? nullptr : fileURL(pathOf(b));
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef ref) {
    auto* b = bundle(ref);
    if (b == nullptr) return nullptr;
    std::string path = pathOf(b) + "/Contents/Resources";
    // The folder flag is passed as true without looking at the disk, so a URL comes back even when
    // the bundle has no Resources folder.
    return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                   static_cast<CFIndex>(path.size()), true);
}

CFURLRef CFBundleCopyExecutableURL(CFBundleRef ref) {
    auto* b = bundle(ref);
    if (b == nullptr) return nullptr;
    std::string path = executablePath(b);
    // Null means that no executable is named; a named but missing file still gives a URL.
    return path.empty() ? nullptr : fileURL(path);
}

CFURLRef CFBundleCopyResourceURL(CFBundleRef ref, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName) {
    auto* b = bundle(ref);
    const std::string& name = qcf::stringText(resourceName);
    if (b == nullptr || name.empty() || name.find('/') != std::string::npos) return nullptr;
    std::string file = name;
    std::string type = qcf::stringText(resourceType);
    if (!type.empty() && type.front() == '.') type.erase(0, 1);
    if (!type.empty()) file += "." + type;
    const std::string& sub = qcf::stringText(subDirName);
    // A folder the host set for this very resource comes first: its file replaces the shipped one, which is
    // left as it was installed. A FIFO or device there would hold the reader, so only a regular file counts.
    std::string overrideFolder;
    if (sub.empty()) {
        Registry& r = registry();
        std::lock_guard guard(r.lock);
        const std::string& id = qcf::stringText(
            static_cast<CFStringRef>(CFDictionaryGetValue(infoLocked(*b), kCFBundleIdentifierKey)));
        if (auto found = r.resourceOverrides.find({id, file});
            !id.empty() && found != r.resourceOverrides.end())
            overrideFolder = found->second;
    }
    if (!overrideFolder.empty()) {
        const std::string candidate = overrideFolder + "/" + file;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return fileURL(candidate);
    }
    std::string resources = pathOf(b) + "/Contents/Resources";
    if (!sub.empty()) resources += "/" + sub;
    for (const char* place : {"", "/Base.lproj", "/en.lproj", "/English.lproj"}) {
        std::string candidate = resources + place + "/" + file;
        if (exists(candidate)) return fileURL(candidate);
    }
    return nullptr;
}

CFStringRef CFBundleGetIdentifier(CFBundleRef ref) {
    return static_cast<CFStringRef>(CFBundleGetValueForInfoDictionaryKey(ref, kCFBundleIdentifierKey));
}

CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef ref) {
    auto* b = bundle(ref);
    if (b == nullptr) return nullptr;
    std::lock_guard guard(registry().lock);
    return infoLocked(*b);
}

CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef ref, CFStringRef key) {
    // The lookup runs after the lock has been released, which works because a replaced dictionary
    // is retired and not freed. The value is borrowed from that dictionary.
    return CFDictionaryGetValue(CFBundleGetInfoDictionary(ref), key);
}

Boolean CFBundleLoadExecutable(CFBundleRef ref) {
    auto* b = bundle(ref);
    if (b == nullptr) return false;
    {
        std::lock_guard guard(registry().lock);
        if (b->handle_ != nullptr) return true;
    }
    void* handle = nullptr;
    std::string path;
    if (b->isMain_) {
        handle = dlopen(nullptr, RTLD_NOW);
    } else {
        path = executablePath(b);
        if (path.empty()) {
            std::fprintf(stderr, "quillane: bundle %s names no CFBundleExecutable\n", pathOf(b).c_str());
            return false;
        }
        if (std::string why = damageOf(path); !why.empty()) {
            std::fprintf(stderr, "quillane: %s: %s\n", path.c_str(), why.c_str());
            return false;
        }
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* why = dlerror();
            std::fprintf(stderr, "quillane: cannot load %s: %s\n", path.c_str(),
                         why != nullptr ? why : "unknown");
            return false;
        }
    }
    std::lock_guard guard(registry().lock);
    if (b->handle_ == nullptr)
        b->handle_ = handle;
    else if (handle != nullptr)
        dlclose(handle); // another thread got there first: drop our extra count of the same library
    return b->handle_ != nullptr;
}

// Reports whether a handle has been stored and never triggers a load itself.
Boolean CFBundleIsExecutableLoaded(CFBundleRef ref) {
    auto* b = bundle(ref);
    if (b == nullptr) return false;
    std::lock_guard guard(registry().lock);
    return b->handle_ != nullptr;
}

namespace {
// Loads the bundle on demand, so callers need no earlier CFBundleLoadExecutable.
void* symbol(CFBundleRef ref, CFStringRef name) {
    auto* b = bundle(ref);
    const std::string& text = qcf::stringText(name);
    if (b == nullptr || text.empty() || !CFBundleLoadExecutable(ref)) return nullptr;
    void* handle = nullptr;
    {
        std::lock_guard guard(registry().lock);
        handle = b->handle_;
    }
    // Called without the lock; the copied handle remains open because the stored one is not
    // closed.
    return dlsym(handle, text.c_str());
}
} // namespace

// Functions and data share one lookup, since dlsym makes no distinction between them.
void* CFBundleGetFunctionPointerForName(CFBundleRef ref, CFStringRef functionName) {
    return symbol(ref, functionName);
}

void* CFBundleGetDataPointerForName(CFBundleRef ref, CFStringRef symbolName) {
    return symbol(ref, symbolName);
}

void CFBundleSetResourceOverrideURL(CFStringRef bundleIdentifier, CFStringRef resourceFile, CFURLRef folder) {
    const std::string& id = qcf::stringText(bundleIdentifier);
    const std::string& file = qcf::stringText(resourceFile);
    if (id.empty() || file.empty() || file.find('/') != std::string::npos) return;
    auto* u = qcf::as<const __CFURL>(folder, qcf::kURLType);
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    if (u == nullptr || u->path_.empty())
        r.resourceOverrides.erase({id, file});
    else
        r.resourceOverrides[{id, file}] = u->path_;
}
