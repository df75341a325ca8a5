// SPDX-License-Identifier: MIT
// What the validator's checks share: the unit under test (one component per entry point), instances that
// close themselves, checked property access, stream formats, and the checks themselves, grouped by file.
// [main-thread]; the render rig's input callback runs inside AudioUnitRender on the same thread.
#pragma once

#include "AudioToolbox/AudioToolbox.h"
#include "host/engine/HostEngine.h"
#include "host/validate/Report.h"

#include <string>
#include <vector>

// One way in to the unit: the bundle registered through one of its two entry points.
struct UnitUnderTest {
    std::string route;        // "factory" or "older entry", the prefix of the route's check names
    AudioComponent component; // registered, never null
    AudioComponentDescription description;
};

// An open instance; uninitialized (when it was) and disposed on destruction.
class Instance {
  public:
    Instance() = default;
    // Opens a new instance; fails (and aborts) the check when the component refuses.
    Instance(Check& check, AudioComponent component);
    ~Instance() { close(); }
    Instance(Instance&& other) noexcept : unit_(other.unit_) { other.unit_ = nullptr; }
    Instance& operator=(Instance&& other) noexcept;
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    AudioUnit get() const { return unit_; }
    // Disposes now; answers the dispose call's status (noErr when nothing was open).
    OSStatus close();

  private:
    AudioUnit unit_ = nullptr;
};

// "kAudioUnitProperty_StreamFormat (kAudioUnitScope_Input, 0)" for messages.
std::string where(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement);

// Reads a fixed-size property; aborts the check when the unit refuses or gives another size.
template <class T>
T readProperty(Check& check, AudioUnit unit, AudioUnitPropertyID inID, AudioUnitScope inScope,
               AudioUnitElement inElement = 0) {
    T value{};
    UInt32 size = sizeof value;
    check.require(AudioUnitGetProperty(unit, inID, inScope, inElement, &value, &size),
                  "reading " + where(inID, inScope, inElement));
    if (size != sizeof value)
        check.abort("reading " + where(inID, inScope, inElement) + " gave " + std::to_string(size) +
                    " bytes, not " + std::to_string(sizeof value));
    return value;
}

template <class T>
void writeProperty(Check& check, AudioUnit unit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                   AudioUnitElement inElement, const T& value) {
    check.require(AudioUnitSetProperty(unit, inID, inScope, inElement, &value, sizeof value),
                  "setting " + where(inID, inScope, inElement));
}

// Sets the format on input and output element 0 (the unit must be uninitialized).
void setStreamFormats(Check& check, AudioUnit unit, const AudioStreamBasicDescription& format);
// "2 channels at 44100 Hz", "2 channels interleaved at 44100 Hz".
std::string formatText(const AudioStreamBasicDescription& format);

// The parameter ids of a scope (empty when the scope has none).
std::vector<AudioUnitParameterID> parameterList(Check& check, AudioUnit unit, AudioUnitScope scope);
// The shortest text that reads back as the same number: 499.9, not 499.899994.
std::string number(Float64 value);
std::string number(Float32 value);

// ---- The checks (UnitChecks.cpp)
// --------------------------------------------------------------------------- Every property announced in
// each scope, read at its announced size; writable ones set back.
void checkProperties(Check& check, AudioUnit unit);
void checkSelectors(Check& check, AudioUnit unit);
void checkParameterList(Check& check, AudioUnit unit);
// One parameter's information: name, unit, range, default, flags, value strings, current value.
void checkParameterInfo(Check& check, AudioUnit unit, AudioUnitScope scope, AudioUnitParameterID id);
void checkParameterValues(Check& check, AudioUnit unit);
void checkPresets(Check& check, const UnitUnderTest& subject);
void checkPropertyListeners(Check& check, AudioUnit unit);

// ---- (RenderChecks.cpp)
// ------------------------------------------------------------------------------------
void checkFormats(Check& check, AudioUnit unit);
void checkRefusedFormats(Check& check, AudioUnit unit);
// One placement of the buffers, every layout, signal and slice size; the output must be the input.
void checkRender(Check& check, AudioUnit unit, bool inPlace, bool hostBuffers);
void checkRenderLimits(Check& check, AudioUnit unit);
void checkBypass(Check& check, AudioUnit unit);
void checkReset(Check& check, AudioUnit unit);
void checkTailAndLatency(Check& check, AudioUnit unit);
void checkScheduledParameters(Check& check, AudioUnit unit);
void checkRenderNotifications(Check& check, AudioUnit unit);
void checkManyInstances(Check& check, const UnitUnderTest& subject, UInt32 count);

// ---- (ViewCheck.cpp)
// --------------------------------------------------------------------------------------- Loads the view
// bundle property 31 names, makes a view through the factory, renders while it is bound, releases it and
// checks that it has unregistered itself.
void checkView(Check& check, AudioUnit unit);
