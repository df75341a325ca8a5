// SPDX-License-Identifier: MIT
// The render rig: input signals, output buffers and the bit-for-bit comparison. [main-thread]; the input
// callback runs inside AudioUnitRender.
#include "host/validate/RenderRig.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// A quiet NaN no signal of the rig produces: output left unwritten shows as this.
constexpr UInt32 kUnwrittenBits = 0x7FC5A5A5;
constexpr double kTwoPi = 6.283185307179586;

// Shows the bit pattern beside the value, since two samples can differ in bits and still read
// alike as numbers, such as NaNs with different payloads.
std::string sampleText(Float32 v) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", std::bit_cast<UInt32>(v));
    return number(v) + " (" + hex + ")";
}

} // namespace

const char* signalName(Signal signal) {
    switch (signal) {
    case Signal::Silence:
        return "silence";
    case Signal::Sine:
        return "a sine";
    case Signal::Noise:
        return "noise";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

// Non-interleaved stereo gives two buffers of one channel each, interleaved stereo one buffer of
// two; mono counts as one buffer either way. The initializers build on each other (buffers_, then
// perBuffer_, then the storage sizes), and members are initialized in declaration order, so the
// order in the class must stay. The list storage is made of UInt64, rounded up, to be aligned for
// the pointers inside an AudioBufferList.
RenderRig::RenderRig(AudioUnit unit, const AudioStreamBasicDescription& format, UInt32 maxFrames, UInt32 seed)
    : unit_(unit), channels_(format.mChannelsPerFrame),
      buffers_((format.mFormatFlags & kAudioFormatFlagIsNonInterleaved) || channels_ <= 1 ? channels_ : 1),
      perBuffer_(buffers_ == channels_ ? 1 : channels_), maxFrames_(maxFrames),
      sampleRate_(format.mSampleRate), sent_(std::size_t(channels_) * maxFrames), lent_(sent_.size()),
      output_(sent_.size()),
      listStorage_((AudioBufferListSize(buffers_) + sizeof(UInt64) - 1) / sizeof(UInt64)), phase_(channels_),
      noise_(channels_) {
    // Seed 1 starts its channels from 17, 18, ..., seed 2 from 33, 34, ..., so rigs of
    // neighbouring seeds share no start with up to 16 channels. The sum must not wrap to zero:
    // xorshift never leaves a zero state.
    for (UInt32 c = 0; c < channels_; ++c)
        noise_[c] = 0x9E3779B9u * (seed * 16 + c + 1);
}

// Uses unit_ if the rig was attached, so the unit must outlive the rig. The status is dropped, as
// a destructor has no Check to report to.
RenderRig::~RenderRig() {
    if (!attached_) return;
    const AURenderCallbackStruct none{nullptr, nullptr};
    AudioUnitSetProperty(unit_, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &none,
                         sizeof none);
}

// Hands the unit a raw pointer to this object, so the rig must stay at its address while it is the
// input.
void RenderRig::attach(Check& check) {
    const AURenderCallbackStruct input{&RenderRig::supplyInput, this};
    writeProperty(check, unit_, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, input);
    attached_ = true;
}

// Phases and noise states are kept, so a signal chosen again goes on where it stopped.
void RenderRig::setSignal(Signal signal) {
    signal_ = signal;
}

// Advances the state of channel c, so it must be called exactly once per channel and frame, in
// frame order.
Float32 RenderRig::nextSample(UInt32 c) {
    switch (signal_) {
    case Signal::Silence:
        return 0.0f;
    case Signal::Sine: {
        // 220 Hz, 330 Hz, 440 Hz, ...: a phase-continuous sine per channel, at -6 dBFS.
        const double frequency = 110.0 * (c + 2);
        const auto v = static_cast<Float32>(0.5 * std::sin(phase_[c]));
        // Wrapping keeps the phase small, so precision does not fade over a long stream. At 48000
        // Hz channel 0 (220 Hz) steps by about 0.0288 radians a sample.
        phase_[c] = std::fmod(phase_[c] + kTwoPi * frequency / sampleRate_, kTwoPi);
        return v;
    }
    case Signal::Noise: {
        // xorshift32, uniform in [-1, 1).
        UInt32& x = noise_[c];
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Maps the state linearly: 0x80000000 becomes 0.0 and 0xC0000000 becomes 0.5.
        return static_cast<Float32>(static_cast<double>(x) / 2147483648.0 - 1.0);
    }
    }
    return 0.0f;
}

// Makes the signal in sent_ first and then copies it out, so that the reference survives a unit
// that processes in place. A refused request leaves its reason in inputFault_, which
// renderAndCompare reports after the render call returns.
OSStatus RenderRig::supplyInput(void* refCon, AudioUnitRenderActionFlags* ioActionFlags,
                                const AudioTimeStamp*, UInt32, UInt32 frames, AudioBufferList* ioData) {
    auto& rig = *static_cast<RenderRig*>(refCon);
    ++rig.pulls_;
    if (ioData == nullptr || ioData->mNumberBuffers != rig.buffers_) {
        rig.inputFault_ = "the unit asked for its input with " +
                          (ioData ? std::to_string(ioData->mNumberBuffers) : std::string("no")) +
                          " buffers where the format has " + std::to_string(rig.buffers_);
        return kAudio_ParamError;
    }
    // Must come before the samples are made: a chunk has room for maxFrames_ frames only.
    if (frames > rig.maxFrames_) {
        rig.inputFault_ = "the unit asked for " + std::to_string(frames) + " frames of input";
        return kAudio_ParamError;
    }
    for (UInt32 f = 0; f < frames; ++f)
        for (UInt32 c = 0; c < rig.channels_; ++c) {
            const UInt32 b = rig.buffers_ == rig.channels_ ? c : 0;
            // Interleaved stereo puts frame 3 of channel 1 at index 7 of chunk 0; non-interleaved
            // puts it at index 3 of chunk 1.
            rig.chunk(rig.sent_, b)[std::size_t(f) * rig.perBuffer_ + (rig.perBuffer_ == 1 ? 0 : c)] =
                rig.nextSample(c);
        }
    const UInt32 bytes = frames * rig.perBuffer_ * UInt32(sizeof(Float32));
    for (UInt32 b = 0; b < rig.buffers_; ++b) {
        AudioBuffer& buffer = ioData->mBuffers[b];
        if (buffer.mData == nullptr) { // no buffer given: a host lends its own
            // Lends lent_ and not sent_, because the unit may write its output over this buffer.
            buffer.mData = rig.chunk(rig.lent_, b);
        } else if (buffer.mDataByteSize < bytes) {
            rig.inputFault_ = "the unit asked for " + std::to_string(frames) +
                              " frames of input into a buffer of " + std::to_string(buffer.mDataByteSize) +
                              " bytes";
            return kAudio_ParamError;
        }
        std::memcpy(buffer.mData, rig.chunk(rig.sent_, b), bytes);
        // A larger buffer is accepted, and its size is cut to what was really written.
        buffer.mDataByteSize = bytes;
        buffer.mNumberChannels = rig.perBuffer_;
    }
    if (rig.signal_ == Signal::Silence)
        *ioActionFlags |= kAudioUnitRenderAction_OutputIsSilence;
    else
        *ioActionFlags &= ~kAudioUnitRenderAction_OutputIsSilence;
    return noErr;
}

// The list lives in the rig's own storage: each call overwrites the previous list and refills the
// output buffers with the unwritten mark.
AudioBufferList* RenderRig::hostList(UInt32 frames, bool hostBuffers) {
    auto* list = reinterpret_cast<AudioBufferList*>(listStorage_.data());
    list->mNumberBuffers = buffers_;
    for (UInt32 b = 0; b < buffers_; ++b) {
        Float32* out = chunk(output_, b);
        // Limits the fill to the chunk when frames exceeds maxFrames_.
        const UInt32 samples = std::min(frames, maxFrames_) * perBuffer_;
        for (UInt32 i = 0; i < samples; ++i)
            out[i] = std::bit_cast<Float32>(kUnwrittenBits);
        list->mBuffers[b] = {perBuffer_, frames * perBuffer_ * UInt32(sizeof(Float32)),
                             hostBuffers ? out : nullptr};
    }
    return list;
}

// Shares the running sample time with renderAndCompare and advances it even when the call fails.
OSStatus RenderRig::render(UInt32 frames, AudioBufferList* list) {
    AudioTimeStamp timeStamp{};
    timeStamp.mSampleTime = sampleTime_;
    timeStamp.mFlags = kAudioTimeStampSampleTimeValid;
    AudioUnitRenderActionFlags flags = 0;
    const OSStatus status = AudioUnitRender(unit_, &flags, &timeStamp, 0, frames, list);
    sampleTime_ += frames;
    return status;
}

bool RenderRig::renderAndCompare(Check& check, UInt32 frames, bool hostBuffers, const std::string& what) {
    AudioBufferList* list = hostList(frames, hostBuffers);
    AudioTimeStamp timeStamp{};
    timeStamp.mSampleTime = sampleTime_;
    timeStamp.mFlags = kAudioTimeStampSampleTimeValid;
    AudioUnitRenderActionFlags flags = 0;
    // Both are written by supplyInput during the render call, so they are cleared just before it.
    pulls_ = 0;
    inputFault_.clear();
    const OSStatus status = AudioUnitRender(unit_, &flags, &timeStamp, 0, frames, list);
    sampleTime_ += frames;
    const Float64 streamStart = timeStamp.mSampleTime;
    const std::string call =
        what + " (a call of " + std::to_string(frames) + (frames == 1 ? " frame)" : " frames)");
    if (!inputFault_.empty()) check.fail(call + ": " + inputFault_);
    if (status != noErr) {
        check.fail(answered(call + ": AudioUnitRender", status));
        return false;
    }
    // Catches a unit that answers noErr although its input callback refused.
    if (!inputFault_.empty()) return false;
    // sent_ holds only the last pull: with no pull it would be stale, with two the first would be
    // overwritten, and the comparison would mean nothing.
    if (pulls_ != 1) {
        check.fail(call + ": the unit pulled its input " + std::to_string(pulls_) + " times");
        return false;
    }
    const UInt32 bytes = frames * perBuffer_ * UInt32(sizeof(Float32));
    for (UInt32 b = 0; b < buffers_; ++b) {
        const AudioBuffer& out = list->mBuffers[b];
        // With host buffers the unit must write into the very memory it was given; otherwise any
        // non-null pointer of its own will do.
        if (out.mData == nullptr || (hostBuffers && out.mData != chunk(output_, b)) ||
            out.mDataByteSize != bytes) {
            check.fail(call + ": output buffer " + std::to_string(b) +
                       (out.mData == nullptr         ? " has no data"
                        : out.mDataByteSize != bytes ? " holds " + std::to_string(out.mDataByteSize) +
                                                           " bytes, not " + std::to_string(bytes)
                                                     : " is not the host's buffer"));
            return false;
        }
        const auto* got = static_cast<const Float32*>(out.mData);
        const Float32* sent = chunk(sent_, b);
        // Compares bits, not values: 0.0 and -0.0 count as different, identical NaNs as equal.
        if (std::memcmp(got, sent, bytes) == 0) continue;
        UInt32 i = 0;
        // Needs no bound, because memcmp has just found a difference. It must compare bits too, or
        // it could pass over a 0.0 against -0.0 and run off the end.
        while (std::bit_cast<UInt32>(got[i]) == std::bit_cast<UInt32>(sent[i]))
            ++i;
        // In interleaved stereo, index 7 is channel 1 of frame 3; with one channel per buffer it
        // is frame 7 of channel b.
        const UInt32 channel = perBuffer_ == 1 ? b : i % perBuffer_;
        const UInt32 frame = i / perBuffer_;
        check.fail(call + ": output channel " + std::to_string(channel) + ", frame " + std::to_string(frame) +
                   " (" + number(streamStart + frame) + " of the stream) is " +
                   (std::bit_cast<UInt32>(got[i]) == kUnwrittenBits ? std::string("unwritten")
                                                                    : sampleText(got[i])) +
                   " where the input was " + sampleText(sent[i]));
        return false;
    }
    // flags started at zero, so a mark found here was set during the render call.
    const bool markedSilent = (flags & kAudioUnitRenderAction_OutputIsSilence) != 0;
    if (markedSilent != (signal_ == Signal::Silence)) {
        check.fail(call + ": the output of " + signalName(signal_) + " is " +
                   (markedSilent ? "marked silent" : "not marked silent"));
        return false;
    }
    return true;
}

void prepareToRender(Check& check, AudioUnit unit, RenderRig& rig, const AudioStreamBasicDescription& format,
                     bool inPlace) {
    check.require(AudioUnitUninitialize(unit), "AudioUnitUninitialize");
    writeProperty(check, unit, kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global, 0,
                  UInt32(inPlace ? 1 : 0));
    // The same preparation as the host's own sessions: formats, input, initialization and reset.
    rig.attached(); // before the preparation, which may fail once the unit holds the rig
    try {
        prepareUnitToRender(unit, RenderPreparation{format, 0, rig.inputCallback()});
    } catch (const HostError& e) {
        check.abort(std::string(e.what()) + " (" + formatText(format) + ")");
    }
}

// Renders whole calls only: a total of 1000 in calls of 512 renders 1024 frames. frames must not
// be zero, or the loop would make no progress; a total of zero renders nothing and answers true.
bool renderFor(Check& check, RenderRig& rig, UInt32 frames, UInt32 total, bool hostBuffers,
               const std::string& what) {
    for (UInt32 done = 0; done < total; done += frames)
        if (!rig.renderAndCompare(check, frames, hostBuffers, what)) return false;
    return true;
}
