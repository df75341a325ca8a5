// SPDX-License-Identifier: MIT
// Fixtures for the parameter-listener tests: a fake unit with four global parameters whose set can be made to
// fail, a clock the test moves, and a callback that logs who was told what. [any-thread] where noted.
#pragma once

#include "AudioToolbox/AudioToolbox.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSRunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quillane::test {

// ---- The fake unit --------------------------------------------------------------------------------------

constexpr int kParameterCount = 4; // ids 0 ... 3, global scope, element 0

// One instance: the plug-in interface (the methods' self) and its parameter values. [any-thread]
struct FakeUnit {
    AudioComponentPlugInInterface iface;
    std::atomic<AudioUnitParameterValue> values[kParameterCount] = {};
    std::atomic<OSStatus> setAnswer{noErr}; // what a set answers; the value is kept only on noErr
};

inline OSStatus checkAddress(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element) {
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    if (element != 0) return kAudioUnitErr_InvalidElement;
    return id < kParameterCount ? noErr : kAudioUnitErr_InvalidParameter;
}

inline OSStatus fakeGetParameter(void* self, AudioUnitParameterID id, AudioUnitScope scope,
                                 AudioUnitElement element, AudioUnitParameterValue* out) {
    if (const OSStatus s = checkAddress(id, scope, element)) return s;
    *out = static_cast<FakeUnit*>(self)->values[id].load();
    return noErr;
}

inline OSStatus fakeSetParameter(void* self, AudioUnitParameterID id, AudioUnitScope scope,
                                 AudioUnitElement element, AudioUnitParameterValue value, UInt32) {
    auto* unit = static_cast<FakeUnit*>(self);
    if (const OSStatus s = checkAddress(id, scope, element)) return s;
    if (const OSStatus s = unit->setAnswer.load()) return s;
    unit->values[id].store(value);
    return noErr;
}

inline AudioComponentMethod fakeLookup(SInt16 selector) {
    switch (selector) {
    case kAudioUnitGetParameterSelect:
        return reinterpret_cast<AudioComponentMethod>(&fakeGetParameter);
    case kAudioUnitSetParameterSelect:
        return reinterpret_cast<AudioComponentMethod>(&fakeSetParameter);
    default:
        return nullptr;
    }
}

inline OSStatus fakeOpen(void*, AudioComponentInstance) {
    return noErr;
}
inline OSStatus fakeClose(void* self) {
    delete static_cast<FakeUnit*>(self);
    return noErr;
}

// The fake behind the instance opened last.
inline std::atomic<FakeUnit*>& lastFakeUnit() {
    static std::atomic<FakeUnit*> last{nullptr};
    return last;
}

inline AudioComponentPlugInInterface* fakeFactory(const AudioComponentDescription*) {
    auto* unit = new FakeUnit{{fakeOpen, fakeClose, fakeLookup, nullptr}};
    lastFakeUnit().store(unit);
    return &unit->iface;
}

// A fresh instance, its fake in *fake. [main-thread] (test set-up)
inline AudioUnit openFakeUnit(FakeUnit** fake = nullptr) {
    static const AudioComponent component = [] {
        AudioComponentDescription desc{kAudioUnitType_Effect, 0x4C736E72 /* 'Lsnr' */,
                                       0x51547374 /* 'QTst' */, 0, 0};
        return AudioComponentRegister(&desc, CFSTR("Quillane: Listener Fake"), 0x00010000, fakeFactory);
    }();
    AudioUnit unit = nullptr;
    EXPECT_EQ(AudioComponentInstanceNew(component, &unit), noErr);
    if (fake != nullptr) *fake = lastFakeUnit().load();
    return unit;
}

inline AudioUnitParameter parameterOf(AudioUnit unit, AudioUnitParameterID id) {
    return AudioUnitParameter{unit, id, kAudioUnitScope_Global, 0};
}

// ---- The clock ------------------------------------------------------------------------------------------

// The NSDate clock, moved by the test. Installed once per program.
inline std::atomic<NSTimeInterval>& testNow() {
    static std::atomic<NSTimeInterval> now{1000.0};
    static const bool installed = [] {
        NSDate::setClockSource([] { return now.load(); });
        return true;
    }();
    (void)installed;
    return now;
}

// ---- What the listeners were told -----------------------------------------------------------------------

struct Call {
    std::string who; // the listener's name, "/", the registered object's name ("-" for none)
    AudioUnitParameter parameter;
    AudioUnitParameterValue value;
    std::thread::id thread;
};

// The log all listeners of a test write to. [any-thread]
class CallLog {
  public:
    void add(Call c) {
        std::lock_guard guard(lock_);
        calls_.push_back(std::move(c));
    }
    std::vector<Call> take() {
        std::lock_guard guard(lock_);
        return std::exchange(calls_, {});
    }
    // "who=value" per call in order, comma-separated; clears the log.
    std::string takeText() {
        std::string out;
        for (const Call& c : take()) {
            char value[32];
            std::snprintf(value, sizeof value, "%g", double(c.value));
            out += (out.empty() ? "" : ",") + c.who + "=" + value;
        }
        return out;
    }

  private:
    std::mutex lock_;
    std::vector<Call> calls_;
};

// A listener's user data: its name and where it logs.
struct Tag {
    const char* name;
    CallLog* log;
};

// Registered objects are names: the test passes a string literal as the object, "-" stands for none.
inline void* object(const char* name) {
    return const_cast<char*>(name);
}

inline void logCallback(void* userData, void* inObject, const AudioUnitParameter* parameter,
                        AudioUnitParameterValue value) {
    auto* tag = static_cast<Tag*>(userData);
    const char* objectName = inObject ? static_cast<const char*>(inObject) : "-";
    tag->log->add({std::string(tag->name) + "/" + objectName, *parameter, value, std::this_thread::get_id()});
}

} // namespace quillane::test
