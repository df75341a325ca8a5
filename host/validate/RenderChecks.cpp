// SPDX-License-Identifier: MIT
// The validator's checks of a unit at work: stream formats taken and refused, rendering in every layout and
// slice size with the output compared to the input, the render call's limits, bypass, reset, tail and
// latency, scheduled parameter changes, render notifications and many instances at once. [main-thread]
#include "AudioToolbox/AUNames.h"
#include "host/validate/RenderRig.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// Drives an audio unit through the calls a host makes and holds it to one rule: the output equals
// the input. A check typically sets a format, ties a RenderRig to the unit to feed a signal and
// compare the result, and reports through Check. The checks that are handed a unit share its
// state, so order matters: formats and the maximum slice are changed while it is uninitialized,
// and they leave it uninitialized at their normal end. What a check changed for its own purpose,
// such as the format, the maximum slice or a parameter, is put back for the next one.
constexpr Float64 kSampleRates[] = {8000,  11025, 16000, 22050,  32000, 44100,
                                    48000, 88200, 96000, 176400, 192000};
// Bounds the loop in checkFormats, where 8 channel counts at 11 rates make 88 formats.
constexpr UInt32 kMaxChannels = 8;
// Frames rendered per signal and slice size: more than two of the tuner's analysis blocks at 44100 Hz
// (2405 frames), so that blocks complete inside calls of every size.
constexpr UInt32 kFramesPerCase = 6000;

// The name goes into messages; interleaved means one buffer holding all channels in turn instead
// of a buffer for each channel.
struct Layout {
    const char* name;
    UInt32 channels;
    bool interleaved;
};
// Mono has no interleaved twin, since with one channel both arrangements hold the same samples.
constexpr Layout kLayouts[] = {
    {"mono", 1, false},
    {"stereo", 2, false},
    {"stereo interleaved", 2, true},
    {"8 channels", 8, false},
    {"8 channels interleaved", 8, true},
};

// The common starting point of the checks, and the format put back after those that try others:
// 44100 Hz, stereo, one buffer per channel.
AudioStreamBasicDescription standardFormat() {
    return floatFormat(44100, 2, false);
}

// Asked of the unit rather than assumed, because the slice sizes and limits tried below are built
// from it.
UInt32 maxFramesPerSlice(Check& check, AudioUnit unit) {
    return readProperty<UInt32>(check, unit, kAudioUnitProperty_MaximumFramesPerSlice,
                                kAudioUnitScope_Global);
}

AudioStreamBasicDescription streamFormat(Check& check, AudioUnit unit, AudioUnitScope scope) {
    return readProperty<AudioStreamBasicDescription>(check, unit, kAudioUnitProperty_StreamFormat, scope);
}

// The fields that make a format (mReserved is padding).
bool sameFormat(const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b) {
    // A comparison of bytes, so the flags must match bit for bit and a sample rate that is NaN
    // still equals itself. The fields before mReserved lie without gaps: 8 bytes of rate, then
    // seven 4-byte fields.
    return std::memcmp(&a, &b, offsetof(AudioStreamBasicDescription, mReserved)) == 0;
}

void setParameterTo(Check& check, AudioUnit unit, AudioUnitParameterID id, Float32 value) {
    // The last argument is the offset in frames: 0 applies the change from the start of the next
    // slice, unlike the scheduled change in checkScheduledParameters.
    check.require(AudioUnitSetParameter(unit, id, kAudioUnitScope_Global, 0, value, 0),
                  "AudioUnitSetParameter(" + std::to_string(id) + ", " + number(value) + ")");
}

Float32 parameterNow(Check& check, AudioUnit unit, AudioUnitParameterID id) {
    Float32 value = 0;
    check.require(AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &value),
                  "AudioUnitGetParameter(" + std::to_string(id) + ")");
    return value;
}

// The first writable global parameter, if any.
std::optional<std::pair<AudioUnitParameterID, AudioUnitParameterInfo>>
firstWritableParameter(Check& check, AudioUnit unit) {
    for (AudioUnitParameterID id : parameterList(check, unit, kAudioUnitScope_Global)) {
        auto info = readProperty<AudioUnitParameterInfo>(check, unit, kAudioUnitProperty_ParameterInfo,
                                                         kAudioUnitScope_Global, id);
        parameterName(info);
        // Returned together with its info, so that callers have the range at hand to choose values
        // from.
        if (info.flags & kAudioUnitParameterFlag_IsWritable) return std::pair{id, info};
    }
    // No such parameter is no failure: callers leave out their parameter part.
    return std::nullopt;
}

} // namespace

void checkFormats(Check& check, AudioUnit unit) {
    int taken = 0;
    for (UInt32 channels = 1; channels <= kMaxChannels; ++channels) {
        for (Float64 rate : kSampleRates) {
            const AudioStreamBasicDescription format = floatFormat(rate, channels, false);
            const std::string name = formatText(format);
            constexpr UInt32 kFrames = 512;
            // A fresh rig for each format, as its buffers are laid out for one format and at most
            // kFrames frames.
            RenderRig rig(unit, format, kFrames, channels);
            rig.setSignal(Signal::Noise);
            // A format that fails inside attempt() does not end the loops: the remaining ones are
            // still tried.
            attempt([&] {
                prepareToRender(check, unit, rig, format, false);
                // Read back after preparing, so a format altered while it was being set up shows
                // as well as one altered when set.
                for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
                    const AudioStreamBasicDescription back = streamFormat(check, unit, scope);
                    check.expect(sameFormat(back, format),
                                 name + ": " + AUNames::scope(scope) + " reads back " + formatText(back));
                }
                // The rate can also be read as a property of its own, and the two answers have to
                // agree exactly.
                const auto outputRate =
                    readProperty<Float64>(check, unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output);
                check.expect(outputRate == rate,
                             name + ": the output sample rate reads " + number(outputRate));
                // Counted only if the output matched too, so the note can show fewer than the 88
                // formats tried.
                if (rig.renderAndCompare(check, kFrames, true, name)) ++taken;
            });
        }
    }
    // The loops end with the unit set to 8 channels at 192000 Hz. It has to be uninitialized
    // before the standard format can go back for the checks that follow.
    check.require(AudioUnitUninitialize(unit), "AudioUnitUninitialize");
    setStreamFormats(check, unit, standardFormat());
    check.setNote(std::to_string(taken) + " formats initialized and rendered: 1 to " +
                  std::to_string(kMaxChannels) + " channels at " + number(kSampleRates[0]) + " to " +
                  number(std::end(kSampleRates)[-1]) + " Hz");
}

// A refusal may come at either of two points, when the format is set or when the unit is
// initialized; only a unit that gets through both fails the check.
void checkRefusedFormats(Check& check, AudioUnit unit) {
    const AudioStreamBasicDescription good = standardFormat();
    // Formats can be set only while the unit is uninitialized, whatever state the check before
    // left.
    check.require(AudioUnitUninitialize(unit), "AudioUnitUninitialize");

    // Input and output with different channel counts: refused when set or when initializing.
    constexpr std::pair<UInt32, UInt32> kMismatches[] = {{1, 2}, {2, 1}, {6, 8}};
    for (auto [in, out] : kMismatches) {
        const std::string name = std::to_string(in) + (in == 1 ? " channel" : " channels") + " in and " +
                                 std::to_string(out) + " out";
        const AudioStreamBasicDescription inFormat = floatFormat(44100, in, false);
        const AudioStreamBasicDescription outFormat = floatFormat(44100, out, false);
        // If the input format is refused, the output format is not even set; that leaves the
        // scopes in different states, which setStreamFormats() evens out below.
        const bool taken = AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input,
                                                0, &inFormat, sizeof inFormat) == noErr &&
                           AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                                                0, &outFormat, sizeof outFormat) == noErr;
        if (taken) {
            const OSStatus status = AudioUnitInitialize(unit);
            check.expect(status != noErr, name + ": initialized");
            // The status is ignored: after the refusal hoped for there is nothing to undo, while a
            // unit that did initialize must be released before its formats can be set again.
            AudioUnitUninitialize(unit);
        }
        // A refusal leaves the unit fit for a format it takes.
        setStreamFormats(check, unit, good);
        // Initializing for real shows that the refusal left nothing behind that blocks a good
        // format.
        check.require(AudioUnitInitialize(unit),
                      name + " refused, then AudioUnitInitialize with " + formatText(good));
        check.require(AudioUnitUninitialize(unit), "AudioUnitUninitialize");
    }

    // Formats the unit cannot take: refused when set (the format stays as it was) or when initializing.
    struct Refused {
        const char* name;
        // A plain function pointer, which a lambda without captures converts to, so the table can
        // be constexpr.
        void (*spoil)(AudioStreamBasicDescription&);
    };
    constexpr Refused kRefused[] = {
        {"16-bit integers",
         [](AudioStreamBasicDescription& f) {
             // The byte counts are changed along with the bits, so the format is consistent in
             // itself and only its sample type is at fault. Without interleaving a frame is one
             // channel's sample: 16 bits, 2 bytes.
             f.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked |
                              kAudioFormatFlagIsNonInterleaved;
             f.mBitsPerChannel = 16;
             f.mBytesPerFrame = f.mBytesPerPacket = 2;
         }},
        {"64-bit floats",
         [](AudioStreamBasicDescription& f) {
             // Here too the sizes agree: 64 bits make 8 bytes a frame.
             f.mBitsPerChannel = 64;
             f.mBytesPerFrame = f.mBytesPerPacket = 8;
         }},
        {"big-endian floats",
         [](AudioStreamBasicDescription& f) { f.mFormatFlags |= kAudioFormatFlagIsBigEndian; }},
        {"another format id",
         [](AudioStreamBasicDescription& f) { f.mFormatID = kAudioFormatAppleLossless; }},
        {"a sample rate of 0", [](AudioStreamBasicDescription& f) { f.mSampleRate = 0; }},
        {"a sample rate that is no number",
         [](AudioStreamBasicDescription& f) { f.mSampleRate = std::nan(""); }},
        {"no channels", [](AudioStreamBasicDescription& f) { f.mChannelsPerFrame = 0; }},
    };
    for (const Refused& r : kRefused) {
        // Spoiled from a fresh copy, so one case's fault does not carry over into the next.
        AudioStreamBasicDescription bad = good;
        r.spoil(bad);
        // Both scopes start each round from the good format; otherwise a bad one accepted in the
        // round before would be found by the comparison below.
        setStreamFormats(check, unit, good);
        // Stays true only if both scopes accept the format. One refusal settles the case, and
        // initializing is then not tried.
        bool taken = true;
        for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
            if (AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &bad, sizeof bad) ==
                noErr)
                continue;
            taken = false;
            // An error status alone does not show that nothing changed, so the format is read back
            // as well.
            const AudioStreamBasicDescription now = streamFormat(check, unit, scope);
            check.expect(sameFormat(now, good), std::string(r.name) + " refused in " + AUNames::scope(scope) +
                                                    ", yet the format changed to " + formatText(now));
        }
        if (taken) {
            check.expect(AudioUnitInitialize(unit) != noErr, std::string(r.name) + ": initialized");
            AudioUnitUninitialize(unit);
        }
    }

    // An initialized unit keeps its format.
    setStreamFormats(check, unit, good);
    check.require(AudioUnitInitialize(unit), "AudioUnitInitialize with " + formatText(good));
    // Differs from the current format in the sample rate alone, and that rate is among those
    // checkFormats tries, so a refusal here comes from the unit being initialized.
    const AudioStreamBasicDescription other = floatFormat(48000, 2, false);
    check.expect(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                                      &other, sizeof other) != noErr,
                 "the format of an initialized unit changed to " + formatText(other));
    check.expect(sameFormat(streamFormat(check, unit, kAudioUnitScope_Output), good),
                 "the output format of an initialized unit changed");
    check.require(AudioUnitUninitialize(unit), "AudioUnitUninitialize");
    check.setNote(std::to_string(std::size(kMismatches)) + " channel mismatches and " +
                  std::to_string(std::size(kRefused)) +
                  " unusable formats refused; formats fixed while initialized");
}

// Runs every layout with every signal and slice size. The two switches choose whether the unit
// renders in place and whether the host supplies the output buffers.
void checkRender(Check& check, AudioUnit unit, bool inPlace, bool hostBuffers) {
    check.require(AudioUnitUninitialize(unit), "AudioUnitUninitialize");
    const UInt32 maxFrames = maxFramesPerSlice(check, unit);
    // Slice sizes; 0 stands for a different size on every call.
    const UInt32 slices[] = {1, 64, 441, 512, 1024, maxFrames, 0};
    int calls = 0;
    for (const Layout& layout : kLayouts) {
        const AudioStreamBasicDescription format = floatFormat(44100, layout.channels, layout.interleaved);
        // Sized for the largest slice, so one rig serves every size of the layout.
        RenderRig rig(unit, format, maxFrames);
        // Prepared once per layout: signals and slice sizes follow one another in the same
        // initialized unit, so what it carries from call to call is tested across those changes
        // too.
        prepareToRender(check, unit, rig, format, inPlace);
        for (Signal signal : {Signal::Silence, Signal::Sine, Signal::Noise}) {
            rig.setSignal(signal);
            for (UInt32 slice : slices) {
                const std::string what =
                    std::string(layout.name) + ", " + signalName(signal) + (slice ? "" : ", varying slices");
                if (slice) {
                    // Gives every size at least two calls: 64 frames run to 6000, while a slice of
                    // 4096 runs to 8192.
                    const UInt32 total = std::max(kFramesPerCase, 2 * slice);
                    // Leaves only the slice sizes of this signal; the next signal is still
                    // rendered.
                    if (!renderFor(check, rig, slice, total, hostBuffers, what)) break;
                    // Rounded up, as a remainder takes a call of its own: 6000 frames in slices of
                    // 441 are 14 calls.
                    calls += (total + slice - 1) / slice;
                    continue;
                }
                // A xorshift generator with a fixed start, so every run uses the same sizes and a
                // failure can be repeated. The start must not be 0, which the shifts would keep at
                // 0 for good.
                UInt32 x = 0x2545F491u;
                // Runs until 24000 frames are done. The call is counted in the loop's step, so one
                // that fails and breaks out is not counted.
                for (UInt32 done = 0; done < 4 * kFramesPerCase; ++calls) {
                    x ^= x << 13;
                    x ^= x >> 17;
                    x ^= x << 5;
                    // Gives 1 to maxFrames: a remainder of 0 makes one frame, and the largest,
                    // maxFrames - 1, makes a full slice.
                    const UInt32 frames = 1 + x % maxFrames;
                    if (!rig.renderAndCompare(check, frames, hostBuffers, what)) break;
                    done += frames;
                }
            }
        }
    }
    check.require(AudioUnitUninitialize(unit), "AudioUnitUninitialize");
    setStreamFormats(check, unit, standardFormat());
    check.setNote(std::to_string(std::size(kLayouts)) +
                  " layouts, silence, a sine and noise, slices of 1 to " + std::to_string(maxFrames) +
                  " frames: " + std::to_string(calls) + " calls, output = input");
}

// Goes through the unit's states in order: uninitialized, initialized with the maximum as found,
// then initialized with twice that maximum. Each refusal depends on the state it is tried in.
void checkRenderLimits(Check& check, AudioUnit unit) {
    const AudioStreamBasicDescription format = standardFormat();
    check.require(AudioUnitUninitialize(unit), "AudioUnitUninitialize");
    const UInt32 maxFrames = maxFramesPerSlice(check, unit);
    // Large enough for the oversized requests below, up to twice the maximum, so it is the unit
    // and not the rig's buffers that sets the limit.
    RenderRig rig(unit, format, 2 * maxFrames + 1);
    rig.setSignal(Signal::Noise);
    // Format and input are set by hand because prepareToRender() would initialize the unit, and
    // the first call must find it uninitialized.
    setStreamFormats(check, unit, format);
    rig.attach(check);

    // For refusals where one particular status is demanded; the checks without it accept any
    // error.
    auto expectRefused = [&](const std::string& what, OSStatus status, OSStatus expected) {
        check.expect(status == expected, what + " should answer " + AUNames::status(expected) +
                                             ", but answered " + AUNames::status(status));
    };
    expectRefused("rendering an uninitialized unit", rig.render(512, rig.hostList(512, true)),
                  kAudioUnitErr_Uninitialized);
    check.require(AudioUnitInitialize(unit), "AudioUnitInitialize");
    expectRefused("rendering " + std::to_string(maxFrames + 1) + " frames, one more than the maximum",
                  rig.render(maxFrames + 1, rig.hostList(maxFrames + 1, true)),
                  kAudioUnitErr_TooManyFramesToProcess);
    expectRefused("rendering without a buffer list", rig.render(512, nullptr), kAudio_ParamError);
    AudioBufferList* tooFew = rig.hostList(512, true);
    // Stereo without interleaving needs two buffers, so this list is one short. Later calls ask
    // hostList() for a new list instead of using this one again.
    tooFew->mNumberBuffers = 1;
    check.expect(rig.render(512, tooFew) != noErr, "rendering stereo into one buffer succeeds");
    const UInt32 doubled = 2 * maxFrames;
    // Tried while initialized, where it has to fail; the same value is accepted further down, once
    // the unit is uninitialized.
    check.expect(AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global,
                                      0, &doubled, sizeof doubled) != noErr,
                 "the maximum slice of an initialized unit changed");

    // Without an input the unit cannot render, and says so.
    const AURenderCallbackStruct none{nullptr, nullptr};
    // Replaces the callback attach() set with none; the attach() after the refused call brings the
    // input back.
    writeProperty(check, unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, none);
    check.expect(rig.render(512, rig.hostList(512, true)) != noErr, "rendering without an input succeeds");
    rig.attach(check);
    // A normal call must still pass its input through after all the refusals above.
    rig.renderAndCompare(check, 512, true, "after the refused calls");

    // A larger maximum, set while uninitialized, is rendered.
    check.require(AudioUnitUninitialize(unit), "AudioUnitUninitialize");
    writeProperty(check, unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, doubled);
    check.require(AudioUnitInitialize(unit), "AudioUnitInitialize");
    // One call of the full new size: with a maximum of 512 raised to 1024, all 1024 frames come at
    // once.
    rig.renderAndCompare(check, doubled, true, "the raised maximum slice");
    check.require(AudioUnitUninitialize(unit), "AudioUnitUninitialize");
    // Put back while the unit is uninitialized, since later checks size their slices by what they
    // read here.
    writeProperty(check, unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                  maxFrames);
    check.setNote("maximum slice " + std::to_string(maxFrames) + " frames, raised to " +
                  std::to_string(doubled));
}

// Since the unit passes its input through anyway, the output must equal the input with the bypass
// on and off alike; what can go wrong is the switching.
void checkBypass(Check& check, AudioUnit unit) {
    const AudioStreamBasicDescription format = standardFormat();
    RenderRig rig(unit, format, 512);
    // Read anew at each use, so the comparisons see the unit's own answer and not the value just
    // written.
    auto bypass = [&] {
        return readProperty<UInt32>(check, unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global);
    };
    for (bool inPlace : {false, true}) {
        const std::string placement = inPlace ? "in place" : "out of place";
        prepareToRender(check, unit, rig, format, inPlace);
        // On the second pass this also relies on the inner loop ending with the bypass off.
        check.expect(bypass() == 0, "the unit starts bypassed");
        // On comes first, so the second step tests leaving a bypass that was really in use.
        for (UInt32 on : {1u, 0u}) {
            writeProperty(check, unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, on);
            check.expect(bypass() == on,
                         "bypass set to " + std::to_string(on) + " reads " + std::to_string(bypass()));
            const std::string what = std::string(on ? "bypassed, " : "after the bypass, ") + placement;
            for (Signal signal : {Signal::Sine, Signal::Silence, Signal::Noise}) {
                rig.setSignal(signal);
                // Four calls for each signal, so more than the first call after a switch or a
                // change of signal is compared.
                renderFor(check, rig, 512, 4 * 512, true, what + ", " + signalName(signal));
            }
        }
    }
    check.require(AudioUnitUninitialize(unit), "AudioUnitUninitialize");
}

void checkReset(Check& check, AudioUnit unit) {
    const AudioStreamBasicDescription format = standardFormat();
    RenderRig rig(unit, format, 1000);
    rig.setSignal(Signal::Sine);
    prepareToRender(check, unit, rig, format, false);
    // Resets in the middle of a stream, in each scope, leave the pass-through as it was.
    for (AudioUnitScope scope : {kAudioUnitScope_Global, kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        // Renders before each reset, so that the reset falls into a running stream and not onto a
        // unit just prepared.
        rig.renderAndCompare(check, 1000, true, "before a reset");
        check.expectNoErr(AudioUnitReset(unit, scope, 0), "AudioUnitReset(" + AUNames::scope(scope) + ", 0)");
        // Three calls of 1000 frames: a fault that shows only some way after the reset is caught
        // too.
        renderFor(check, rig, 1000, 3000, true, "after AudioUnitReset(" + AUNames::scope(scope) + ", 0)");
    }
    check.require(AudioUnitUninitialize(unit), "AudioUnitUninitialize");
    // A reset has to be accepted without an initialized unit as well, hence the repeat after
    // uninitializing.
    check.expectNoErr(AudioUnitReset(unit, kAudioUnitScope_Global, 0),
                      "AudioUnitReset of an uninitialized unit");
}

void checkTailAndLatency(Check& check, AudioUnit unit) {
    std::string note;
    // The uninitialized state is read first and nothing here brings it about, so the unit has to
    // arrive uninitialized.
    for (bool initialized : {false, true}) {
        const std::string state = initialized ? "initialized" : "uninitialized";
        if (initialized) check.require(AudioUnitInitialize(unit), "AudioUnitInitialize");
        const auto latency =
            readProperty<Float64>(check, unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global);
        // The pass-through checks find the output to be the input undelayed: a latency would make hosts
        // shift it out of step.
        check.expect(latency == 0.0, state + ": the latency is " + number(latency) +
                                         " s, but the output is the input undelayed");
        UInt32 size = 0;
        std::string tailText = "no tail";
        // The tail time is optional: a unit without the property passes, and only a value that is
        // given has to be finite and not negative.
        if (AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0, &size,
                                     nullptr) == noErr) {
            const auto tail =
                readProperty<Float64>(check, unit, kAudioUnitProperty_TailTime, kAudioUnitScope_Global);
            check.expect(std::isfinite(tail) && tail >= 0.0,
                         state + ": the tail time is " + number(tail) + " s");
            tailText = "tail " + number(tail) + " s";
        }
        // Overwritten in the second round, so the note reports the initialized unit.
        note = "latency " + number(latency) + " s, " + tailText;
    }
    check.require(AudioUnitUninitialize(unit), "AudioUnitUninitialize");
    check.setNote(note);
}

void checkScheduledParameters(Check& check, AudioUnit unit) {
    const auto parameter = firstWritableParameter(check, unit);
    if (!parameter) {
        check.setNote("no writable parameter to schedule");
        return;
    }
    const auto [id, info] = *parameter;
    const AudioStreamBasicDescription format = standardFormat();
    RenderRig rig(unit, format, 512);
    rig.setSignal(Signal::Noise);
    prepareToRender(check, unit, rig, format, false);
    // Kept to choose a target that differs and to restore the parameter at the end.
    const Float32 before = parameterNow(check, unit, id);
    // Picks an end of the range the parameter is not at, so that the change can be seen: in a
    // range of 0 to 1, a value of 1 goes to 0 and any other goes to 1.
    const Float32 target = before == info.maxValue ? info.minValue : info.maxValue;
    // An immediate change in the middle of the call: the unit processes the call in two slices.
    AudioUnitParameterEvent event{};
    event.scope = kAudioUnitScope_Global;
    event.element = 0;
    event.parameter = id;
    event.eventType = kParameterEvent_Immediate;
    // Splits the 512 frames into 100 with the old value and 412 with the new one.
    event.eventValues.immediate.bufferOffset = 100;
    event.eventValues.immediate.value = target;
    // Scheduled right before the render call it is meant for, as the offset counts from the start
    // of that call.
    check.require(AudioUnitScheduleParameters(unit, &event, 1), "AudioUnitScheduleParameters");
    rig.renderAndCompare(check, 512, true, "a call with a parameter change at frame 100");
    const Float32 after = parameterNow(check, unit, id);
    // Compared exactly, because the target is an end of the range taken over unchanged from the
    // parameter's info.
    check.expect(after == target, "parameter " + std::to_string(id) + " scheduled to " + number(target) +
                                      " reads " + number(after) + " after the call");
    renderFor(check, rig, 512, 2048, true, "the calls after the change");
    // Later checks get the parameter as this one found it.
    setParameterTo(check, unit, id, before);
    check.require(AudioUnitUninitialize(unit), "AudioUnitUninitialize");
    check.setNote("parameter " + std::to_string(id) + " changed at frame 100 of a 512-frame call");
}

namespace {

// Counts what the callback sees. The unit holds a bare pointer to it, so it must live until the
// notification is removed.
struct Notified {
    int pre = 0, post = 0, failed = 0;
    UInt32 frames = 0;
};

// Runs before and after each render call; the action flags tell which, and the buffers are left
// alone.
OSStatus notified(void* refCon, AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp*, UInt32,
                  UInt32 frames, AudioBufferList*) {
    auto& n = *static_cast<Notified*>(refCon);
    // The flags are bits that may be set together, such as a failure beside post-render, so each
    // is tested on its own.
    if (*ioActionFlags & kAudioUnitRenderAction_PreRender) ++n.pre;
    if (*ioActionFlags & kAudioUnitRenderAction_PostRender) ++n.post;
    if (*ioActionFlags & kAudioUnitRenderAction_PostRenderError) ++n.failed;
    // Holds the frame count of the latest notification only.
    n.frames = frames;
    return noErr;
}

} // namespace

void checkRenderNotifications(Check& check, AudioUnit unit) {
    const AudioStreamBasicDescription format = standardFormat();
    RenderRig rig(unit, format, 512);
    rig.setSignal(Signal::Sine);
    prepareToRender(check, unit, rig, format, false);
    Notified n;
    // Added once the unit is prepared, so that the counts cover the three calls below and nothing
    // earlier.
    check.require(AudioUnitAddRenderNotify(unit, notified, &n), "AudioUnitAddRenderNotify");
    for (int call = 0; call < 3; ++call)
        rig.renderAndCompare(check, 512, true, "with a render notification");
    // One pair for each call: three calls of 512 frames give 3 before and 3 after, with no
    // failures.
    check.expect(n.pre == 3 && n.post == 3 && n.failed == 0 && n.frames == 512,
                 "three calls gave " + std::to_string(n.pre) + " pre-render and " + std::to_string(n.post) +
                     " post-render notifications (" + std::to_string(n.failed) + " for failures)");
    // Function and pointer must both be the ones registered, since together they identify the
    // notification.
    check.require(AudioUnitRemoveRenderNotify(unit, notified, &n), "AudioUnitRemoveRenderNotify");
    // A copy, as the callback would go on counting in n itself if it were still called.
    const Notified before = n;
    rig.renderAndCompare(check, 512, true, "after the notification was removed");
    check.expect(n.pre == before.pre && n.post == before.post,
                 "a removed render notification was still called");
    check.require(AudioUnitUninitialize(unit), "AudioUnitUninitialize");
}

// Opens the instances first, then prepares and renders them in turns, so that state shared between
// them by mistake would show in the audio or in the parameters. At least one instance is needed,
// because the first is asked for its parameters.
void checkManyInstances(Check& check, const UnitUnderTest& subject, UInt32 count) {
    const AudioStreamBasicDescription format = standardFormat();
    std::vector<Instance> units;
    std::vector<std::unique_ptr<RenderRig>> rigs;
    // Reserved up front, so the open instances are not moved as the list grows.
    units.reserve(count);
    for (UInt32 i = 0; i < count; ++i) {
        if (!attempt([&] { units.emplace_back(check, subject.component); }))
            check.abort(std::to_string(i) + " instances open, the next refused");
    }
    // Each instance gets a value of its own and noise of its own, rendered in turns.
    std::optional<std::pair<AudioUnitParameterID, AudioUnitParameterInfo>> parameter =
        firstWritableParameter(check, units.front().get());
    // Spreads the values evenly from the minimum: 4 instances over 0 to 1 get 0, 0.25, 0.5 and
    // 0.75. It reads the optional without a check, so it may be called only when there is a
    // parameter.
    auto valueFor = [&](UInt32 i) {
        const AudioUnitParameterInfo& info = parameter->second;
        return info.minValue + (info.maxValue - info.minValue) * Float32(i) / Float32(count);
    };
    for (UInt32 i = 0; i < count; ++i) {
        // Held by pointer, so each rig keeps its address while the list grows.
        rigs.push_back(std::make_unique<RenderRig>(units[i].get(), format, 512, i + 2));
        rigs[i]->setSignal(Signal::Noise);
        // Instances with an even number render in place and the others do not, so both ways are at
        // work side by side.
        prepareToRender(check, units[i].get(), *rigs[i], format, i % 2 == 0);
        if (parameter) setParameterTo(check, units[i].get(), parameter->first, valueFor(i));
    }
    // Each round visits every instance once, so between two calls of one instance all the others
    // have rendered.
    for (int round = 0; round < 4; ++round)
        for (UInt32 i = 0; i < count; ++i)
            rigs[i]->renderAndCompare(check, 512, true, "instance " + std::to_string(i));
    if (parameter)
        for (UInt32 i = 0; i < count; ++i) {
            // Read only after all were set and rendered: a value shared by the instances would now
            // read as the last one set. The same computation gives the same Float32, so the
            // comparison can be exact.
            const Float32 value = parameterNow(check, units[i].get(), parameter->first);
            check.expect(value == valueFor(i), "instance " + std::to_string(i) + " holds " + number(value) +
                                                   " where " + number(valueFor(i)) + " was set");
        }
    rigs.clear(); // each leaves its unit first
    for (UInt32 i = 0; i < count; ++i)
        check.expectNoErr(units[i].close(), "closing instance " + std::to_string(i));
    check.setNote(std::to_string(count) +
                  " open at once, each rendered and holding its own parameter value; all closed");
}
