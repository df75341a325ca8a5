// SPDX-License-Identifier: MIT
// The host's checked proxy of one unit: loads the unit bundle, opens the unit through its factory or its
// older entry point, and wraps the client calls so that a failure names the call, property, scope and status.
// [main-thread], except render() [render-thread].
#pragma once

#include "AudioToolbox/AudioToolbox.h"
#include "driver/DrivenUnit.h"
#include "host/errors/HostError.h"
#include "unit/TunerUnitProperties.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Throws HostError naming the call when status is not noErr.
void checkStatus(OSStatus status, const std::string& call);

// "kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0" for messages.
std::string propertyAddress(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement);

// What a unit is given before it renders for a host.
struct RenderPreparation {
    AudioStreamBasicDescription format{}; // on input and output element 0
    UInt32 maxFramesPerSlice = 0;         // the most frames one call asks for; 0 leaves the unit's own
    AURenderCallbackStruct input{};       // where the unit pulls its input; a null proc leaves it as it is
    // Every render call gives the unit its output buffers and its input: the unit keeps no buffers of its
    // own (kAudioUnitProperty_ShouldAllocateBuffer off on both elements, where the unit takes it).
    bool hostGivesBuffers = false;
};

// Uninitializes the unit, sets the preparation's formats, slice size, input and buffers, then initializes and
// resets it. The one sequence every host part uses (file and live sessions, the validator). Throws HostError
// naming the call, property and status that failed.
void prepareUnitToRender(AudioUnit unit, const RenderPreparation& preparation);

class HostEngine : public DrivenUnit {
  public:
    struct Options {
        std::string unitPath; // the unit bundle folder
        bool legacy = false;  // open through the older component entry point
    };
    struct PropertyInfo {
        UInt32 size;
        bool writable;
    };

    // Registers the bundle's component and opens one instance of it.
    explicit HostEngine(const Options& options);
    // Opens one instance of a component registerBundle() answered for the same options. [any-thread]
    HostEngine(const Options& options, AudioComponent component);
    // Registers the bundle's component without opening it; a refusal throws HostError with the loader's
    // explanation folded in. Standard error is the loader's while it runs: no other thread may write there.
    static AudioComponent registerBundle(const Options& options);
    ~HostEngine() override; // uninitializes when initialized, then disposes the instance
    HostEngine(const HostEngine&) = delete;
    HostEngine& operator=(const HostEngine&) = delete;

    AudioUnit unit() const { return unit_; }
    bool legacy() const { return options_.legacy; }
    std::string componentName() const;
    UInt32 componentVersion() const;
    AudioComponentDescription componentDescription() const;
    // Older route only: the unit's own answer to the version request; nullopt on the plug-in route.
    std::optional<UInt32> unitVersion() const;

    void initialize();
    void uninitialize();
    // prepareUnitToRender for this engine's unit; afterwards the unit is initialized.
    void prepareToRender(const RenderPreparation& preparation);
    void reset(AudioUnitScope inScope = kAudioUnitScope_Global, AudioUnitElement inElement = 0);

    // Size and writability, or nullopt when the unit does not have the property there (invalid property,
    // scope or element, or not in use).
    std::optional<PropertyInfo> propertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                             AudioUnitElement inElement = 0) const;
    void getProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                     void* outData, UInt32 size) const;
    template <class T>
    T property(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement = 0) const {
        T value{};
        getProperty(inID, inScope, inElement, &value, sizeof value);
        return value;
    }
    void setProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                     const void* inData, UInt32 inDataSize);

    // Registers the block callback through kTunerProperty_BlockCallback, then its context; null clears both.
    void setBlockCallback(TunerBlockCallback callback, void* context) override;
    // UnitDriver's preparation: prepareToRender() with this format, slice size and input.
    void prepareStream(const AudioStreamBasicDescription& format, UInt32 maxFrames,
                       const AURenderCallbackStruct& input) override {
        // The driver gives every call its buffers, and lends its input where the unit leaves a list empty.
        prepareToRender(RenderPreparation{format, maxFrames, input, true});
    }
    // [render-thread] AudioUnitRender on output element 0, its status as it is.
    OSStatus renderCall(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& time, UInt32 frames,
                        AudioBufferList& io) noexcept override {
        return AudioUnitRender(unit_, &flags, &time, 0, frames, &io);
    }

    std::vector<AudioUnitParameterID> parameterList(AudioUnitScope inScope) const;
    AudioUnitParameterInfo parameterInfo(AudioUnitScope inScope, AudioUnitParameterID inID) const;
    AudioUnitParameterValue parameter(AudioUnitScope inScope, AudioUnitParameterID inID) const;

    // [render-thread] One render call on output element 0.
    void render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& timeStamp, UInt32 frames,
                AudioBufferList& ioData);

  private:
    Options options_;
    AudioComponent component_ = nullptr;
    AudioUnit unit_ = nullptr;
    bool initialized_ = false;
};

// The stream format this host uses: 32-bit native float, one buffer per channel unless interleaved.
AudioStreamBasicDescription floatFormat(Float64 sampleRate, UInt32 channels, bool interleaved = false);
// The name a parameter gives itself, as hosts show it: its CFString name when it has one, else its C name.
// A name the record hands over (kAudioUnitParameterFlag_CFNameRelease) is released and cleared from it.
std::string parameterName(AudioUnitParameterInfo& info);
// "2.2.0" for 0x00020200.
std::string versionText(UInt32 version);
// "aufx" for 0x61756678; non-printable codes in hex.
std::string fourCharText(OSType code);
