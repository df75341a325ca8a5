// SPDX-License-Identifier: MIT
// The interposed platform calls of PlatformFaults.h. A definition in the program comes before the shared
// library's in symbol lookup, for the view's calls and for the listener library's own; the library's
// definition is found with RTLD_NEXT. [main-thread]
#include "PlatformFaults.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace quillane::test {
namespace {

struct Fault {
    PlatformCall call;
    AudioUnitParameterID id;
    OSStatus status;
};

std::vector<Fault>& faults() {
    static std::vector<Fault> armed;
    return armed;
}

int counts[static_cast<int>(PlatformCall::Count)] = {};

// Counts the call and answers the armed failure that matches it, if any (and disarms it).
std::optional<OSStatus> take(PlatformCall call, const AudioUnitParameter* p) {
    ++counts[static_cast<int>(call)];
    auto& armed = faults();
    for (auto it = armed.begin(); it != armed.end(); ++it) {
        if (it->call != call) continue;
        if (it->id != kAnyParameterId && (!p || p->mParameterID != it->id)) continue;
        const OSStatus status = it->status;
        armed.erase(it);
        return status;
    }
    return std::nullopt;
}

// The library's own definition: the next one after this program's, or, when the linker left the listener
// library out of the program's needs (this program defines every listener call it uses), from that library
// loaded by hand.
template <class F> F platform(const char* name) {
    void* f = dlsym(RTLD_NEXT, name);
    if (!f)
        if (void* listeners = dlopen(QUILLANE_LISTENER_LIBRARY, RTLD_NOW | RTLD_GLOBAL))
            f = dlsym(listeners, name);
    if (!f) {
        std::fprintf(stderr, "PlatformFaults: no platform definition of %s\n", name);
        std::abort();
    }
    return reinterpret_cast<F>(f);
}

} // namespace

void failNextCall(PlatformCall call, AudioUnitParameterID id, OSStatus status) {
    faults().push_back({call, id, status});
}

void resetPlatformCalls() {
    faults().clear();
    for (int& c : counts)
        c = 0;
}

int platformCallCount(PlatformCall call) {
    return counts[static_cast<int>(call)];
}

} // namespace quillane::test

using quillane::test::platform;
using quillane::test::PlatformCall;
using quillane::test::take;

extern "C" {

OSStatus AUListenerCreate(AUParameterListenerProc inProc, void* inUserData, CFRunLoopRef inRunLoop,
                          NSString* inRunLoopMode, Float32 inNotificationInterval,
                          AUParameterListenerRef* outListener) {
    if (auto s = take(PlatformCall::AUListenerCreate, nullptr)) {
        if (outListener) *outListener = nullptr;
        return *s;
    }
    static const auto next = platform<decltype(&AUListenerCreate)>("AUListenerCreate");
    return next(inProc, inUserData, inRunLoop, inRunLoopMode, inNotificationInterval, outListener);
}

OSStatus AUListenerDispose(AUParameterListenerRef inListener) {
    if (auto s = take(PlatformCall::AUListenerDispose, nullptr)) return *s;
    static const auto next = platform<decltype(&AUListenerDispose)>("AUListenerDispose");
    return next(inListener);
}

OSStatus AUListenerAddParameter(AUParameterListenerRef inListener, void* inObject,
                                const AudioUnitParameter* inParameter) {
    if (auto s = take(PlatformCall::AUListenerAddParameter, inParameter)) return *s;
    static const auto next = platform<decltype(&AUListenerAddParameter)>("AUListenerAddParameter");
    return next(inListener, inObject, inParameter);
}

OSStatus AUListenerRemoveParameter(AUParameterListenerRef inListener, void* inObject,
                                   const AudioUnitParameter* inParameter) {
    if (auto s = take(PlatformCall::AUListenerRemoveParameter, inParameter)) return *s;
    static const auto next = platform<decltype(&AUListenerRemoveParameter)>("AUListenerRemoveParameter");
    return next(inListener, inObject, inParameter);
}

OSStatus AUParameterSet(AUParameterListenerRef inSendingListener, void* inSendingObject,
                        const AudioUnitParameter* inParameter, AudioUnitParameterValue inValue,
                        UInt32 inBufferOffsetInFrames) {
    if (auto s = take(PlatformCall::AUParameterSet, inParameter)) return *s;
    static const auto next = platform<decltype(&AUParameterSet)>("AUParameterSet");
    return next(inSendingListener, inSendingObject, inParameter, inValue, inBufferOffsetInFrames);
}

OSStatus AUParameterListenerNotify(AUParameterListenerRef inSendingListener, void* inSendingObject,
                                   const AudioUnitParameter* inParameter) {
    if (auto s = take(PlatformCall::AUParameterListenerNotify, inParameter)) return *s;
    static const auto next = platform<decltype(&AUParameterListenerNotify)>("AUParameterListenerNotify");
    return next(inSendingListener, inSendingObject, inParameter);
}

OSStatus AudioUnitGetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue* outValue) {
    const AudioUnitParameter p{inUnit, inID, inScope, inElement};
    if (auto s = take(PlatformCall::AudioUnitGetParameter, &p)) return *s;
    static const auto next = platform<decltype(&AudioUnitGetParameter)>("AudioUnitGetParameter");
    return next(inUnit, inID, inScope, inElement, outValue);
}

} // extern "C"
