// SPDX-License-Identifier: MIT
// The component registry, bundle registration, instance records and the Audio Unit client calls that reach
// a unit through its cached method functions or its older entry point. Registration and instance creation
// take the registry lock; the client calls take none.
#include "AudioToolbox/AudioToolbox.h"
#include "CoreFoundation/CFRef.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

// Exactly one of factory and entry is set, and that choice fixes the route of every instance made
// from the component. The fields are filled before add publishes the pointer under the lock and do
// not change afterwards, which is why they can be read without the lock once known() has accepted
// the pointer.
struct OpaqueAudioComponent {
    AudioComponentDescription desc;
    CFStringRef name; // retained for the process's life
    UInt32 version;
    AudioComponentFactoryFunction factory; // plug-in route, or null
    ComponentRoutineProcPtr entry;         // older route, or null
    CFBundleRef bundle;                    // where it came from, or null
};

namespace {

constexpr UInt32 kLive = 0x51434952; // 'QCIR'
constexpr UInt32 kDead = 0x44454144; // 'DEAD'
// Method tables are indexed by the selector itself, so the extra slot makes the highest selector a
// valid index. Slot 0 is never filled.
constexpr int kSelectorSlots = kAudioUnitProcessMultipleSelect + 1;

} // namespace

// The handle a client holds is a pointer to this record. The state goes from kLive to kDead once
// and never back, and a non-null entry means the older route, in which case plugIn and methods
// stay empty.
struct ComponentInstanceRecord {
    std::atomic<UInt32> state{kLive};
    OpaqueAudioComponent* component = nullptr;
    // Plug-in route.
    AudioComponentPlugInInterface* plugIn = nullptr;
    std::array<AudioComponentMethod, kSelectorSlots> methods{}; // Lookup's answers, taken at creation
    // Older route.
    ComponentRoutineProcPtr entry = nullptr;
    // Atomic because the unit sets it through SetComponentInstanceStorage while callEntry reads it
    // anew for each call, with no lock on either side.
    std::atomic<void*> storage{nullptr};
};

namespace {

// The vectors hold pointers, so growing them never moves a component or a record that a client
// already has a handle to.
struct Registry {
    std::mutex lock;
    std::vector<OpaqueAudioComponent*> components;   // registration order; never freed
    std::vector<ComponentInstanceRecord*> instances; // live and dead; never freed (see Dispose)
};

Registry& registry() {
    static auto* r = new Registry; // outlives every static destructor that might still dispose a unit
    return *r;
}

// A null wish matches every component, and a zero code in it matches any code. Flags are compared
// only in the bits of the mask: with flags 1 and mask 3, a component with flags 5 matches, since 5
// & 3 is 1. A mask of 0 ignores the flags.
bool matches(const AudioComponentDescription& have, const AudioComponentDescription* want) {
    if (want == nullptr) return true;
    auto field = [](OSType a, OSType b) { return b == 0 || a == b; };
    return field(have.componentType, want->componentType) &&
           field(have.componentSubType, want->componentSubType) &&
           field(have.componentManufacturer, want->componentManufacturer) &&
           (have.componentFlags & want->componentFlagsMask) ==
               (want->componentFlags & want->componentFlagsMask);
}

// Caller holds the lock.
bool knownLocked(Registry& r, AudioComponent c) {
    for (auto* known : r.components)
        if (known == c) return true;
    return false;
}

// The pointer is only compared, not followed, so an arbitrary value simply gives false. This takes
// the registry lock, which is not recursive, so a caller that already holds it must use
// knownLocked.
bool known(AudioComponent c) {
    if (c == nullptr) return false;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    return knownLocked(r, c);
}

// Copies the description, retains the name and stores the bundle without a retain. It appends
// without looking for duplicates, which is up to the caller, and takes the lock itself, so it must
// be called without it.
AudioComponent add(const AudioComponentDescription* desc, CFStringRef name, UInt32 version,
                   AudioComponentFactoryFunction factory, ComponentRoutineProcPtr entry, CFBundleRef bundle) {
    auto* c = new OpaqueAudioComponent{*desc, name, version, factory, entry, bundle};
    if (name != nullptr) CFRetain(name);
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.components.push_back(c);
    return c;
}

// A live instance, or null. One acquire load: safe on the render thread.
ComponentInstanceRecord* live(AudioComponentInstance ci) {
    // This follows the pointer, so the handle must be one that came from
    // AudioComponentInstanceNew. A disposed handle still works here because records are never
    // freed. The acquire pairs with the release store that marks the record dead.
    if (ci == nullptr || ci->state.load(std::memory_order_acquire) != kLive) return nullptr;
    return ci;
}

} // namespace

// ---- Registration ---------------------------------------------------------------------------------------

AudioComponent AudioComponentRegister(const AudioComponentDescription* inDesc, CFStringRef inName,
                                      UInt32 inVersion, AudioComponentFactoryFunction inFactory) {
    // A component without a factory would have no route at all, and add reads the description
    // without checking it.
    if (inDesc == nullptr || inFactory == nullptr) return nullptr;
    return add(inDesc, inName, inVersion, inFactory, nullptr, nullptr);
}

AudioComponent AudioComponentRegisterEntry(const AudioComponentDescription* inDesc, CFStringRef inName,
                                           UInt32 inVersion, ComponentRoutineProcPtr inEntry) {
    if (inDesc == nullptr || inEntry == nullptr) return nullptr;
    return add(inDesc, inName, inVersion, nullptr, inEntry, nullptr);
}

namespace {

// One checked AudioComponents entry, ready to register.
struct Entry {
    AudioComponentDescription desc{};
    CFStringRef name = nullptr; // Get rule, from the bundle's dictionary
    UInt32 version = 0;
    AudioComponentFactoryFunction factory = nullptr;
    ComponentRoutineProcPtr entry = nullptr;
};

// A four-character code from a 4-character ASCII string or an integer.
bool fourCharCode(CFTypeRef value, OSType& out) {
    // An integer must fit in 32 bits unsigned; the range test keeps the cast below from cutting a
    // larger or negative number down to some other code.
    if (CFGetTypeID(value) == CFNumberGetTypeID()) {
        SInt64 v = 0;
        if (!CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt64Type, &v) || v < 0 ||
            v > 0xFFFFFFFF)
            return false;
        out = static_cast<OSType>(v);
        return true;
    }
    std::string s = toStdString(static_cast<CFStringRef>(value));
    if (s.size() != 4) return false;
    out = 0;
    for (char ch : s) {
        if (static_cast<unsigned char>(ch) >= 0x80) return false;
        // The first character ends up in the highest byte: "aufx" becomes 0x61, 0x6175, 0x617566
        // and finally 0x61756678.
        out = (out << 8) | static_cast<unsigned char>(ch);
    }
    return true;
}

// Hands the status back so that a caller can report and return in one statement.
OSStatus fail(OSStatus status, const std::string& message) {
    std::fprintf(stderr, "quillane: %s\n", message.c_str());
    return status;
}

} // namespace

// Works in two passes. The first checks every entry and resolves its function, the second
// registers them, so a fault in a later entry leaves the registry without any of the earlier ones.
// The bundle's code may already be loaded by then and is not unloaded.
OSStatus AudioComponentRegisterBundle(CFURLRef bundleURL, UInt32 flags, AudioComponent* outComponent) {
    if (outComponent != nullptr) *outComponent = nullptr;
    if (CFGetTypeID(bundleURL) != CFURLGetTypeID())
        return fail(kAudio_ParamError, "AudioComponentRegisterBundle: no bundle URL");
    const std::string path = fileSystemPath(bundleURL);
    CFBundleRef bundle = CFBundleCreate(nullptr, bundleURL);
    if (bundle == nullptr) return fail(kAudio_FileNotFoundError, "no bundle folder at " + path);
    CFRelease(bundle); // the process-wide registry keeps it

    struct stat st {};
    if (stat((path + "/Contents/Info.plist").c_str(), &st) != 0)
        return fail(kAudio_FileNotFoundError, "bundle " + path + " has no Contents/Info.plist");
    // The array and what is read from it belong to the bundle's dictionary, so nothing here
    // releases them.
    auto* list =
        static_cast<CFArrayRef>(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("AudioComponents")));
    if (CFGetTypeID(list) != CFArrayGetTypeID() || CFArrayGetCount(list) == 0)
        return fail(kAudioUnitErr_InvalidFile, path + "/Contents/Info.plist has no AudioComponents entries");

    // The flag holds for the whole bundle: it picks both the key that is read from each entry and
    // the field that receives the function, so one call never mixes the two routes.
    const bool legacy = (flags & kAudioComponentRegisterBundle_UseLegacyEntry) != 0;
    const CFStringRef functionKey = legacy ? CFSTR("entryFunction") : CFSTR("factoryFunction");
    std::vector<Entry> entries;
    for (CFIndex i = 0; i < CFArrayGetCount(list); ++i) {
        auto* dict = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list, i));
        const std::string where = path + " AudioComponents[" + std::to_string(i) + "]";
        if (CFGetTypeID(dict) != CFDictionaryGetTypeID())
            return fail(kAudioUnitErr_InvalidFile, where + " is not a dictionary");
        Entry e;
        // Pairs each key with the field it fills, so that the three codes share one check and one
        // message.
        const std::pair<const char*, OSType*> codes[] = {{"type", &e.desc.componentType},
                                                         {"subtype", &e.desc.componentSubType},
                                                         {"manufacturer", &e.desc.componentManufacturer}};
        for (auto [key, field] : codes) {
            if (!fourCharCode(CFDictionaryGetValue(dict, makeCFString(key).get()), *field))
                return fail(kAudioUnitErr_InvalidFile,
                            where + ": \"" + key + "\" is missing or not a 4-character code");
        }
        e.name = static_cast<CFStringRef>(CFDictionaryGetValue(dict, CFSTR("name")));
        // A name that is not a string does not fail the bundle, unlike a bad version; the
        // component gets an empty name.
        if (CFGetTypeID(e.name) != CFStringGetTypeID()) e.name = CFSTR("");
        // The version may be left out and is then 0. One that is present must be a number from 0
        // to 0xFFFFFFFF, or the whole bundle is refused.
        auto* version = static_cast<CFNumberRef>(CFDictionaryGetValue(dict, CFSTR("version")));
        SInt64 v = 0;
        if (version != nullptr &&
            (CFGetTypeID(version) != CFNumberGetTypeID() ||
             !CFNumberGetValue(version, kCFNumberSInt64Type, &v) || v < 0 || v > 0xFFFFFFFF))
            return fail(kAudioUnitErr_InvalidFile, where + ": \"version\" is not a 32-bit number");
        e.version = static_cast<UInt32>(v);

        auto* function = static_cast<CFStringRef>(CFDictionaryGetValue(dict, functionKey));
        const std::string keyName = toStdString(functionKey);
        if (CFGetTypeID(function) != CFStringGetTypeID() || CFStringGetLength(function) == 0)
            return fail(kAudioUnitErr_InvalidFile, where + " names no \"" + keyName + "\"");
        // Loading waits until this entry's dictionary has passed its checks, so a bundle whose
        // first entry is malformed fails without running any of its code. For later entries the
        // executable is already loaded.
        if (!CFBundleLoadExecutable(bundle)) return unresolvedComponentDLLErr; // CF said why on stderr
        void* symbol = CFBundleGetFunctionPointerForName(bundle, function);
        if (symbol == nullptr)
            return fail(unresolvedComponentDLLErr, "bundle " + path + " exports no function " +
                                                       toStdString(function) + " (its " + keyName + ")");
        if (legacy)
            e.entry = reinterpret_cast<ComponentRoutineProcPtr>(symbol);
        else
            e.factory = reinterpret_cast<AudioComponentFactoryFunction>(symbol);
        entries.push_back(e);
    }

    Registry& r = registry();
    AudioComponent first = nullptr;
    for (const Entry& e : entries) {
        // Registering a bundle again must give back the same components. An entry counts as
        // already registered when bundle, function and description all agree; name and version are
        // not compared, so a changed version in the list still yields the component first
        // registered.
        AudioComponent found = nullptr;
        {
            // The guard ends with this block because add takes the same lock; still holding it
            // there would deadlock.
            std::lock_guard guard(r.lock);
            for (auto* c : r.components)
                if (c->bundle == bundle && c->factory == e.factory && c->entry == e.entry &&
                    std::memcmp(&c->desc, &e.desc, sizeof e.desc) == 0)
                    found = c;
        }
        if (found == nullptr) found = add(&e.desc, e.name, e.version, e.factory, e.entry, bundle);
        // The caller gets the component of the first entry in the list's order, whether it was
        // just added or found from an earlier call.
        if (first == nullptr) first = found;
    }
    // Reached only when all entries are registered; on each failure above the caller's pointer
    // keeps the null set at the start.
    if (outComponent != nullptr) *outComponent = first;
    return noErr;
}

// ---- Finding components ---------------------------------------------------------------------------------

AudioComponent AudioComponentFindNext(AudioComponent inComponent, const AudioComponentDescription* inDesc) {
    // A walk starts with null and passes the last result back in. The search goes on after that
    // component in registration order: with A, B, C and a start of B, the first loop stops at 1
    // and the second begins at 2, with C. New components go to the end, so one registered during a
    // walk is still met.
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    std::size_t i = 0;
    if (inComponent != nullptr) {
        while (i < r.components.size() && r.components[i] != inComponent)
            ++i;
        if (i == r.components.size()) return nullptr; // an unknown start finds nothing
        ++i;
    }
    for (; i < r.components.size(); ++i)
        if (matches(r.components[i]->desc, inDesc)) return r.components[i];
    return nullptr;
}

UInt32 AudioComponentCount(const AudioComponentDescription* inDesc) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    UInt32 n = 0;
    for (auto* c : r.components)
        if (matches(c->desc, inDesc)) ++n;
    return n;
}

// Follows the Copy rule: the caller owns the name and must release it. A component registered
// without a name answers an empty string, so success never comes with a null name.
OSStatus AudioComponentCopyName(AudioComponent inComponent, CFStringRef* outName) {
    if (outName == nullptr) return kAudio_ParamError;
    *outName = nullptr;
    if (!known(inComponent)) return invalidComponentID;
    *outName =
        static_cast<CFStringRef>(CFRetain(inComponent->name != nullptr ? inComponent->name : CFSTR("")));
    return noErr;
}

OSStatus AudioComponentGetDescription(AudioComponent inComponent, AudioComponentDescription* outDesc) {
    if (outDesc == nullptr) return kAudio_ParamError;
    // known() has let go of the lock when the next line reads the component, which works because
    // components are never freed or changed.
    if (!known(inComponent)) return invalidComponentID;
    *outDesc = inComponent->desc;
    return noErr;
}

OSStatus AudioComponentGetVersion(AudioComponent inComponent, UInt32* outVersion) {
    if (outVersion == nullptr) return kAudio_ParamError;
    if (!known(inComponent)) return invalidComponentID;
    *outVersion = inComponent->version;
    return noErr;
}

// ---- The older entry's call block -----------------------------------------------------------------------

namespace {

// The limit for the arguments after the instance. It also keeps paramSize within its one byte: 8
// arguments of 8 bytes are 64.
constexpr int kMaxArguments = 8;

// ComponentParameters with room for the arguments, laid out the same way (packed to 2: params at offset 4).
#pragma pack(push, 2)
struct CallBlock {
    UInt8 flags;
    UInt8 paramSize;
    SInt16 what;
    // Slot 0 carries the instance, so the arguments begin at slot 1 and the array needs one slot
    // more than the limit.
    long params[kMaxArguments + 1];
};
#pragma pack(pop)
// The entry receives this block cast to ComponentParameters, so the arguments must lie where that
// type has them.
static_assert(offsetof(CallBlock, params) == offsetof(ComponentParameters, params));

template <class T> void putArgument(CallBlock& block, int slot, const T& value) {
    // Each argument gets one slot of a long; a type that is wider, such as a pointer on a platform
    // with a shorter long, stops the build here instead of running into the next slot.
    static_assert(sizeof(T) <= sizeof(long));
    // Each argument at the start of its slot, as its own bytes (a Float32 stays a Float32).
    auto* at = reinterpret_cast<unsigned char*>(&block) + offsetof(CallBlock, params) + slot * sizeof(long);
    // Copied as bytes since the packed slots are not aligned for a long: with 8-byte longs, slot 2
    // starts at 4 + 2 * 8 = 20. Bytes that a narrower value does not fill keep the zeros the block
    // was created with.
    std::memcpy(at, &value, sizeof(T));
}

// Builds the block on the stack (nothing allocated) and calls the entry with the instance's storage.
template <class... Args>
ComponentResult callEntry(ComponentInstanceRecord* ci, SInt16 what, const Args&... args) {
    static_assert(sizeof...(Args) <= kMaxArguments);
    CallBlock block{};
    block.what = what;
    // Counts the arguments only, not the instance in slot 0. AudioUnitGetParameter passes four,
    // which makes 32 with 8-byte longs.
    block.paramSize = static_cast<UInt8>(sizeof...(Args) * sizeof(long));
    putArgument(block, 0, ci);
    // The fold over the comma operator runs from left to right, so the arguments land in slots 1,
    // 2, 3 in the order they were passed.
    int slot = 1;
    (putArgument(block, slot++, args), ...);
    // The storage is read at each call, so what the unit sets during one call reaches it in the
    // next. During the open call it is still null.
    return ci->entry(reinterpret_cast<ComponentParameters*>(&block),
                     ci->storage.load(std::memory_order_acquire));
}

// Either route, for a selector whose method function has the signature Proc.
template <class Proc, class... Args> OSStatus call(AudioUnit inUnit, SInt16 selector, const Args&... args) {
    // Every client call passes through here. A null or disposed handle ends with
    // badComponentInstance before either route is touched.
    ComponentInstanceRecord* ci = live(inUnit);
    if (ci == nullptr) return badComponentInstance;
    if (ci->entry != nullptr) return callEntry(ci, selector, args...);
    // The index is not range-checked here, so a selector must lie below kSelectorSlots; the
    // callers in this file pass constants. A null slot means that the unit's Lookup offered no
    // such method.
    AudioComponentMethod method = ci->methods[static_cast<std::size_t>(selector)];
    if (method == nullptr) return badComponentSelector;
    // The cast is not checked by the compiler, so Proc has to be the signature that belongs to the
    // selector. The plug-in interface goes first, as the method's own object.
    return reinterpret_cast<Proc>(method)(ci->plugIn, args...);
}

} // namespace

// ---- Instances ------------------------------------------------------------------------------------------

OSStatus AudioComponentInstanceNew(AudioComponent inComponent, AudioComponentInstance* outInstance) {
    if (outInstance == nullptr) return kAudio_ParamError;
    *outInstance = nullptr;
    if (!known(inComponent)) return invalidComponentID;

    auto* ci = new ComponentInstanceRecord;
    ci->component = inComponent;
    {
        Registry& r = registry();
        std::lock_guard guard(r.lock);
        // Recorded before the unit opens, and kept even if opening fails, so that every handle the
        // unit has seen points to a record that stays in memory.
        r.instances.push_back(ci);
    }
    // The record is live while the unit opens: its constructor may ask for its component or set storage.
    OSStatus status = noErr;
    if (inComponent->entry != nullptr) {
        ci->entry = inComponent->entry;
        // The unit finds its instance in slot 0 of the block and can attach its storage to it
        // while this call runs.
        status = callEntry(ci, kComponentOpenSelect);
    } else {
        ci->plugIn = inComponent->factory(&inComponent->desc);
        // Open and Lookup are required because both are called below. Close may be null, and
        // AudioComponentInstanceDispose tests for that.
        if (ci->plugIn == nullptr || ci->plugIn->Open == nullptr || ci->plugIn->Lookup == nullptr) {
            status = kAudioUnitErr_FailedInitialization;
        } else {
            // The table is filled before Open, so a unit that calls through its own instance while
            // opening already reaches its methods. Later calls, rendering among them, read the
            // table and do not go back to Lookup.
            for (int s = 1; s < kSelectorSlots; ++s)
                ci->methods[s] = ci->plugIn->Lookup(static_cast<SInt16>(s));
            status = ci->plugIn->Open(ci->plugIn, ci);
        }
    }
    if (status != noErr) {
        // A unit may have kept the handle it was given while opening. Marking the record dead
        // makes later calls with it answer badComponentInstance, while the host's pointer stays
        // null.
        ci->state.store(kDead, std::memory_order_release);
        return status;
    }
    *outInstance = ci;
    return noErr;
}

// A second dispose finds the record dead and answers badComponentInstance, so the unit is closed
// once. Nothing here waits for a call still running on another thread; the host has to stop its
// rendering and other calls first.
OSStatus AudioComponentInstanceDispose(AudioComponentInstance inInstance) {
    ComponentInstanceRecord* ci = live(inInstance);
    if (ci == nullptr) return badComponentInstance;
    OSStatus status = noErr;
    if (ci->entry != nullptr)
        status = callEntry(ci, kComponentCloseSelect);
    else if (ci->plugIn->Close != nullptr)
        status = ci->plugIn->Close(ci->plugIn);
    // Dead after the unit closed (its destructor may still ask for its component). The record itself stays:
    // a host that calls with the stale handle gets badComponentInstance instead of reading freed memory.
    ci->plugIn = nullptr;
    // Relaxed is enough, because the release store of the dead state that follows orders this
    // write before it.
    ci->storage.store(nullptr, std::memory_order_relaxed);
    ci->state.store(kDead, std::memory_order_release);
    // The status is the unit's answer to closing. The handle is dead even when that is an error,
    // so a retry does not reach the unit again.
    return status;
}

AudioComponent AudioComponentInstanceGetComponent(AudioComponentInstance inInstance) {
    ComponentInstanceRecord* ci = live(inInstance);
    return ci == nullptr ? nullptr : ci->component;
}

Boolean AudioComponentInstanceCanDo(AudioComponentInstance inInstance, SInt16 inSelectorID) {
    ComponentInstanceRecord* ci = live(inInstance);
    if (ci == nullptr) return false;
    // On the older route the unit itself answers, and any result other than 0 counts as yes. On
    // the plug-in route the question is settled from the table without calling the unit.
    if (ci->entry != nullptr) {
        // The asked selector travels widened to a long, as the older interface's callers pass it.
        return callEntry(ci, kComponentCanDoSelect, static_cast<long>(inSelectorID)) != 0;
    }
    // The selector comes from the caller, so it is checked before it becomes an index: a negative
    // one would turn into a huge std::size_t, and slot 0 is never filled.
    if (inSelectorID <= 0 || inSelectorID >= kSelectorSlots) return false;
    return ci->methods[static_cast<std::size_t>(inSelectorID)] != nullptr;
}

void SetComponentInstanceStorage(ComponentInstance aComponentInstance, void* theStorage) {
    // A null or disposed instance is ignored without a word, as the function has no result to
    // report it with. The release store pairs with the acquire loads in callEntry and
    // GetComponentInstanceStorage.
    if (ComponentInstanceRecord* ci = live(aComponentInstance))
        ci->storage.store(theStorage, std::memory_order_release);
}

void* GetComponentInstanceStorage(ComponentInstance aComponentInstance) {
    ComponentInstanceRecord* ci = live(aComponentInstance);
    // Null means either that the instance is not live or that no storage was set; the caller
    // cannot tell which from the answer.
    return ci == nullptr ? nullptr : ci->storage.load(std::memory_order_acquire);
}

ComponentResult CallComponentVersion(ComponentInstance aComponentInstance) {
    ComponentInstanceRecord* ci = live(aComponentInstance);
    if (ci == nullptr) return badComponentInstance;
    // Only the older route has a version selector. For a plug-in component the registered number
    // is available from AudioComponentGetVersion.
    if (ci->entry == nullptr) return badComponentSelector;
    // The result is the unit's version, not a status, and shares its value range with the error
    // codes returned above.
    return callEntry(ci, kComponentVersionSelect);
}

// ---- Client calls ---------------------------------------------------------------------------------------

OSStatus AudioUnitInitialize(AudioUnit inUnit) {
    // The client calls below all have this form. Selector and Proc type must name the same method,
    // and a new call needs both changed together, since a mismatch still compiles.
    return call<AudioUnitInitializeProc>(inUnit, kAudioUnitInitializeSelect);
}

OSStatus AudioUnitUninitialize(AudioUnit inUnit) {
    return call<AudioUnitUninitializeProc>(inUnit, kAudioUnitUninitializeSelect);
}

OSStatus AudioUnitGetPropertyInfo(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, UInt32* outDataSize, Boolean* outWritable) {
    // The out pointers go to the unit as they are; whether one of them may be null is up to the
    // unit.
    return call<AudioUnitGetPropertyInfoProc>(inUnit, kAudioUnitGetPropertyInfoSelect, inID, inScope,
                                              inElement, outDataSize, outWritable);
}

OSStatus AudioUnitGetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, void* outData, UInt32* ioDataSize) {
    // For the properties listed by AUOwnedReferences the data may contain references that now
    // belong to the caller. This call does not release them; AUOwnedReferences::release does,
    // given the size that the unit wrote back.
    return call<AudioUnitGetPropertyProc>(inUnit, kAudioUnitGetPropertySelect, inID, inScope, inElement,
                                          outData, ioDataSize);
}

OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, const void* inData, UInt32 inDataSize) {
    // The older route copies each argument with the type it has here, so the parameter types of
    // these wrappers decide what bytes the unit finds in its slots.
    return call<AudioUnitSetPropertyProc>(inUnit, kAudioUnitSetPropertySelect, inID, inScope, inElement,
                                          inData, inDataSize);
}

OSStatus AudioUnitAddPropertyListener(AudioUnit inUnit, AudioUnitPropertyID inID,
                                      AudioUnitPropertyListenerProc inProc, void* inProcUserData) {
    return call<AudioUnitAddPropertyListenerProc>(inUnit, kAudioUnitAddPropertyListenerSelect, inID, inProc,
                                                  inProcUserData);
}

OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit inUnit, AudioUnitPropertyID inID,
                                                     AudioUnitPropertyListenerProc inProc,
                                                     void* inProcUserData) {
    return call<AudioUnitRemovePropertyListenerWithUserDataProc>(
        inUnit, kAudioUnitRemovePropertyListenerWithUserDataSelect, inID, inProc, inProcUserData);
}

OSStatus AudioUnitAddRenderNotify(AudioUnit inUnit, AURenderCallback inProc, void* inProcUserData) {
    return call<AudioUnitAddRenderNotifyProc>(inUnit, kAudioUnitAddRenderNotifySelect, inProc,
                                              inProcUserData);
}

OSStatus AudioUnitRemoveRenderNotify(AudioUnit inUnit, AURenderCallback inProc, void* inProcUserData) {
    return call<AudioUnitRemoveRenderNotifyProc>(inUnit, kAudioUnitRemoveRenderNotifySelect, inProc,
                                                 inProcUserData);
}

OSStatus AudioUnitGetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue* outValue) {
    // AUParameterListenerNotify reads the current value through this call before it tells the
    // listeners, and passes an error status on to its own caller.
    return call<AudioUnitGetParameterProc>(inUnit, kAudioUnitGetParameterSelect, inID, inScope, inElement,
                                           outValue);
}

OSStatus AudioUnitSetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue inValue,
                               UInt32 inBufferOffsetInFrames) {
    // This only sets the value in the unit and tells no parameter listener; AUParameterSet does
    // both. On the older route the value is the fourth argument and keeps its four Float32 bytes
    // at the start of slot 4, at offset 36 with 8-byte longs.
    return call<AudioUnitSetParameterProc>(inUnit, kAudioUnitSetParameterSelect, inID, inScope, inElement,
                                           inValue, inBufferOffsetInFrames);
}

OSStatus AudioUnitScheduleParameters(AudioUnit inUnit, const AudioUnitParameterEvent* inParameterEvent,
                                     UInt32 inNumParamEvents) {
    return call<AudioUnitScheduleParametersProc>(inUnit, kAudioUnitScheduleParametersSelect, inParameterEvent,
                                                 inNumParamEvents);
}

OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags,
                         const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber, UInt32 inNumberFrames,
                         AudioBufferList* ioData) {
    // The way to the unit is one atomic load and a table read on the plug-in route, or a block
    // built on the stack on the older one. Neither takes a lock or allocates, and changes to call
    // or callEntry must keep it so for the render thread.
    return call<AudioUnitRenderProc>(inUnit, kAudioUnitRenderSelect, ioActionFlags, inTimeStamp,
                                     inOutputBusNumber, inNumberFrames, ioData);
}

OSStatus AudioUnitReset(AudioUnit inUnit, AudioUnitScope inScope, AudioUnitElement inElement) {
    return call<AudioUnitResetProc>(inUnit, kAudioUnitResetSelect, inScope, inElement);
}
