// SPDX-License-Identifier: MIT
// The validator's render rig: the unit's input (a render callback that makes a signal and keeps what it
// sent), the host's output buffers, and one render call compared bit for bit with its input.
// [main-thread]; the callback runs inside AudioUnitRender on the calling thread.
#pragma once

#include "host/validate/Validation.h"

#include <string>
#include <vector>

enum class Signal { Silence, Sine, Noise };
const char* signalName(Signal signal); // "silence", "a sine", "noise"

class RenderRig {
  public:
    // Buffers for up to maxFrames frames in the format's layout. seed makes this rig's noise its own.
    RenderRig(AudioUnit unit, const AudioStreamBasicDescription& format, UInt32 maxFrames, UInt32 seed = 1);
    // Stops being the unit's input, so that the unit keeps no pointer to it.
    ~RenderRig();
    RenderRig(const RenderRig&) = delete;
    RenderRig& operator=(const RenderRig&) = delete;

    // Becomes the unit's input (kAudioUnitProperty_SetRenderCallback, input element 0).
    void attach(Check& check);
    // The callback that makes this rig the unit's input, for a preparation that sets it; attached() records
    // that it is (being) set, so that the rig takes it back when it goes.
    AURenderCallbackStruct inputCallback() { return AURenderCallbackStruct{&RenderRig::supplyInput, this}; }
    void attached() { attached_ = true; }
    // What the input sends from the next call on. Each channel gets a signal of its own (sines of other
    // frequencies, noise of other seeds), so that channels swapped or mixed show.
    void setSignal(Signal signal);
    Signal signal() const { return signal_; }

    // One render of frames frames into the host's buffers (hostBuffers) or into buffers the unit supplies
    // (null data pointers). The output must be the input bit for bit, marked silent exactly when the input
    // was; a fault names what, the channel and the frame. Answers whether it was all so.
    bool renderAndCompare(Check& check, UInt32 frames, bool hostBuffers, const std::string& what);
    // One render without comparing: the call's status.
    OSStatus render(UInt32 frames, AudioBufferList* list);
    // The host's buffer list for frames frames (buffer count and sizes of the format).
    AudioBufferList* hostList(UInt32 frames, bool hostBuffers);

  private:
    static OSStatus supplyInput(void* refCon, AudioUnitRenderActionFlags* ioActionFlags,
                                const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber, UInt32 inNumberFrames,
                                AudioBufferList* ioData);
    Float32 nextSample(UInt32 channel);
    Float32* chunk(std::vector<Float32>& storage, UInt32 buffer) {
        return storage.data() + std::size_t(buffer) * maxFrames_ * perBuffer_;
    }

    AudioUnit unit_;
    UInt32 channels_, buffers_, perBuffer_, maxFrames_;
    Float64 sampleRate_;
    std::vector<Float32> sent_;   // what the input gave for the last call, in the format's layout
    std::vector<Float32> lent_;   // the input's own buffers, for a unit that asks without any
    std::vector<Float32> output_; // the host's output buffers
    std::vector<UInt64> listStorage_;
    Float64 sampleTime_ = 0;
    Signal signal_ = Signal::Silence;
    std::vector<double> phase_;
    std::vector<UInt32> noise_;
    UInt32 pulls_ = 0;
    bool attached_ = false;
    std::string inputFault_; // what was wrong with the unit's request for its input
};

// Uninitializes the unit, gives it the format on both sides, the in-place flag and the rig as its input,
// initializes and resets it.
void prepareToRender(Check& check, AudioUnit unit, RenderRig& rig, const AudioStreamBasicDescription& format,
                     bool inPlace);

// Renders calls of frames frames until total frames have gone through, each compared; stops at the first
// fault. Answers whether there was none.
bool renderFor(Check& check, RenderRig& rig, UInt32 frames, UInt32 total, bool hostBuffers,
               const std::string& what);
