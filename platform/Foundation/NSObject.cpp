// SPDX-License-Identifier: MIT
// The root object (reference counts, autorelease pools) and the process-wide class registry. Reference
// counting is [any-thread]; classes register while their libraries load and are only read afterwards.
#include "Foundation/NSObject.h"

#include "Foundation/FoundationPrivate.h"
#include "Foundation/NSException.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore>
#include <shared_mutex>
#include <vector>

// ---- Classes and the registry -------------------------------------------------------------------------

ObjCClass::ObjCClass(std::string name, Class superclass, Allocator alloc, const void* imageAnchor)
    : name_(std::move(name)), superclass_(superclass), alloc_(std::move(alloc)), imageAnchor_(imageAnchor) {}

id ObjCClass::alloc() const {
    return alloc_ ? alloc_() : nullptr;
}

bool ObjCClass::isSubclassOfClass(Class other) const {
    for (Class c = this; c; c = c->superclass_)
        if (c == other) return true;
    return false;
}

const ObjCClass::Method* ObjCClass::methodForSelector(const std::string& sel) const {
    for (Class c = this; c; c = c->superclass_)
        if (auto it = c->methods_.find(sel); it != c->methods_.end()) return &it->second;
    return nullptr;
}

const ObjCClass::OutletSetter* ObjCClass::outletNamed(const std::string& outlet) const {
    for (Class c = this; c; c = c->superclass_)
        if (auto it = c->outlets_.find(outlet); it != c->outlets_.end()) return &it->second;
    return nullptr;
}

const ObjCClass::KeyGetter* ObjCClass::getterForKey(const std::string& key) const {
    for (Class c = this; c; c = c->superclass_)
        if (auto it = c->keys_.find(key); it != c->keys_.end()) return &it->second;
    return nullptr;
}

namespace {

// Classes register from the static initialisers of every library that defines some, possibly while
// another thread (a host loading a bundle) looks one up, so the map is guarded. Never destroyed: classes
// must stay valid while other libraries' static destructors run.
struct Registry {
    std::shared_mutex lock;
    std::map<std::string, std::unique_ptr<ObjCClass>, std::less<>> classes;
};

Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

} // namespace

void objc_registerClass(ObjCClass* cls) {
    if (!cls) return;
    std::unique_ptr<ObjCClass> owned(cls);
    Registry& r = registry();
    std::unique_lock guard(r.lock);
    auto [it, inserted] = r.classes.try_emplace(cls->name(), nullptr);
    if (!inserted) {
        guard.unlock();
        qlf::logLine("Class " + cls->name() + " is defined twice; the first definition is used.");
        return;
    }
    it->second = std::move(owned);
}

Class objc_getClass(const char* name) {
    if (!name) return nullptr;
    Registry& r = registry();
    std::shared_lock guard(r.lock);
    auto it = r.classes.find(std::string_view(name));
    return it == r.classes.end() ? nullptr : it->second.get();
}

Class NSClassFromString(NSString* name) {
    return name ? objc_getClass(name->UTF8String()) : nullptr;
}

// ---- NSObject -------------------------------------------------------------------------------------------

NSObject::NSObject() = default;
NSObject::~NSObject() = default;

Class NSObject::class_() {
    static const Class c = [] {
        static int anchor;
        objc_registerClass(new ObjCClass(
            "NSObject", nullptr, []() -> id { return new NSObject(); }, &anchor));
        return objc_getClass("NSObject");
    }();
    return c;
}

Class NSObject::getClass() const {
    return NSObject::class_();
}

[[maybe_unused]] static const Class ql_registered_NSObject = NSObject::class_();

id NSObject::retain() {
    if (refCount_.load(std::memory_order_relaxed) < kImmortalCount_)
        refCount_.fetch_add(1, std::memory_order_relaxed);
    return this;
}

void NSObject::release() {
    if (refCount_.load(std::memory_order_relaxed) >= kImmortalCount_) return;
    // acq_rel: every write made through other references happens before dealloc reads the object.
    if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) dealloc();
}

id NSObject::autorelease() {
    NSAutoreleasePool::addObject(this);
    return this;
}

NSUInteger NSObject::retainCount() const {
    const long n = refCount_.load(std::memory_order_relaxed);
    return n >= kImmortalCount_ ? static_cast<NSUInteger>(-1) : static_cast<NSUInteger>(n);
}

void NSObject::dealloc() {
    delete this;
}

bool NSObject::isKindOfClass(Class cls) const {
    Class mine = getClass();
    return mine && cls && mine->isSubclassOfClass(cls);
}

bool NSObject::respondsToSelector(SEL sel) const {
    Class mine = getClass();
    return sel && mine && (mine->methodForSelector(sel) || mine->getterForKey(sel));
}

id NSObject::performSelector(SEL sel, id argument) {
    Class mine = getClass();
    const ObjCClass::Method* m = (sel && mine) ? mine->methodForSelector(sel) : nullptr;
    if (!m) {
        if (const ObjCClass::KeyGetter* g = (sel && mine) ? mine->getterForKey(sel) : nullptr)
            return (*g)(this);
        const std::string reason =
            qlf::format("-[%s %s]: unrecognized selector sent to instance %p",
                        mine ? mine->name().c_str() : "?", sel ? sel : "(null)", static_cast<void*>(this));
        qlf::logLine(reason);
        NSException::raise(NSInvalidArgumentException, "%s", reason.c_str());
    }
    return (*m)(this, argument);
}

namespace {

// Keeps receiver and argument of a queued message alive until it has run, or until the queue that holds
// it is destroyed without running it.
struct RetainedMessage {
    id receiver;
    id argument;
    std::string selector;
    RetainedMessage(id r, id a, SEL s) : receiver(r), argument(a), selector(s) {
        receiver->retain();
        if (argument) argument->retain();
    }
    ~RetainedMessage() {
        if (argument) argument->release();
        receiver->release();
    }
    RetainedMessage(const RetainedMessage&) = delete;
    RetainedMessage& operator=(const RetainedMessage&) = delete;
};

} // namespace

void NSObject::performSelectorOnMainThread(SEL sel, id argument, BOOL waitUntilDone, NSArray* modes) {
    if (!sel || !modes || modes->count() == 0) return;
    NSRunLoop* main = NSRunLoop::mainRunLoop();
    if (waitUntilDone && NSRunLoop::currentRunLoop() == main) {
        performSelector(sel, argument);
        return;
    }
    auto message = std::make_shared<RetainedMessage>(this, argument, sel);
    if (!waitUntilDone) {
        main->performInModes(
            [message] { message->receiver->performSelector(message->selector.c_str(), message->argument); },
            modes);
        return;
    }
    // Waiting: the caller chose to block; the main thread signals when the message has run (or thrown).
    auto done = std::make_shared<std::binary_semaphore>(0);
    main->performInModes(
        [message, done] {
            struct Signal {
                std::binary_semaphore& s;
                ~Signal() { s.release(); }
            } signal{*done};
            message->receiver->performSelector(message->selector.c_str(), message->argument);
        },
        modes);
    done->acquire();
}

void NSObject::performSelectorOnMainThread(SEL sel, id argument, BOOL waitUntilDone) {
    // Made once and kept, so that callers without an autorelease pool (render threads) can use it.
    static NSArray* const common = [] {
        auto* modes = new NSMutableArray;
        modes->addObject(NSRunLoopCommonModes);
        modes->makeImmortal();
        return modes;
    }();
    performSelectorOnMainThread(sel, argument, waitUntilDone, common);
}

id NSObject::valueForKey(const char* key) {
    Class mine = getClass();
    const ObjCClass::KeyGetter* g = (key && mine) ? mine->getterForKey(key) : nullptr;
    return g ? (*g)(this) : nullptr;
}

id NSObject::valueForKey(NSString* key) {
    return key ? valueForKey(key->UTF8String()) : nullptr;
}

NSString* NSObject::description() {
    Class mine = getClass();
    return NSString::stringWithFormat("<%s: %p>", mine ? mine->name().c_str() : "?",
                                      static_cast<void*>(this));
}

// ---- Autorelease pools ----------------------------------------------------------------------------------

namespace {

// The pools of one thread, innermost last.
thread_local std::vector<std::vector<id>> tPools;
std::atomic<bool> gWarnedNoPool{false};

} // namespace

NSAutoreleasePool::NSAutoreleasePool() {
    tPools.emplace_back();
}

NSAutoreleasePool::~NSAutoreleasePool() {
    // Releasing may autorelease more objects into this same pool (a dealloc that builds a string), so
    // drain until it stays empty.
    while (!tPools.back().empty()) {
        std::vector<id> batch;
        batch.swap(tPools.back());
        for (id object : batch)
            object->release();
    }
    tPools.pop_back();
}

void NSAutoreleasePool::addObject(id object) {
    if (!object) return;
    if (tPools.empty()) {
        if (!gWarnedNoPool.exchange(true))
            qlf::logLine(
                "*** autorelease with no pool in place: the object leaks (further leaks not reported)");
        return;
    }
    tPools.back().push_back(object);
}

// ---- Boxing for key-value coding ----------------------------------------------------------------------

namespace ql {

id boxNumber(double value, bool isFloat) {
    if (isFloat) return NSNumber::numberWithDouble(value);
    if (std::isnan(value)) return NSNumber::numberWithInteger(0);
    return NSNumber::numberWithInteger(static_cast<NSInteger>(std::clamp(value, -9.2e18, 9.2e18)));
}

id boxObject(id value) {
    return value;
}

} // namespace ql
