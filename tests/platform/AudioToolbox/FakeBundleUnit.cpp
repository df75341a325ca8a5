// SPDX-License-Identifier: MIT
// A stand-in unit library for the bundle-registration tests: a factory and an older entry point, exported by
// name, each answering the parameter read with its own number so a test can tell which route it reached.
// [any-thread]
#include "AudioToolbox/AudioToolbox.h"

namespace {

constexpr AudioUnitParameterValue kFactoryValue = 42;
constexpr AudioUnitParameterValue kEntryValue = 43;

OSStatus open(void*, AudioComponentInstance) {
    return noErr;
}
OSStatus close(void*) {
    return noErr;
}
OSStatus getParameter(void*, AudioUnitParameterID, AudioUnitScope, AudioUnitElement,
                      AudioUnitParameterValue* out) {
    *out = kFactoryValue;
    return noErr;
}
AudioComponentMethod lookup(SInt16 selector) {
    return selector == kAudioUnitGetParameterSelect ? reinterpret_cast<AudioComponentMethod>(&getParameter)
                                                    : nullptr;
}
AudioComponentPlugInInterface gInterface = {open, close, lookup, nullptr};
int gStorage = 0;

} // namespace

extern "C" __attribute__((visibility("default"))) AudioComponentPlugInInterface*
FakeUnitFactory(const AudioComponentDescription*) {
    return &gInterface;
}

extern "C" __attribute__((visibility("default"))) ComponentResult FakeUnitEntry(ComponentParameters* params,
                                                                                void* storage) {
    switch (params->what) {
    case kComponentOpenSelect:
        SetComponentInstanceStorage(reinterpret_cast<ComponentInstance>(params->params[0]), &gStorage);
        return noErr;
    case kComponentCloseSelect:
        return noErr;
    case kComponentVersionSelect:
        return 0x00010203;
    case kAudioUnitGetParameterSelect:
        if (storage != &gStorage) return badComponentInstance;
        *reinterpret_cast<AudioUnitParameterValue*>(params->params[4]) = kEntryValue;
        return noErr;
    default:
        return badComponentSelector;
    }
}
