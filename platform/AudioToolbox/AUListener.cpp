// SPDX-License-Identifier: MIT
// Parameter listeners: connections of (listener, object, parameter), the sender exclusion, and delivery
// either at once on the changing thread (interval 0) or coalesced on the listener's run loop and mode.
// [any-thread] for every call, under one process-wide lock; never from the render thread.
#include "AudioToolbox/AudioToolbox.h"

#include "Foundation/NSDate.h"
#include "Foundation/NSMutableArray.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// One (listener, object, parameter) registration with its delivery state. The three keys never change;
// the rest is guarded by the registry lock.
struct Connection {
    void* object;
    AudioUnitParameter parameter;
    bool removed = false;
    // Coalescing (interval > 0): the latest value waiting, the serial of the one delivery message that
    // counts (0: none queued; an older message finds another serial and drops itself), and when the last
    // callback started (NSDate clock).
    bool pending = false;
    AudioUnitParameterValue pendingValue = 0;
    std::uint64_t queued = 0;
    std::uint64_t lastSerial = 0;
    NSTimeInterval lastDelivery = -std::numeric_limits<NSTimeInterval>::infinity();
};

bool sameParameter(const AudioUnitParameter& a, const AudioUnitParameter& b) {
    return a.mAudioUnit == b.mAudioUnit && a.mParameterID == b.mParameterID && a.mScope == b.mScope &&
           a.mElement == b.mElement;
}

} // namespace

// Owned by the registry while live. Queued deliveries hold it only weakly, so that a message waiting on a
// loop that never runs again keeps neither the listener nor (through it) that loop alive.
struct AUListenerBase {
    AUParameterListenerProc proc = nullptr;
    void* userData = nullptr;
    NSRef<NSRunLoop> runLoop;
    NSRef<NSArray> modes; // the one mode, as the run loop's queuing calls take it
    NSTimeInterval interval = 0;
    // Guarded by the registry lock.
    bool disposed = false;
    std::vector<std::shared_ptr<Connection>> connections;
    std::vector<std::thread::id> inCallback; // one entry per callback now running, by thread
};

namespace {

struct Registry {
    std::mutex lock;
    std::condition_variable callbackDone;
    std::vector<std::shared_ptr<AUListenerBase>> listeners; // creation order
};

Registry& registry() {
    static auto* r = new Registry; // outlives static destructors that may still dispose a listener
    return *r;
}

// Caller holds the lock.
std::shared_ptr<AUListenerBase> findLocked(Registry& r, AUParameterListenerRef listener) {
    if (listener == nullptr) return nullptr;
    for (auto& l : r.listeners)
        if (l.get() == listener) return l;
    return nullptr;
}

// Runs the callback outside the lock, counted in inCallback so that a dispose on another thread waits for
// it. Takes the lock held, returns with it held (also when the callback throws).
void callOutsideLock(std::unique_lock<std::mutex>& held, Registry& r, AUListenerBase& l, Connection& c,
                     AudioUnitParameterValue value) {
    const auto self = std::this_thread::get_id();
    l.inCallback.push_back(self);
    struct Leave {
        std::unique_lock<std::mutex>& held;
        Registry& r;
        AUListenerBase& l;
        std::thread::id self;
        ~Leave() {
            held.lock();
            l.inCallback.erase(std::find(l.inCallback.begin(), l.inCallback.end(), self));
            r.callbackDone.notify_all();
        }
    } leave{held, r, l, self};
    held.unlock();
    l.proc(l.userData, c.object, &c.parameter, value);
}

// On the listener's loop, in its mode: one callback with the latest value, unless the listener or the
// connection went meanwhile, or a newer message took this one's place.
void deliver(const std::weak_ptr<AUListenerBase>& weak, const std::shared_ptr<Connection>& c,
             std::uint64_t serial) {
    std::shared_ptr<AUListenerBase> l = weak.lock();
    if (!l) return;
    Registry& r = registry();
    std::unique_lock held(r.lock);
    if (c->queued != serial) return;
    c->queued = 0;
    if (l->disposed || c->removed || !c->pending) return;
    c->pending = false;
    c->lastDelivery = NSDate::timeIntervalSinceReferenceDate();
    callOutsideLock(held, r, *l, *c, c->pendingValue);
}

// Queues the connection's delivery: at once when the interval since the last callback has passed, else
// when it will have. A clock that went back (a host switching the clock to media time) is not waited for:
// the delivery goes out at once, replacing one that waits for the old time. Caller holds the lock.
void scheduleLocked(const std::shared_ptr<AUListenerBase>& l, const std::shared_ptr<Connection>& c) {
    const NSTimeInterval now = NSDate::timeIntervalSinceReferenceDate();
    const bool clockWentBack = now < c->lastDelivery;
    if (c->queued != 0 && !clockWentBack) return;
    const std::uint64_t serial = ++c->lastSerial;
    c->queued = serial;
    std::weak_ptr<AUListenerBase> weak = l;
    auto message = [weak, c, serial] { deliver(weak, c, serial); };
    const NSTimeInterval wait = clockWentBack ? 0 : c->lastDelivery + l->interval - now;
    if (wait > 0)
        l->runLoop->performAfterDelay(wait, std::move(message), l->modes.get());
    else
        l->runLoop->performInModes(std::move(message), l->modes.get());
}

// The documented exclusion: a sending listener with no sending object silences all of its connections; with
// an object, only its connection registered with that object.
bool excluded(const AUListenerBase* l, const Connection& c, AUParameterListenerRef sendingListener,
              void* sendingObject) {
    return sendingListener != nullptr && l == sendingListener &&
           (sendingObject == nullptr || c.object == sendingObject);
}

struct Target {
    std::shared_ptr<AUListenerBase> listener;
    std::shared_ptr<Connection> connection;
    AudioUnitParameterValue value = 0;
};

// Everyone registered for the parameter (wildcard: for any parameter of its unit) who is not excluded.
std::vector<Target> targetsFor(const AudioUnitParameter& p, bool wildcard,
                               AUParameterListenerRef sendingListener, void* sendingObject) {
    std::vector<Target> out;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    for (auto& l : r.listeners)
        for (auto& c : l->connections) {
            const bool match =
                wildcard ? c->parameter.mAudioUnit == p.mAudioUnit : sameParameter(c->parameter, p);
            if (match && !excluded(l.get(), *c, sendingListener, sendingObject)) out.push_back({l, c});
        }
    return out;
}

// Tells each target its value: a callback now (interval 0) or a queued, coalesced one.
void tell(const std::vector<Target>& targets) {
    Registry& r = registry();
    std::unique_lock held(r.lock);
    for (const Target& t : targets) {
        AUListenerBase& l = *t.listener;
        Connection& c = *t.connection;
        if (l.disposed || c.removed) continue;
        if (l.interval == 0) {
            callOutsideLock(held, r, l, c, t.value);
            continue;
        }
        c.pendingValue = t.value;
        c.pending = true;
        scheduleLocked(t.listener, t.connection);
    }
}

} // namespace

// ---- Listeners ------------------------------------------------------------------------------------------

OSStatus AUListenerCreate(AUParameterListenerProc inProc, void* inUserData, CFRunLoopRef inRunLoop,
                          NSString* inRunLoopMode, Float32 inNotificationInterval,
                          AUParameterListenerRef* outListener) {
    if (outListener != nullptr) *outListener = nullptr;
    if (inProc == nullptr || outListener == nullptr || !std::isfinite(inNotificationInterval) ||
        inNotificationInterval < 0)
        return kAudio_ParamError;
    auto l = std::make_shared<AUListenerBase>();
    l->proc = inProc;
    l->userData = inUserData;
    l->interval = inNotificationInterval;
    l->runLoop = NSRef<NSRunLoop>::retain(inRunLoop != nullptr ? inRunLoop : CFRunLoopGetCurrent());
    auto* modes = new NSMutableArray;
    modes->addObject(inRunLoopMode != nullptr ? inRunLoopMode : kCFRunLoopDefaultMode);
    l->modes = NSRef<NSArray>::adopt(modes);
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.listeners.push_back(l);
    *outListener = l.get();
    return noErr;
}

OSStatus AUListenerDispose(AUParameterListenerRef inListener) {
    Registry& r = registry();
    std::unique_lock held(r.lock);
    std::shared_ptr<AUListenerBase> l = findLocked(r, inListener);
    if (!l) return kAudio_ParamError;
    l->disposed = true;
    for (auto& c : l->connections)
        c->removed = true;
    l->connections.clear();
    r.listeners.erase(std::find(r.listeners.begin(), r.listeners.end(), l));
    // A callback of this listener running on another thread finishes before we answer; one on this thread
    // is our caller and cannot be waited for.
    const auto self = std::this_thread::get_id();
    r.callbackDone.wait(held, [&] {
        return std::all_of(l->inCallback.begin(), l->inCallback.end(), [&](auto t) { return t == self; });
    });
    return noErr;
}

OSStatus AUListenerAddParameter(AUParameterListenerRef inListener, void* inObject,
                                const AudioUnitParameter* inParameter) {
    if (inParameter == nullptr || inParameter->mAudioUnit == nullptr ||
        inParameter->mParameterID == kAUParameterListener_AnyParameter)
        return kAudio_ParamError;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    std::shared_ptr<AUListenerBase> l = findLocked(r, inListener);
    if (!l) return kAudio_ParamError;
    for (auto& c : l->connections)
        if (c->object == inObject && sameParameter(c->parameter, *inParameter)) return noErr;
    l->connections.push_back(std::make_shared<Connection>(Connection{inObject, *inParameter}));
    return noErr;
}

OSStatus AUListenerRemoveParameter(AUParameterListenerRef inListener, void* inObject,
                                   const AudioUnitParameter* inParameter) {
    if (inParameter == nullptr) return kAudio_ParamError;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    std::shared_ptr<AUListenerBase> l = findLocked(r, inListener);
    if (!l) return kAudio_ParamError;
    auto& cs = l->connections;
    auto it = std::find_if(cs.begin(), cs.end(), [&](const std::shared_ptr<Connection>& c) {
        return c->object == inObject && sameParameter(c->parameter, *inParameter);
    });
    if (it == cs.end()) return kAudioUnitErr_InvalidParameter;
    (*it)->removed = true; // its queued delivery, if any, finds this and drops itself
    cs.erase(it);
    return noErr;
}

// ---- Setting and announcing -----------------------------------------------------------------------------

OSStatus AUParameterSet(AUParameterListenerRef inSendingListener, void* inSendingObject,
                        const AudioUnitParameter* inParameter, AudioUnitParameterValue inValue,
                        UInt32 inBufferOffsetInFrames) {
    if (inParameter == nullptr) return kAudio_ParamError;
    const AudioUnitParameter p = *inParameter;
    const OSStatus status = AudioUnitSetParameter(p.mAudioUnit, p.mParameterID, p.mScope, p.mElement, inValue,
                                                  inBufferOffsetInFrames);
    if (status != noErr) return status;
    std::vector<Target> targets = targetsFor(p, false, inSendingListener, inSendingObject);
    for (Target& t : targets)
        t.value = inValue;
    tell(targets);
    return noErr;
}

OSStatus AUParameterListenerNotify(AUParameterListenerRef inSendingListener, void* inSendingObject,
                                   const AudioUnitParameter* inParameter) {
    if (inParameter == nullptr) return kAudio_ParamError;
    const AudioUnitParameter p = *inParameter;
    const bool wildcard = p.mParameterID == kAUParameterListener_AnyParameter;
    std::vector<Target> targets;
    OSStatus status = noErr;
    if (!wildcard) {
        // The value is read even when nobody listens, so that the caller hears about a parameter the unit
        // does not have.
        AudioUnitParameterValue value = 0;
        status = AudioUnitGetParameter(p.mAudioUnit, p.mParameterID, p.mScope, p.mElement, &value);
        if (status != noErr) return status;
        targets = targetsFor(p, false, inSendingListener, inSendingObject);
        for (Target& t : targets)
            t.value = value;
    } else {
        if (p.mAudioUnit == nullptr) return badComponentInstance;
        // The unit is read outside the lock, once per parameter; unreadable parameters are left out.
        std::vector<Target> all = targetsFor(p, true, inSendingListener, inSendingObject);
        struct Read {
            AudioUnitParameter parameter;
            OSStatus status;
            AudioUnitParameterValue value;
        };
        std::vector<Read> reads;
        for (Target& t : all) {
            const AudioUnitParameter& q = t.connection->parameter;
            auto it = std::find_if(reads.begin(), reads.end(),
                                   [&](const Read& rd) { return sameParameter(rd.parameter, q); });
            if (it == reads.end()) {
                Read rd{q, noErr, 0};
                rd.status =
                    AudioUnitGetParameter(q.mAudioUnit, q.mParameterID, q.mScope, q.mElement, &rd.value);
                if (rd.status != noErr && status == noErr) status = rd.status;
                it = reads.insert(reads.end(), rd);
            }
            if (it->status != noErr) continue;
            t.value = it->value;
            targets.push_back(t);
        }
    }
    tell(targets);
    return status;
}
