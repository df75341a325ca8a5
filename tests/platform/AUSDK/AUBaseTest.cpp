// SPDX-License-Identifier: MIT
// Tests of the Audio Unit base classes through a small recording effect: property dispatch and its size
// rules, listeners, formats, the life cycle, rendering (layouts, silence, bypass, in place, slices at
// scheduled parameters, notifications), class info, failure conversion and both dispatchers.
#include "AUSDK/AUEffectBase.h"
#include "AUSDK/AUPlugInDispatch.h"
#include "AUSDK/CAXException.h"
#include "AUSDK/ComponentEntryPoint.h"
#include "platform/AUSDK/AUTestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using namespace quillane::test;

// The ids leave a gap, so id 1 can stand for a parameter that does not exist between two that do,
// and the parameter list has an order to check.
constexpr AudioUnitParameterID kGain = 0, kOther = 5;

class RecordingEffect;

// What one kernel call was given.
struct KernelCall {
    // The kernel's own number, not a position in the log; tests compare the two to prove that
    // channels are processed in order.
    UInt32 channel;
    // Only addresses are kept, never samples. Tests compare them with each other to tell in-place
    // work from out-of-place work, and with the output buffers to see where a kernel wrote.
    const Float32* source;
    Float32* destination;
    // The stride is the distance in samples from one frame to the next in the same channel: 1 for
    // separate buffers, the channel count for interleaved ones.
    UInt32 frames, stride;
    // The flag's value on entry, that is, what the unit told the kernel about its input.
    bool silence;
    Float32 gain;
};

// Multiplies its channel by parameter kGain and records every call.
class RecordingKernel : public AUKernelBase {
  public:
    // Both vectors belong to the effect and are held by reference. They are destroyed before the
    // effect's base class part, so a kernel that outlives them must not touch them; for this
    // reason a destructor added here could not log anything.
    RecordingKernel(AUEffectBase* unit, std::vector<KernelCall>& calls, std::vector<UInt32>& resets)
        : AUKernelBase(unit), calls_(calls), resets_(resets) {}
    // Source and destination may be the same address: each sample is read before the same position
    // is written, and no other position is touched. The silence flag is recorded but left as it
    // came.
    void Process(const Float32* src, Float32* dst, UInt32 frames, UInt32 stride, bool& ioSilence) override {
        // Read once per call, so the whole call uses one gain. A change in the middle of a cycle
        // can therefore show only as a further call with another gain.
        const Float32 gain = GetParameter(kGain);
        calls_.push_back(KernelCall{GetChannelNum(), src, dst, frames, stride, ioSilence, gain});
        // With 3 interleaved channels, channel 1 gets a pointer to sample 1 and visits samples 1,
        // 4, 7 and so on, leaving its neighbours alone.
        for (UInt32 i = 0; i < frames; ++i)
            dst[i * stride] = src[i * stride] * gain;
    }
    // Nothing is cleared because the kernel keeps no signal state; the log shows which channels
    // were reset and in what order.
    void Reset() override { resets_.push_back(GetChannelNum()); }

  private:
    std::vector<KernelCall>& calls_;
    std::vector<UInt32>& resets_;
};

// Owns the logs that all its kernels append to, so one list shows the order of calls across
// channels and slices. The two parameters exist from construction on, before any format is set or
// the unit is initialized.
class RecordingEffect : public AUEffectBase {
  public:
    explicit RecordingEffect(AudioComponentInstance ci = nullptr) : AUEffectBase(ci) {
        // Has to come first: the global element used on the next lines is made here.
        CreateElements();
        // Setting an unknown id directly on an element also creates the parameter. This works only
        // while the unit is uninitialized, so the constructor is the place for it.
        Globals()->SetParameter(kGain, 1.0f);
        Globals()->SetParameter(kOther, 0.25f);
        // The first 1024 records fit without the vector growing in the middle of a render.
        calls.reserve(1024);
    }
    // Hands a new kernel to the base class, which asks for one per channel when it initializes; no
    // test here deletes one.
    AUKernelBase* NewKernel() override { return new RecordingKernel(this, calls, resets); }

    // Grows over all renders of the unit. A test that counts the calls of one render clears it
    // first or notes the size before.
    std::vector<KernelCall> calls;
    std::vector<UInt32> resets;
};

// A unit set up for rendering: formats, input, initialized.
struct RenderFixture {
    // Formats come before initialization because an initialized unit refuses to change them.
    // EXPECT is used throughout since the ASSERT macros return from the enclosing function, which
    // a constructor does not allow.
    explicit RenderFixture(UInt32 channels = 2, bool interleaved = false, UInt32 frames = 512)
        : out(channels, frames, interleaved) {
        EXPECT_EQ(setStreamFormats(unit, 44100, channels, interleaved), noErr);
        for (UInt32 c = 0; c < channels; ++c) {
            // Longer than the 512 frames of one default render, so a second render reads on into
            // samples that the first did not deliver.
            std::vector<Float32> s(997);
            // Each channel has its own slope, so swapped channels are noticed. At i = 10, channel
            // 0 holds 0.010 - 0.05 = -0.04 and channel 1 holds 0.020 - 0.05 = -0.03; they agree
            // only where i % 101 is 0.
            for (std::size_t i = 0; i < s.size(); ++i)
                s[i] = Float32(c + 1) * 0.001f * Float32(i % 101) - 0.05f;
            input.channels.push_back(std::move(s));
        }
        EXPECT_EQ(input.attach(unit), noErr);
        EXPECT_EQ(unit.DoInitialize(), noErr);
    }
    RecordingEffect unit;
    InputSource input;
    // Holds exactly the number of frames given, 512 by default, so asking for 513 is already too
    // many for these buffers.
    BufferList out;
};

// ---- Property information and its errors -----------------------------------------------------------------

struct InfoCase {
    // The test body does not read it; it is there for the test's name, which GoogleTest wants
    // unique and made of letters, digits and underscores.
    const char* label;
    AudioUnitPropertyID id;
    AudioUnitScope scope;
    // Normally the index of an input or output, but for the parameter information property it
    // carries the parameter id.
    AudioUnitElement element;
    OSStatus status;
    // Must be 0 when an error is expected: a failing query clears the size instead of leaving the
    // caller's value.
    UInt32 size;
    bool writable;
};

class PropertyInfo : public testing::TestWithParam<InfoCase> {};

// Checks both outputs on success and on failure, because callers may read them without looking at
// the status.
TEST_P(PropertyInfo, AnswersSizeWritabilityOrError) {
    const InfoCase& c = GetParam();
    RecordingEffect unit;
    // No case expects 99, so a query that leaves the size alone fails everywhere. The nonzero
    // start of the writable flag does the same for the cases that expect false.
    UInt32 size = 99;
    Boolean writable = 99;
    EXPECT_EQ(AUMethods::GetPropertyInfo(unit, c.id, c.scope, c.element, &size, &writable), c.status);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(writable != 0, c.writable);
}

// The sizes are those of a 64-bit platform: 8 for one reference or a Float64, 16 for two pointers
// or for a number padded before a pointer, and 8 for the parameter list because it holds two
// 4-byte ids. Errors differ by cause: a known property in a wrong scope, an element that does not
// exist, or a property the unit does not offer. Bypass outside the global scope counts as the last
// kind, and a parameter list in a scope without parameters is no error but has size 0.
INSTANTIATE_TEST_SUITE_P(
    AUBase, PropertyInfo,
    testing::Values(
        InfoCase{"StreamFormatOutput", kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, noErr, 40,
                 true},
        InfoCase{"StreamFormatGlobal", kAudioUnitProperty_StreamFormat, kAudioUnitScope_Global, 0,
                 kAudioUnitErr_InvalidScope, 0, false},
        InfoCase{"StreamFormatInput1", kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 1,
                 kAudioUnitErr_InvalidElement, 0, false},
        InfoCase{"SampleRateInput", kAudioUnitProperty_SampleRate, kAudioUnitScope_Input, 0, noErr, 8, true},
        InfoCase{"ClassInfo", kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, noErr, 8, true},
        InfoCase{"ClassInfoOutput", kAudioUnitProperty_ClassInfo, kAudioUnitScope_Output, 0,
                 kAudioUnitErr_InvalidScope, 0, false},
        InfoCase{"ClassInfoElement1", kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 1,
                 kAudioUnitErr_InvalidElement, 0, false},
        InfoCase{"ParameterList", kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, noErr, 8,
                 false},
        InfoCase{"ParameterListInput", kAudioUnitProperty_ParameterList, kAudioUnitScope_Input, 0, noErr, 0,
                 false},
        InfoCase{"ParameterInfoElementIsId", kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 5,
                 noErr, 104, false},
        InfoCase{"ParameterValueStrings", kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, 0,
                 kAudioUnitErr_InvalidProperty, 0, false},
        InfoCase{"ElementCountInput", kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, noErr, 4,
                 false},
        InfoCase{"ElementCountBadScope", kAudioUnitProperty_ElementCount, 9, 0, kAudioUnitErr_InvalidScope, 0,
                 false},
        InfoCase{"Latency", kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, noErr, 8, false},
        InfoCase{"TailWithoutSupport", kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0,
                 kAudioUnitErr_InvalidProperty, 0, false},
        InfoCase{"MaximumFrames", kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, noErr,
                 4, true},
        InfoCase{"MaximumFramesInput", kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Input, 0,
                 kAudioUnitErr_InvalidScope, 0, false},
        InfoCase{"SupportedNumChannelsNone", kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global,
                 0, kAudioUnitErr_InvalidProperty, 0, false},
        InfoCase{"IconNone", kAudioUnitProperty_IconLocation, kAudioUnitScope_Global, 0,
                 kAudioUnitErr_InvalidProperty, 0, false},
        InfoCase{"Bypass", kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, noErr, 4, true},
        InfoCase{"BypassOutput", kAudioUnitProperty_BypassEffect, kAudioUnitScope_Output, 0,
                 kAudioUnitErr_InvalidProperty, 0, false},
        InfoCase{"InPlace", kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global, 0, noErr, 4, true},
        InfoCase{"RenderCallback", kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, noErr, 16,
                 true},
        InfoCase{"RenderCallbackGlobal", kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Global, 0,
                 kAudioUnitErr_InvalidScope, 0, false},
        InfoCase{"LastRenderError", kAudioUnitProperty_LastRenderError, kAudioUnitScope_Global, 0, noErr, 4,
                 false},
        InfoCase{"ShouldAllocateOutput", kAudioUnitProperty_ShouldAllocateBuffer, kAudioUnitScope_Output, 0,
                 noErr, 4, true},
        InfoCase{"ShouldAllocateGlobal", kAudioUnitProperty_ShouldAllocateBuffer, kAudioUnitScope_Global, 0,
                 kAudioUnitErr_InvalidScope, 0, false},
        InfoCase{"ShouldAllocateInput1", kAudioUnitProperty_ShouldAllocateBuffer, kAudioUnitScope_Input, 1,
                 kAudioUnitErr_InvalidElement, 0, false},
        InfoCase{"PresentPreset", kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, noErr, 16,
                 true},
        InfoCase{"UnknownId", 12345, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidProperty, 0, false}),
    quillane::test::ByLabel());

// ---- Get-property size rules -----------------------------------------------------------------------------

TEST(AUBaseGetProperty, SizeRules) {
    // The size argument is both input and output: the room offered going in, the bytes delivered
    // coming out. Each block sets it anew because the call before may have changed it.
    RecordingEffect unit;
    AudioStreamBasicDescription f{};
    UInt32 size = sizeof f;
    // The size pointer is required even when there is a data buffer; without it the call cannot
    // know how much it may write.
    EXPECT_EQ(
        AUMethods::GetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &f, nullptr),
        kAudio_ParamError);

    // Room for nothing at a real address is an error, whereas the same size with a null address,
    // tried next, asks for the size.
    size = 0;
    EXPECT_EQ(
        AUMethods::GetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &f, &size),
        kAudio_ParamError);

    size = 0;
    // A null data pointer makes this a size query, so the 0 passed in is not taken as a limit.
    EXPECT_EQ(AUMethods::GetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                                     nullptr, &size),
              noErr);
    EXPECT_EQ(size, 40u);

    // A buffer too small for the value gets its first bytes; the size stays as given.
    Float64 rate = 0;
    // The format is 40 bytes and 8 are offered. Its first field is the Float64 sample rate, so the
    // cut copy is a complete number and can be compared with 44100.
    size = sizeof rate;
    EXPECT_EQ(AUMethods::GetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &rate,
                                     &size),
              noErr);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(rate, 44100.0);

    // A value that hands over references is never cut: the part cut off would leak.
    UInt32 half = 0;
    // Four bytes are offered for an 8-byte reference. The call must fail, report size 0 and leave
    // the buffer as it was.
    size = sizeof half;
    EXPECT_EQ(
        AUMethods::GetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &half, &size),
        kAudio_ParamError);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(half, 0u);

    // Ten bytes too many are allowed; the size comes back as the 40 that were written, not the 50
    // offered.
    size = sizeof f + 10;
    EXPECT_EQ(
        AUMethods::GetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &f, &size),
        noErr);
    EXPECT_EQ(size, 40u);
    EXPECT_EQ(f.mChannelsPerFrame, 2u);
    EXPECT_EQ(f.mFormatFlags, kAudioFormatFlagsAudioUnitCanonical);
    // Four bytes for two channels means separate buffers: a frame in one buffer is a single
    // Float32.
    EXPECT_EQ(f.mBytesPerFrame, 4u);

    // A failing call reports 0 bytes even though the room offered was right.
    size = sizeof f;
    EXPECT_EQ(
        AUMethods::GetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Global, 0, &f, &size),
        kAudioUnitErr_InvalidScope);
    EXPECT_EQ(size, 0u);
}

// ---- Set-property errors ---------------------------------------------------------------------------------

struct SetCase {
    // Serves only to name the test, like the label of the other case tables.
    const char* label;
    AudioUnitPropertyID id;
    AudioUnitScope scope;
    std::vector<UInt8> value; // empty with nullData: removal
    // Passes a null address while the size still comes from the value, so null with size 0 and
    // null with a real size can both be expressed.
    bool nullData;
    // The fixture starts initialized; false makes the test clean the unit up before it sets the
    // property.
    bool initialized;
    OSStatus status;
};

// Gives the raw bytes of a value as a host would pass them. A smaller size cuts the value off,
// which is how the too-short cases are made; a larger one is filled up with zeros. The type must
// be trivially copyable, since its memory is copied as it is.
template <class T> std::vector<UInt8> bytes(const T& v, std::size_t size = sizeof(T)) {
    std::vector<UInt8> b(size);
    // The smaller of the two sizes, so that neither the value is read past its end nor the vector
    // written past its own.
    std::memcpy(b.data(), &v, std::min(size, sizeof(T)));
    return b;
}

// Starts from a format the unit accepts and changes it in one place, so a refusal can only come
// from that change. Lambdas without captures convert to the function pointer.
AudioStreamBasicDescription formatWith(void (*change)(AudioStreamBasicDescription&)) {
    AudioStreamBasicDescription f = CanonicalStreamFormat(44100, 2);
    change(f);
    return f;
}

class SetPropertyErrors : public testing::TestWithParam<SetCase> {};

// Sets one property on element 0 and then compares the output format with a copy taken before. The
// few cases that expect success pass the value already in force, so the format must stay the same
// for them too.
TEST_P(SetPropertyErrors, AnswerTheirStatusAndChangeNothing) {
    const SetCase& c = GetParam();
    RenderFixture fx;
    // Has to happen before the format is copied and the property set, because many refusals depend
    // on whether the unit is initialized.
    if (!c.initialized) fx.unit.DoCleanup();
    const AudioStreamBasicDescription before = fx.unit.Output(0).GetStreamFormat();
    // Supplies a real address for the case of data with size 0. An empty vector may return null
    // from data(), which would turn that case into a removal.
    static const UInt8 someByte = 1;
    const UInt8* data = c.nullData ? nullptr : c.value.empty() ? &someByte : c.value.data();
    EXPECT_EQ(fx.unit.clientSetProperty(c.id, c.scope, 0, data, UInt32(c.value.size())), c.status);
    // Compares every byte of the format, so a field changed before the refusal is noticed as well.
    EXPECT_EQ(std::memcmp(&before, &fx.unit.Output(0).GetStreamFormat(), sizeof before), 0);
}

// Setting the value already in force succeeds even while initialized; a different one is refused,
// with one status for formats and rates and another for slice size and buffer allocation. Values
// too short for their type are refused by size alone, such as a 4-byte rate where 8 bytes are
// needed. Null with size 0 is a removal, which the format does not support; null with a size, or
// an address with size 0, contradicts itself and is a parameter error.
INSTANTIATE_TEST_SUITE_P(
    AUBase, SetPropertyErrors,
    testing::Values(
        SetCase{"FormatTooShort", kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                bytes(CanonicalStreamFormat(48000, 2), 20), false, false, kAudioUnitErr_InvalidPropertyValue},
        SetCase{"FormatInteger", kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                bytes(formatWith([](auto& f) {
                    // Replaces all flags rather than adding to them, so the float flag is gone and
                    // the integer flag does not merely stand beside it.
                    f.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
                })),
                false, false, kAudioUnitErr_FormatNotSupported},
        SetCase{"Format16Bit", kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                bytes(formatWith([](auto& f) { f.mBitsPerChannel = 16; })), false, false,
                kAudioUnitErr_FormatNotSupported},
        SetCase{"FormatBigEndian", kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                bytes(formatWith([](auto& f) { f.mFormatFlags |= kAudioFormatFlagIsBigEndian; })), false,
                false, kAudioUnitErr_FormatNotSupported},
        SetCase{"FormatNotPCM", kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                bytes(formatWith([](auto& f) { f.mFormatID = kAudioFormatMPEG4AAC; })), false, false,
                kAudioUnitErr_FormatNotSupported},
        SetCase{"FormatWhileInitialized", kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                bytes(CanonicalStreamFormat(48000, 2)), false, true, kAudioUnitErr_PropertyNotWritable},
        SetCase{"SameFormatWhileInitialized", kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                bytes(CanonicalStreamFormat(44100, 2)), false, true, noErr},
        SetCase{"RateZero", kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, bytes(0.0), false, false,
                kAudioUnitErr_FormatNotSupported},
        SetCase{"RateNaN", kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, bytes(std::nan("")), false,
                false, kAudioUnitErr_FormatNotSupported},
        SetCase{"RateAsFloat32", kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, bytes(48000.0f),
                false, false, kAudioUnitErr_InvalidPropertyValue},
        SetCase{"RateWhileInitialized", kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, bytes(48000.0),
                false, true, kAudioUnitErr_PropertyNotWritable},
        SetCase{"MaxFramesWhileInitialized", kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global,
                bytes(UInt32(512)), false, true, kAudioUnitErr_Initialized},
        SetCase{"MaxFramesZero", kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global,
                bytes(UInt32(0)), false, false, kAudioUnitErr_InvalidPropertyValue},
        SetCase{"ElementCount", kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, bytes(UInt32(2)),
                false, false, kAudioUnitErr_PropertyNotWritable},
        SetCase{"ShouldAllocateWhileInitialized", kAudioUnitProperty_ShouldAllocateBuffer,
                kAudioUnitScope_Output, bytes(UInt32(0)), false, true, kAudioUnitErr_Initialized},
        SetCase{"ShouldAllocateSameWhileInitialized", kAudioUnitProperty_ShouldAllocateBuffer,
                kAudioUnitScope_Output, bytes(UInt32(1)), false, true, noErr},
        SetCase{"ShouldAllocateTooShort", kAudioUnitProperty_ShouldAllocateBuffer, kAudioUnitScope_Input,
                bytes(UInt16(0)), false, false, kAudioUnitErr_InvalidPropertyValue},
        SetCase{"ShouldAllocateGlobal", kAudioUnitProperty_ShouldAllocateBuffer, kAudioUnitScope_Global,
                bytes(UInt32(0)), false, false, kAudioUnitErr_InvalidScope},
        SetCase{"ReadOnlyLatency", kAudioUnitProperty_Latency, kAudioUnitScope_Global, bytes(1.0), false,
                false, kAudioUnitErr_PropertyNotWritable},
        SetCase{"BypassTooShort", kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, bytes(UInt16(1)),
                false, false, kAudioUnitErr_InvalidPropertyValue},
        SetCase{"ClassInfoTooShort", kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, bytes(UInt32(0)),
                false, false, kAudioUnitErr_InvalidPropertyValue},
        SetCase{"PresentPresetFactoryNumber", kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global,
                bytes(AUPreset{0, nullptr}), false, false, kAudioUnitErr_InvalidPropertyValue},
        SetCase{"UnknownId", 12345, kAudioUnitScope_Global, bytes(UInt32(1)), false, false,
                kAudioUnitErr_InvalidProperty},
        SetCase{"Removal",
                kAudioUnitProperty_StreamFormat,
                kAudioUnitScope_Output,
                {},
                true,
                false,
                kAudioUnitErr_InvalidPropertyValue},
        SetCase{"NullDataWithSize", kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                bytes(CanonicalStreamFormat(48000, 2)), true, false, kAudio_ParamError},
        SetCase{"DataWithSizeZero",
                kAudioUnitProperty_BypassEffect,
                kAudioUnitScope_Global,
                {},
                false,
                false,
                kAudio_ParamError}),
    quillane::test::ByLabel());

// Input and output keep separate formats, and the unit's own sample rate follows the output: after
// the first set it is 96000 while the input still has 44100.
TEST(AUBaseStreamFormat, SampleRateAndFormatsAreSetPerElement) {
    RecordingEffect unit;
    EXPECT_EQ(setValue(unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, 96000.0), noErr);
    EXPECT_EQ(unit.Output(0).GetStreamFormat().mSampleRate, 96000.0);
    EXPECT_EQ(unit.Input(0).GetStreamFormat().mSampleRate, 44100.0);
    EXPECT_EQ(unit.GetSampleRate(), 96000.0);
    // mReserved may be left out.
    const AudioStreamBasicDescription mono = CanonicalStreamFormat(22050, 1);
    // The structure has 40 bytes and its last field, mReserved, takes 4, so 36 is the shortest
    // size accepted.
    EXPECT_EQ(unit.clientSetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &mono, 36),
              noErr);
    EXPECT_EQ(unit.Input(0).numberOfChannels(), 1u);
    EXPECT_EQ(unit.Input(0).sampleRate(), 22050.0);
}

// ---- Listeners -------------------------------------------------------------------------------------------

struct Heard {
    // One entry per call in the form id/scope/element, so a single comparison checks the
    // arguments, the number of calls and their order.
    std::vector<std::string> events;
    // Static because the unit takes a plain function pointer; the object to record into comes back
    // through refCon.
    static void proc(void* refCon, AudioUnit, AudioUnitPropertyID id, AudioUnitScope scope,
                     AudioUnitElement el) {
        static_cast<Heard*>(refCon)->events.push_back(std::to_string(id) + "/" + std::to_string(scope) + "/" +
                                                      std::to_string(el));
    }
    // Adds 1000 to the id so that its entries can be told apart from those of proc when both are
    // registered with the same object.
    static void proc2(void* refCon, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                      AudioUnitElement el) {
        proc(refCon, unit, id + 1000, scope, el);
    }
};

// Events are compared right after each set returns, so listeners must be called within the set
// itself, not later or from another thread.
TEST(AUBasePropertyListeners, ToldAfterSuccessfulSetsOnlyInRegistrationOrder) {
    RecordingEffect unit;
    Heard heard, other;
    ASSERT_EQ(AUMethods::AddPropertyListener(unit, kAudioUnitProperty_BypassEffect, &Heard::proc, &heard),
              noErr);
    ASSERT_EQ(AUMethods::AddPropertyListener(unit, kAudioUnitProperty_BypassEffect, &Heard::proc2, &heard),
              noErr);
    ASSERT_EQ(AUMethods::AddPropertyListener(unit, kAudioUnitProperty_SampleRate, &Heard::proc, &other),
              noErr);
    // A listener without a function is refused at registration, so there is nothing to call when
    // the property changes.
    EXPECT_EQ(AUMethods::AddPropertyListener(unit, kAudioUnitProperty_SampleRate, nullptr, &other),
              kAudio_ParamError);

    // Property 21 in scope 0, element 0, gives 21/0/0 from the first listener and 1021/0/0 from
    // the second. The sample rate listener must hear nothing.
    EXPECT_EQ(setValue(unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32(1)), noErr);
    EXPECT_EQ(heard.events, (std::vector<std::string>{"21/0/0", "1021/0/0"}));
    EXPECT_TRUE(other.events.empty());

    // Cleared so that silence after the failing set can be seen. Two bytes are too short for the
    // 4-byte bypass value.
    heard.events.clear();
    EXPECT_EQ(setValue(unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt16(1)),
              kAudioUnitErr_InvalidPropertyValue);
    EXPECT_TRUE(heard.events.empty());

    EXPECT_EQ(setValue(unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Input, 0, 48000.0), noErr);
    // The scope in the notice is the one that was set: 1 is the input scope, so the entry reads
    // 2/1/0.
    EXPECT_EQ(other.events, (std::vector<std::string>{"2/1/0"}));

    // A registration is found by function and user data together. Here the function matches and
    // the object does not, which removes nothing and is still no error.
    EXPECT_EQ(AUMethods::RemovePropertyListenerWithUserData(unit, kAudioUnitProperty_BypassEffect,
                                                            &Heard::proc, &other),
              noErr); // no such registration: nothing removed
    EXPECT_EQ(AUMethods::RemovePropertyListenerWithUserData(unit, kAudioUnitProperty_BypassEffect,
                                                            &Heard::proc, &heard),
              noErr);
    // Only the second listener is left, though it shares its object with the one removed.
    EXPECT_EQ(setValue(unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32(0)), noErr);
    EXPECT_EQ(heard.events, (std::vector<std::string>{"1021/0/0"}));
}

// ---- Parameters ------------------------------------------------------------------------------------------

TEST(AUBaseParameters, ListAscendingValuesUnchangedAndErrors) {
    RecordingEffect unit;
    AudioUnitParameterID ids[2] = {};
    UInt32 size = sizeof ids;
    // Two 4-byte ids fill the 8 bytes offered.
    EXPECT_EQ(unit.clientGetProperty(kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids, &size),
              noErr);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(ids[0], kGain);
    EXPECT_EQ(ids[1], kOther);

    Float32 value = 0;
    // The value is far outside any usual range and must come back exactly, so the base class
    // neither clamps nor rounds.
    EXPECT_EQ(AUMethods::SetParameter(unit, kOther, kAudioUnitScope_Global, 0, -1234.5f, 0), noErr);
    EXPECT_EQ(AUMethods::GetParameter(unit, kOther, kAudioUnitScope_Global, 0, &value), noErr);
    EXPECT_EQ(value, -1234.5f);

    struct ErrorCase {
        AudioUnitParameterID id;
        AudioUnitScope scope;
        AudioUnitElement element;
        OSStatus status;
    };
    // The scope is judged before the element and the element before the id: input element 0 exists
    // and only lacks the parameter, while global element 1 does not exist at all.
    for (const ErrorCase& c : {ErrorCase{1, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidParameter},
                               ErrorCase{kGain, kAudioUnitScope_Global, 1, kAudioUnitErr_InvalidElement},
                               ErrorCase{kGain, kAudioUnitScope_Input, 0, kAudioUnitErr_InvalidParameter},
                               ErrorCase{kGain, 9, 0, kAudioUnitErr_InvalidScope}}) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " scope " << c.scope << " element " << c.element);
        EXPECT_EQ(AUMethods::GetParameter(unit, c.id, c.scope, c.element, &value), c.status);
        // A host cannot create a parameter by setting it: an unknown id gives the same error as
        // reading it does.
        EXPECT_EQ(AUMethods::SetParameter(unit, c.id, c.scope, c.element, 1.0f, 0), c.status);
    }
    EXPECT_EQ(AUMethods::GetParameter(unit, kGain, kAudioUnitScope_Global, 0, nullptr), kAudio_ParamError);

    // The unit itself may add parameters only while uninitialized.
    unit.Globals()->SetParameter(9, 1.0f);
    // The same kind of call on the element itself does create the parameter, as the effect's
    // constructor relies on.
    EXPECT_TRUE(unit.Globals()->hasParameter(9));
    ASSERT_EQ(unit.DoInitialize(), noErr);
    // A direct C++ call reports failure by throwing; it becomes a status only where an interface
    // function converts it.
    EXPECT_THROW(unit.Globals()->SetParameter(10, 1.0f), CAXException);
}

// ---- Life cycle ------------------------------------------------------------------------------------------

TEST(AUBaseInitialize, ChannelCountsMustMatchAndBeNonZero) {
    struct Case {
        UInt32 inChannels, outChannels;
        bool inInterleaved, outInterleaved;
        OSStatus status;
    };
    // Equal counts are not enough: 0 to 0 is refused, and so is 2 to 2 when one side is
    // interleaved and the other is not. When both sides are interleaved, 3 to 3 works.
    for (const Case& c : {Case{2, 1, false, false, kAudioUnitErr_FormatNotSupported},
                          Case{0, 0, false, false, kAudioUnitErr_FormatNotSupported},
                          Case{2, 2, true, false, kAudioUnitErr_FormatNotSupported},
                          Case{3, 3, true, true, noErr}, Case{1, 1, false, false, noErr}}) {
        SCOPED_TRACE(testing::Message() << c.inChannels << " -> " << c.outChannels);
        RecordingEffect unit;
        const auto in = CanonicalStreamFormat(44100, c.inChannels, c.inInterleaved);
        const auto out = CanonicalStreamFormat(44100, c.outChannels, c.outInterleaved);
        ASSERT_EQ(setValue(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, in), noErr);
        ASSERT_EQ(setValue(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, out), noErr);
        EXPECT_EQ(AUMethods::Initialize(unit), c.status);
        EXPECT_EQ(unit.IsInitialized(), c.status == noErr);
        // One kernel per channel, also for interleaved audio that travels in a single buffer. A
        // failed initialization leaves no kernels behind.
        EXPECT_EQ(unit.numberOfKernels(), c.status == noErr ? c.outChannels : 0u);
    }
}

// Follows the kernels through a whole life: made by initialization, reset on request, dropped by
// uninitialization and made again for another channel count.
TEST(AUBaseInitialize, KernelsNumberedByChannelNotResetAndRebuiltForNewCounts) {
    RecordingEffect unit;
    ASSERT_EQ(setStreamFormats(unit, 44100, 3), noErr);
    ASSERT_EQ(unit.DoInitialize(), noErr);
    ASSERT_EQ(unit.numberOfKernels(), 3u);
    for (UInt32 i = 0; i < 3; ++i)
        EXPECT_EQ(unit.kernel(i)->GetChannelNum(), i);
    EXPECT_TRUE(unit.resets.empty()) << "initialization does not reset";
    EXPECT_EQ(unit.DoInitialize(), noErr) << "initializing twice is harmless";

    // One reset reaches each kernel once, in channel order. The log was empty until here, so the
    // list shows this call alone.
    EXPECT_EQ(AUMethods::Reset(unit, kAudioUnitScope_Global, 0), noErr);
    EXPECT_EQ(unit.resets, (std::vector<UInt32>{0, 1, 2}));

    // Needed before the next formats are set, since they cannot change while the unit is
    // initialized. Dropping the kernels here is what lets 3 become 1.
    EXPECT_EQ(AUMethods::Uninitialize(unit), noErr);
    EXPECT_EQ(unit.numberOfKernels(), 0u);
    ASSERT_EQ(setStreamFormats(unit, 44100, 1), noErr);
    ASSERT_EQ(unit.DoInitialize(), noErr);
    EXPECT_EQ(unit.numberOfKernels(), 1u);
}

// ---- Rendering -------------------------------------------------------------------------------------------

TEST(AUBaseRender, ArgumentAndStateErrors) {
    RenderFixture fx;
    AudioTimeStamp ts{};
    AudioUnitRenderActionFlags flags = 0;
    EXPECT_EQ(fx.unit.DoRender(&flags, nullptr, 0, 512, &fx.out.list()), kAudio_ParamError);
    EXPECT_EQ(fx.unit.DoRender(&flags, &ts, 0, 512, nullptr), kAudio_ParamError);
    // The effect has a single output, numbered 0.
    EXPECT_EQ(fx.unit.DoRender(&flags, &ts, 1, 512, &fx.out.list()), kAudioUnitErr_InvalidElement);
    // These frames are also too many for the 512-frame buffers, yet the answer names the slice
    // limit, so that limit is checked first.
    EXPECT_EQ(fx.unit.DoRender(&flags, &ts, 0, AUBase::kDefaultMaxFramesPerSlice + 1, &fx.out.list()),
              kAudioUnitErr_TooManyFramesToProcess);
    // Within the slice limit this time, so the buffer sizes decide.
    EXPECT_EQ(render(fx.unit, fx.out, 513), kAudio_ParamError) << "buffers hold 512 frames";
    // Changes only the list's header; the reset below puts the list back before it is used again.
    fx.out.list().mNumberBuffers = 1;
    EXPECT_EQ(render(fx.unit, fx.out, 512), kAudio_ParamError) << "one buffer for two separate channels";
    fx.out.reset();

    // The input callback now fails with this number, and the render must return it unchanged.
    fx.input.status = -1234;
    EXPECT_EQ(render(fx.unit, fx.out, 512), -1234);
    OSStatus last = 0;
    EXPECT_EQ(getValue(fx.unit, kAudioUnitProperty_LastRenderError, kAudioUnitScope_Global, 0, last), noErr);
    EXPECT_EQ(last, -1234);
    // The second read finds noErr, so a host that asks for the last error gets each one once.
    EXPECT_EQ(getValue(fx.unit, kAudioUnitProperty_LastRenderError, kAudioUnitScope_Global, 0, last), noErr);
    EXPECT_EQ(last, noErr) << "reading the last error clears it";
    fx.input.status = noErr;

    // A callback structure with a null function disconnects the input, and this is allowed while
    // the unit is initialized.
    AURenderCallbackStruct none{nullptr, nullptr};
    ASSERT_EQ(setValue(fx.unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, none), noErr);
    EXPECT_EQ(render(fx.unit, fx.out, 512), kAudioUnitErr_NoConnection);

    fx.unit.DoCleanup();
    EXPECT_EQ(render(fx.unit, fx.out, 512), kAudioUnitErr_Uninitialized);
    EXPECT_TRUE(fx.unit.calls.empty());
}

struct LayoutCase {
    const char* label;
    UInt32 channels;
    // False for hostBuffers means the host passes a list without data, and the unit has to put in
    // addresses of its own.
    bool interleaved, inPlace, hostBuffers;
};

class RenderLayouts : public testing::TestWithParam<LayoutCase> {};

// Starts from the addresses the kernels were given, then checks samples. Addresses show whether
// the work was done in place and without an extra copy, which correct samples alone would not.
TEST_P(RenderLayouts, KernelsSeeTheirChannelAndTheOutputCarriesTheResult) {
    const LayoutCase& c = GetParam();
    RenderFixture fx(c.channels, c.interleaved);
    // Possible after initialization; the choice takes effect with the next render.
    fx.unit.SetProcessesInPlace(c.inPlace);
    ASSERT_EQ(AUMethods::SetParameter(fx.unit, kGain, kAudioUnitScope_Global, 0, 2.0f, 0), noErr);
    // Takes the data addresses out of the list, so the output must be read through the addresses
    // the render puts there.
    if (!c.hostBuffers) fx.out.clearData();
    ASSERT_EQ(render(fx.unit, fx.out, 512), noErr);

    // One call per channel: without scheduled changes the whole cycle is a single slice.
    ASSERT_EQ(fx.unit.calls.size(), c.channels);
    for (UInt32 ch = 0; ch < c.channels; ++ch) {
        const KernelCall& k = fx.unit.calls[ch];
        EXPECT_EQ(k.channel, ch) << "channel order";
        EXPECT_EQ(k.frames, 512u);
        EXPECT_EQ(k.stride, c.interleaved ? c.channels : 1u);
        // In place, the input is pulled straight into the output buffers, so both addresses are
        // equal. Otherwise it arrives in other memory.
        EXPECT_EQ(k.source == k.destination, c.inPlace);
        EXPECT_EQ(k.destination, &fx.out.at(ch, 0)) << "kernels write where the output list points";
        if (c.hostBuffers) {
            // Host buffers must be used as given, not replaced. Interleaved channel 2 starts at
            // sample 2 of buffer 0; separate channel 1 starts at sample 0 of buffer 1.
            EXPECT_EQ(k.destination, fx.out.ownSamples(c.interleaved ? 0 : ch) + (c.interleaved ? ch : 0));
        }
        // Every 37th frame is checked. Exact comparison is right here because doubling a Float32
        // of this size does not round.
        for (UInt32 i = 0; i < 512; i += 37)
            ASSERT_EQ(fx.out.at(ch, i), 2.0f * fx.input.sample(ch, i)) << i;
    }
}

// The unit's own buffers are tried in both layouts, separate in place and interleaved out of
// place.
INSTANTIATE_TEST_SUITE_P(AUBase, RenderLayouts,
                         testing::Values(LayoutCase{"SeparateOutOfPlace", 2, false, false, true},
                                         LayoutCase{"SeparateInPlace", 2, false, true, true},
                                         LayoutCase{"InterleavedOutOfPlace", 3, true, false, true},
                                         LayoutCase{"InterleavedInPlace", 2, true, true, true},
                                         LayoutCase{"UnitBuffersInPlace", 2, false, true, false},
                                         LayoutCase{"UnitBuffersOutOfPlace", 2, true, false, false}),
                         quillane::test::ByLabel());

// A host that gives every call its buffers says so before initialising, and the unit keeps none of its
// own: it renders into the host's buffers as before, and a list without data fails instead of being pointed
// at buffers that are not there.
struct NoBuffersCase {
    const char* label;
    bool inPlace;
    bool inputOff; // the input element too (in place, the input is pulled into the output buffers)
};

class UnitWithoutBuffers : public testing::TestWithParam<NoBuffersCase> {};

// Runs a complete render first, to show that the unit works without buffers, and only then the
// list that it has to refuse.
TEST_P(UnitWithoutBuffers, RendersIntoTheHostsBuffersAndRefusesAListWithout) {
    const NoBuffersCase& c = GetParam();
    RenderFixture fx;
    fx.unit.SetProcessesInPlace(c.inPlace);
    UInt32 allocate = 1;
    ASSERT_EQ(getValue(fx.unit, kAudioUnitProperty_ShouldAllocateBuffer, kAudioUnitScope_Output, 0, allocate),
              noErr);
    EXPECT_EQ(allocate, 1u) << "buffers are the unit's own unless the host says otherwise";
    // The property cannot change while the unit is initialized, so the fixture's initialization is
    // undone here and repeated once the host's wish is set.
    fx.unit.DoCleanup();
    const UInt32 off = 0;
    ASSERT_EQ(setValue(fx.unit, kAudioUnitProperty_ShouldAllocateBuffer, kAudioUnitScope_Output, 0, off),
              noErr);
    // Only the in-place cases switch the input off too. Out of place, the pulled input needs
    // memory other than the host's output buffers.
    if (c.inputOff) {
        ASSERT_EQ(setValue(fx.unit, kAudioUnitProperty_ShouldAllocateBuffer, kAudioUnitScope_Input, 0, off),
                  noErr);
    }
    ASSERT_EQ(getValue(fx.unit, kAudioUnitProperty_ShouldAllocateBuffer, kAudioUnitScope_Output, 0, allocate),
              noErr);
    EXPECT_EQ(allocate, 0u);
    // Initialization takes the new setting into account; the formats set by the fixture are still
    // in force.
    ASSERT_EQ(fx.unit.DoInitialize(), noErr);
    ASSERT_EQ(AUMethods::SetParameter(fx.unit, kGain, kAudioUnitScope_Global, 0, 2.0f, 0), noErr);

    ASSERT_EQ(render(fx.unit, fx.out, 512), noErr);
    for (UInt32 ch = 0; ch < 2; ++ch) {
        for (UInt32 i = 0; i < 512; i += 37) {
            ASSERT_EQ(fx.out.at(ch, i), 2.0f * fx.input.sample(ch, i)) << ch << ", " << i;
        }
    }
    // Noted after the good render, so the comparison below concerns the refused call alone.
    const std::size_t kernelCalls = fx.unit.calls.size();
    fx.out.clearData();
    EXPECT_EQ(render(fx.unit, fx.out, 512), kAudio_ParamError);
    EXPECT_EQ(fx.unit.calls.size(), kernelCalls) << "no kernel ran for the refused call";
}

INSTANTIATE_TEST_SUITE_P(AUBase, UnitWithoutBuffers,
                         testing::Values(NoBuffersCase{"InPlaceNeitherElement", true, true},
                                         NoBuffersCase{"InPlaceOutputOnly", true, false},
                                         NoBuffersCase{"OutOfPlaceOutputOnly", false, false}),
                         quillane::test::ByLabel());

// Runs the silent input first and the sounding one second on the same unit, so silence from one
// render must not stick to the next.
TEST(AUBaseRender, OutputIsSilentExactlyWhenTheInputWas) {
    RenderFixture fx;
    for (bool silent : {true, false}) {
        fx.input.silent = silent;
        // Starts as the opposite of the expected result: the render has to set the flag itself for
        // silent input and clear a flag left over from the caller for sounding input.
        AudioUnitRenderActionFlags flags = silent ? 0 : kAudioUnitRenderAction_OutputIsSilence;
        fx.unit.calls.clear();
        ASSERT_EQ(render(fx.unit, fx.out, 256, &flags), noErr);
        EXPECT_EQ((flags & kAudioUnitRenderAction_OutputIsSilence) != 0, silent);
        ASSERT_EQ(fx.unit.calls.size(), 2u);
        // The kernel is told the same as the host, so an effect can tell a silent input without
        // looking at its samples.
        EXPECT_EQ(fx.unit.calls[0].silence, silent);
    }
}

// The gain of 3 shows whether a kernel worked: bypassed output equals the input, processed output
// is three times as large. Each pass switches bypass on and off again, once per processing mode.
TEST(AUBaseRender, BypassCopiesTheInputRunsNoKernelAndResumesWithoutReset) {
    RenderFixture fx(2, false);
    ASSERT_EQ(AUMethods::SetParameter(fx.unit, kGain, kAudioUnitScope_Global, 0, 3.0f, 0), noErr);
    for (bool inPlace : {false, true}) {
        fx.unit.SetProcessesInPlace(inPlace);
        // Rewinds the source so that the first output frame of either pass matches input sample 0.
        fx.input.position = 0;
        ASSERT_EQ(setValue(fx.unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32(1)),
                  noErr);
        ASSERT_EQ(render(fx.unit, fx.out, 512), noErr);
        EXPECT_TRUE(fx.unit.calls.empty());
        for (UInt32 ch = 0; ch < 2; ++ch)
            for (UInt32 i = 0; i < 512; i += 31)
                ASSERT_EQ(fx.out.at(ch, i), fx.input.sample(ch, i));
        ASSERT_EQ(setValue(fx.unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32(0)),
                  noErr);
        EXPECT_TRUE(fx.unit.resets.empty()) << "leaving bypass does not reset";
        ASSERT_EQ(render(fx.unit, fx.out, 512), noErr);
        EXPECT_EQ(fx.unit.calls.size(), 2u);
        // The bypassed render already took samples 0 to 511, so frame 3 of this one is sample 515.
        // A bypass that did not pull its input would be seen here.
        EXPECT_EQ(fx.out.at(1, 3), 3.0f * fx.input.sample(1, 512 + 3));
        // The next pass expects an empty log again while it is bypassed.
        fx.unit.calls.clear();
    }
    // Starts at a value that is neither on nor off, so the 0 must come from the unit.
    UInt32 bypass = 7;
    EXPECT_EQ(getValue(fx.unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, bypass), noErr);
    EXPECT_EQ(bypass, 0u);
}

struct SliceCase {
    const char* label;
    std::vector<AudioUnitParameterEvent> events;
    std::vector<std::pair<UInt32, Float32>> slices; // (frames, gain seen) per processing call
    // What a host reads after the render, which can differ from every gain seen: an event beyond
    // the cycle changes only this.
    Float32 gainAfter;
};

// A change at one frame of the next cycle. The zeroed structure leaves the element at 0, which is
// the global one; the tests of bad events start from this and change one field.
AudioUnitParameterEvent immediate(UInt32 offset, Float32 value, AudioUnitParameterID id = kGain) {
    AudioUnitParameterEvent e{};
    e.scope = kAudioUnitScope_Global;
    e.parameter = id;
    e.eventType = kParameterEvent_Immediate;
    e.eventValues.immediate.bufferOffset = offset;
    e.eventValues.immediate.value = value;
    return e;
}

// A change spread over a number of frames. The start is signed because a ramp may have begun
// before this cycle: -100 means 100 frames of it are already over.
AudioUnitParameterEvent ramp(SInt32 start, UInt32 duration, Float32 from, Float32 to) {
    AudioUnitParameterEvent e{};
    e.scope = kAudioUnitScope_Global;
    e.parameter = kGain;
    e.eventType = kParameterEvent_Ramped;
    e.eventValues.ramp = {start, duration, from, to};
    return e;
}

class ScheduledSlices : public testing::TestWithParam<SliceCase> {};

// With a single channel there is one kernel call per slice, so the log can be compared with the
// expected slices one to one.
TEST_P(ScheduledSlices, SplitTheCycleIntoProcessingCalls) {
    const SliceCase& c = GetParam();
    RenderFixture fx(1);
    // Scheduling comes before the render it is meant for. An empty list is valid too, as the first
    // case shows.
    ASSERT_EQ(AUMethods::ScheduleParameters(fx.unit, c.events.data(), UInt32(c.events.size())), noErr);
    ASSERT_EQ(render(fx.unit, fx.out, 512), noErr);
    ASSERT_EQ(fx.unit.calls.size(), c.slices.size());
    // Sums up the frames of the earlier slices, which is the offset at which the next one must
    // begin; gaps and overlaps would show in the addresses.
    UInt32 start = 0;
    for (std::size_t i = 0; i < c.slices.size(); ++i) {
        const KernelCall& k = fx.unit.calls[i];
        EXPECT_EQ(k.frames, c.slices[i].first) << "slice " << i;
        EXPECT_EQ(k.gain, c.slices[i].second) << "slice " << i;
        // The buffer holds one channel with stride 1, so a slice that starts at frame 100 writes
        // from 100 samples past the buffer's start.
        EXPECT_EQ(k.destination, fx.out.ownSamples(0) + start) << "slice " << i;
        // The first sample of a slice must already carry the new gain, so a change takes effect
        // exactly at its offset and not a frame later.
        EXPECT_EQ(fx.out.at(0, start), c.slices[i].second * fx.input.sample(0, start)) << "slice " << i;
        start += k.frames;
    }
    Float32 gain = 0;
    EXPECT_EQ(AUMethods::GetParameter(fx.unit, kGain, kAudioUnitScope_Global, 0, &gain), noErr);
    EXPECT_EQ(gain, c.gainAfter);

    // The events belonged to that cycle only.
    fx.unit.calls.clear();
    // With nothing scheduled the second cycle is whole again; an event kept by mistake would split
    // it.
    ASSERT_EQ(render(fx.unit, fx.out, 512), noErr);
    EXPECT_EQ(fx.unit.calls.size(), 1u);
}

// Events are put in order of offset: changes at 300 and 100 cut 512 frames into 100, 200 and 212.
// An event cuts the cycle even when the kernel does not use its parameter. One at frame 9000 cuts
// nothing but is applied in the end. A ramp holds one value for its slice, the one it has at the
// slice's first frame: from 2 to 4 over 200 frames, begun 100 frames ago, it stands at 2 + 2 * 100
// / 200 = 3 for the next 100 frames and at 4 for the other 412.
INSTANTIATE_TEST_SUITE_P(
    AUBase, ScheduledSlices,
    testing::Values(
        SliceCase{"None", {}, {{512, 1.0f}}, 1.0f},
        SliceCase{"AtStart", {immediate(0, 4.0f)}, {{512, 4.0f}}, 4.0f},
        SliceCase{"TwoInside",
                  {immediate(300, 3.0f), immediate(100, 2.0f)},
                  {{100, 1.0f}, {200, 2.0f}, {212, 3.0f}},
                  3.0f},
        SliceCase{"SameOffsetLaterWins",
                  {immediate(64, 2.0f), immediate(64, 5.0f)},
                  {{64, 1.0f}, {448, 5.0f}},
                  5.0f},
        SliceCase{"BeyondTheCycle", {immediate(9000, 6.0f)}, {{512, 1.0f}}, 6.0f},
        SliceCase{"OtherParameter", {immediate(128, 0.5f, kOther)}, {{128, 1.0f}, {384, 1.0f}}, 1.0f},
        SliceCase{"RampInside", {ramp(100, 200, 2.0f, 4.0f)}, {{100, 1.0f}, {200, 2.0f}, {212, 4.0f}}, 4.0f},
        SliceCase{"RampFromEarlierCycle", {ramp(-100, 200, 2.0f, 4.0f)}, {{100, 3.0f}, {412, 4.0f}}, 4.0f}),
    quillane::test::ByLabel());

// ---- The direct call: the input handed over, no callback --------------------------------------------------

struct DirectCase {
    const char* label;
    UInt32 channels;
    // Here inPlace says where the caller's input lies, namely in the output buffers; the kernels
    // work in place either way.
    bool interleaved, inPlace;
};

class DirectCalls : public testing::TestWithParam<DirectCase> {};

// The input copied in where it is elsewhere, every kernel in place on the output, the callback never asked.
TEST_P(DirectCalls, ProcessTheHandedInputInPlaceOnTheOutput) {
    const DirectCase& c = GetParam();
    RenderFixture fx(c.channels, c.interleaved);
    ASSERT_EQ(AUMethods::SetParameter(fx.unit, kGain, kAudioUnitScope_Global, 0, 2.0f, 0), noErr);
    BufferList in(c.channels, 512, c.interleaved);
    // For the in-place case the input is written into the output buffers themselves, so the unit
    // gets the same addresses twice and must not need a copy.
    BufferList& source = c.inPlace ? fx.out : in;
    for (UInt32 ch = 0; ch < c.channels; ++ch)
        for (UInt32 i = 0; i < 512; ++i)
            source.at(ch, i) = fx.input.sample(ch, i);
    // The input has one pointer per buffer, not per channel: 3 interleaved channels need just one.
    const UInt32 buffers = c.interleaved ? 1 : c.channels;
    std::vector<const Float32*> input;
    for (UInt32 b = 0; b < buffers; ++b)
        input.push_back(source.ownSamples(b));
    // Set on purpose, since the direct call has to clear it for sounding output.
    AudioUnitRenderActionFlags flags = kAudioUnitRenderAction_OutputIsSilence;
    ASSERT_EQ(fx.unit.ProcessDirect(flags, 512, input.data(), fx.out.list()), noErr);
    EXPECT_EQ(flags & kAudioUnitRenderAction_OutputIsSilence, 0u);
    // The fixture has connected a callback, so 0 proves that the handed input replaced it and was
    // not merely preferred afterwards.
    EXPECT_EQ(fx.input.calls, 0u);
    ASSERT_EQ(fx.unit.calls.size(), c.channels);
    for (UInt32 ch = 0; ch < c.channels; ++ch) {
        const KernelCall& k = fx.unit.calls[ch];
        // Holds even when the input came from elsewhere, because it was copied to the output
        // before the kernels ran.
        EXPECT_EQ(k.source, k.destination);
        EXPECT_EQ(k.destination, &fx.out.at(ch, 0));
        EXPECT_EQ(k.stride, c.interleaved ? c.channels : 1u);
        // Each frame is checked, as a copy that was cut short or shifted could slip through
        // between samples.
        for (UInt32 i = 0; i < 512; ++i)
            ASSERT_EQ(fx.out.at(ch, i), 2.0f * fx.input.sample(ch, i)) << ch << " " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(AUBase, DirectCalls,
                         testing::Values(DirectCase{"SeparateOutOfPlace", 2, false, false},
                                         DirectCase{"SeparateInPlace", 1, false, true},
                                         DirectCase{"InterleavedOutOfPlace", 3, true, false}),
                         quillane::test::ByLabel());

// Whatever the common render would not be, the direct call refuses before it touches anything.
TEST(AUBaseDirectCall, RefusesEveryCallThatIsNotThePlainOneAndTouchesNothing) {
    struct Refusal {
        const char* label;
        UInt32 frames;
        // Brings a fresh fixture into the state to be refused. An ASSERT that fails inside leaves
        // only this function, not the test.
        std::function<void(RenderFixture&)> arrange;
    };
    struct Quiet {
        static OSStatus proc(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32,
                             AudioBufferList*) {
            return noErr;
        }
    };
    // In each entry one thing differs from a call that would be accepted. A notification counts
    // from its first registration on: removing it does not bring the direct call back.
    const std::vector<Refusal> refusals = {
        {"uninitialized", 512, [](RenderFixture& fx) { fx.unit.DoCleanup(); }},
        {"bypassed", 512,
         [](RenderFixture& fx) {
             ASSERT_EQ(
                 setValue(fx.unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32(1)),
                 noErr);
         }},
        {"a change scheduled", 512,
         [](RenderFixture& fx) {
             const AudioUnitParameterEvent e = immediate(100, 3.0f);
             ASSERT_EQ(AUMethods::ScheduleParameters(fx.unit, &e, 1), noErr);
         }},
        {"a notification once registered", 512,
         [](RenderFixture& fx) {
             ASSERT_EQ(AUMethods::AddRenderNotify(fx.unit, &Quiet::proc, nullptr), noErr);
             ASSERT_EQ(AUMethods::RemoveRenderNotify(fx.unit, &Quiet::proc, nullptr), noErr);
         }},
        {"more frames than the buffers hold", 513, [](RenderFixture&) {}},
        {"more frames than the most per slice", AUBase::kDefaultMaxFramesPerSlice + 1, [](RenderFixture&) {}},
        {"one buffer for two separate channels", 512,
         [](RenderFixture& fx) { fx.out.list().mNumberBuffers = 1; }},
        {"a buffer missing", 512, [](RenderFixture& fx) { fx.out.list().mBuffers[1].mData = nullptr; }},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.label);
        // A new unit for each entry, since some arrangements, such as the notification, cannot be
        // undone.
        RenderFixture fx(2, false);
        r.arrange(fx);
        // Comes after the arrangement and gives the output a known content, so any write can be
        // seen.
        fx.out.fill(7.0f);
        const Float32 a = 1.0f, b = 2.0f;
        // Sized by the frames asked for, so the input is long enough even in the entries with too
        // many frames and the refusal cannot be due to it.
        std::vector<Float32> left(r.frames, a), right(r.frames, b);
        const Float32* input[] = {left.data(), right.data()};
        AudioUnitRenderActionFlags flags = kAudioUnitRenderAction_OutputIsSilence;
        EXPECT_EQ(fx.unit.ProcessDirect(flags, r.frames, input, fx.out.list()),
                  kAudioUnitErr_CannotDoInCurrentContext);
        // The silence flag was set going in and must still be set; an accepted call would have
        // cleared it.
        EXPECT_EQ(flags, kAudioUnitRenderAction_OutputIsSilence);
        EXPECT_TRUE(fx.unit.calls.empty());
        // Looks at the first sample of the first buffer and the last of the second, through the
        // buffers' own memory, as the list's address may have been taken out.
        EXPECT_EQ(fx.out.ownSamples(0)[0], 7.0f);
        EXPECT_EQ(fx.out.ownSamples(1)[511], 7.0f);
    }
}

// Each bad event has an offset of 10, so one that was kept would split the final render into 10
// and 502 frames; the single call at the end shows that none was.
TEST(AUBaseScheduleParameters, RejectsBadEventsWithoutKeepingAny) {
    RenderFixture fx(1);
    AudioUnitParameterEvent bad = immediate(10, 2.0f, 77);
    EXPECT_EQ(AUMethods::ScheduleParameters(fx.unit, &bad, 1), kAudioUnitErr_InvalidParameter);
    // Built anew before each change, so every event is wrong in one respect only.
    bad = immediate(10, 2.0f);
    bad.element = 3;
    EXPECT_EQ(AUMethods::ScheduleParameters(fx.unit, &bad, 1), kAudioUnitErr_InvalidElement);
    bad = immediate(10, 2.0f);
    bad.eventType = 9;
    EXPECT_EQ(AUMethods::ScheduleParameters(fx.unit, &bad, 1), kAudio_ParamError);
    // One event more than fits. The batch is refused as a whole: the first ones, valid by
    // themselves, must not stay behind.
    std::vector<AudioUnitParameterEvent> many(AUBase::kMaxScheduledEvents + 1, immediate(10, 2.0f));
    EXPECT_EQ(AUMethods::ScheduleParameters(fx.unit, many.data(), UInt32(many.size())), kAudio_MemFullError);
    ASSERT_EQ(render(fx.unit, fx.out, 512), noErr);
    EXPECT_EQ(fx.unit.calls.size(), 1u);
}

// Both renders add two entries, one before and one after, even when the input fails. The failing
// one must still send its closing notice, with the error flag added, so that a host can end what
// it began.
TEST(AUBaseRender, NotificationsBeforeAndAfterEveryRender) {
    RenderFixture fx(1);
    struct Log {
        std::vector<AudioUnitRenderActionFlags> flags;
        static OSStatus proc(void* refCon, AudioUnitRenderActionFlags* f, const AudioTimeStamp*, UInt32,
                             UInt32, AudioBufferList*) {
            static_cast<Log*>(refCon)->flags.push_back(*f);
            return noErr;
        }
    } log;
    ASSERT_EQ(AUMethods::AddRenderNotify(fx.unit, &Log::proc, &log), noErr);
    // Adding the same function and data again succeeds without a second registration; otherwise
    // the log would hold each entry twice.
    ASSERT_EQ(AUMethods::AddRenderNotify(fx.unit, &Log::proc, &log), noErr) << "the same pair once";
    ASSERT_EQ(render(fx.unit, fx.out, 64), noErr);
    fx.input.status = -5;
    ASSERT_EQ(render(fx.unit, fx.out, 64), -5);
    EXPECT_EQ(log.flags, (std::vector<AudioUnitRenderActionFlags>{
                             kAudioUnitRenderAction_PreRender, kAudioUnitRenderAction_PostRender,
                             kAudioUnitRenderAction_PreRender,
                             kAudioUnitRenderAction_PostRender | kAudioUnitRenderAction_PostRenderError}));
    ASSERT_EQ(AUMethods::RemoveRenderNotify(fx.unit, &Log::proc, &log), noErr);
    fx.input.status = noErr;
    ASSERT_EQ(render(fx.unit, fx.out, 64), noErr);
    // Still the four entries of the first two renders, so the third, after the removal, told
    // nobody.
    EXPECT_EQ(log.flags.size(), 4u);
}

// The render thread scans only the slots ever claimed: registrations in every slot, the last one among them,
// are called after the ones before them went away and a new one took the first free slot.
TEST(AUBaseRender, NotificationsInAnySlotAreCalledInSlotOrder) {
    RenderFixture fx(1);
    struct Caller {
        std::vector<int>* calls;
        int id;
        static OSStatus proc(void* refCon, AudioUnitRenderActionFlags* f, const AudioTimeStamp*, UInt32,
                             UInt32, AudioBufferList*) {
            auto& c = *static_cast<Caller*>(refCon);
            // Notices come before and after a render; only the first kind is logged, which gives
            // one entry per registration.
            if (*f & kAudioUnitRenderAction_PreRender) c.calls->push_back(c.id);
            return noErr;
        }
    };
    std::vector<int> calls;
    std::vector<Caller> callers;
    // One more than there are slots. All are created before any address is handed out, because a
    // growing vector would move them away from the addresses registered.
    for (int i = 0; i <= int(AUBase::kMaxRenderNotifications); ++i)
        callers.push_back(Caller{&calls, i});
    for (UInt32 i = 0; i < AUBase::kMaxRenderNotifications; ++i)
        ASSERT_EQ(AUMethods::AddRenderNotify(fx.unit, &Caller::proc, &callers[i]), noErr);
    const int extra = int(AUBase::kMaxRenderNotifications);
    // With every slot taken the next registration is refused, and none of the others is pushed out
    // for it.
    EXPECT_EQ(AUMethods::AddRenderNotify(fx.unit, &Caller::proc, &callers[std::size_t(extra)]),
              kAudio_MemFullError);
    // The condition stops one short of the end, so only the registration in the last slot stays.
    for (UInt32 i = 0; i + 1 < AUBase::kMaxRenderNotifications; ++i)
        ASSERT_EQ(AUMethods::RemoveRenderNotify(fx.unit, &Caller::proc, &callers[i]), noErr);
    // Takes slot 0, the first one free, so it is called before the older registration in the last
    // slot. Calls follow slots, not age.
    ASSERT_EQ(AUMethods::AddRenderNotify(fx.unit, &Caller::proc, &callers[std::size_t(extra)]), noErr);
    ASSERT_EQ(render(fx.unit, fx.out, 64), noErr);
    EXPECT_EQ(calls, (std::vector<int>{extra, extra - 1})) << "the new one in slot 0, then the last slot's";
}

// ---- Class info ------------------------------------------------------------------------------------------

CFStringRef key(const char* k) {
    return CFStringCreateWithCString(nullptr, k, kCFStringEncodingUTF8);
}

// Saves the unit's state in a form a test can damage. The caller owns the result and has to
// release it. EXPECT is used because ASSERT cannot return from a function with a result.
CFMutableDictionaryRef savedState(AUBase& unit) {
    CFPropertyListRef state = nullptr;
    EXPECT_EQ(getValue(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, state), noErr);
    // The copy holds its own references to keys and values, so the original can be released at
    // once.
    CFMutableDictionaryRef copy =
        CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(state));
    CFRelease(state);
    return copy;
}

TEST(AUBaseClassInfo, SavesTheKeysAndTheBigEndianDataBlob) {
    RecordingEffect unit;
    unit.Output(0).SetParameter(3, 0.5f); // an element of the output scope with a parameter of its own
    CFPropertyListRef state = nullptr;
    ASSERT_EQ(getValue(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, state), noErr);
    // Checked before the cast below, which would otherwise treat an object of another type as a
    // dictionary.
    ASSERT_EQ(CFGetTypeID(state), CFDictionaryGetTypeID());
    auto dict = static_cast<CFDictionaryRef>(state);
    for (const char* k : {"version", "type", "subtype", "manufacturer", "data", "name"}) {
        CFStringRef cfKey = key(k);
        EXPECT_TRUE(CFDictionaryContainsKey(dict, cfKey)) << k;
        CFRelease(cfKey);
    }
    CFStringRef dataKey = key("data");
    // Borrowed from the dictionary, so it is not released here and stays valid only as long as the
    // state does.
    auto data = static_cast<CFDataRef>(CFDictionaryGetValue(dict, dataKey));
    CFRelease(dataKey);
    const std::vector<UInt8> expected = {0, 0, 0,    0,    0, 0, 0, 0, 0, 0, 0,    2,    0, 0,
                                         0, 0, 0x3F, 0x80, 0, 0, 0, 0, 0, 5, 0x3E, 0x80, 0, 0, // global
                                         0, 0, 0,    2,    0, 0, 0, 0, 0, 0, 0,    1,    0, 0,
                                         0, 3, 0x3F, 0,    0, 0}; // output
    // Has to stop the test on a mismatch, because the next line reads as many bytes as are
    // expected.
    ASSERT_EQ(CFDataGetLength(data), CFIndex(expected.size()));
    EXPECT_EQ(std::vector<UInt8>(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + expected.size()), expected);
    // Comes last, since the data compared above goes away with it.
    CFRelease(state);
}

struct RestoreCase {
    const char* label;
    // Changes a copy of a good state in one place, so a refusal has one possible cause.
    void (*damage)(CFMutableDictionaryRef);
    OSStatus status;
    Float32 otherAfter; // the restored unit's parameter kOther (saved as 0.75, 0.25 before)
};

// The dictionary keeps references of its own to key and value, so both are released here. An
// existing entry is replaced, a missing one added.
void setNumber(CFMutableDictionaryRef d, const char* k, SInt32 v) {
    CFStringRef cfKey = key(k);
    CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
    CFDictionarySetValue(d, cfKey, n);
    CFRelease(n);
    CFRelease(cfKey);
}
// Replaces the saved data, whatever it was. The parameter hides the helper function of the same
// name within this body.
void setData(CFMutableDictionaryRef d, std::vector<UInt8> bytes) {
    CFStringRef cfKey = key("data");
    CFDataRef data = CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
    CFDictionarySetValue(d, cfKey, data);
    CFRelease(data);
    CFRelease(cfKey);
}
void removeKey(CFMutableDictionaryRef d, const char* k) {
    CFStringRef cfKey = key(k);
    CFDictionaryRemoveValue(d, cfKey);
    CFRelease(cfKey);
}

class RestoreState : public testing::TestWithParam<RestoreCase> {};

// Saves from a unit whose kOther is 0.75 and restores into a fresh one where it is 0.25. The value
// read afterwards thus tells a restored state from an untouched one, also when the status is an
// error.
TEST_P(RestoreState, FollowsTheRestoreRules) {
    const RestoreCase& c = GetParam();
    RecordingEffect source;
    ASSERT_EQ(AUMethods::SetParameter(source, kOther, kAudioUnitScope_Global, 0, 0.75f, 0), noErr);
    CFMutableDictionaryRef state = savedState(source);
    c.damage(state);

    RecordingEffect target;
    // The property's value is the reference itself, so the set is given the address of this
    // variable and the size of a pointer.
    CFPropertyListRef value = state;
    EXPECT_EQ(setValue(target, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, value), c.status);
    Float32 other = 0;
    ASSERT_EQ(AUMethods::GetParameter(target, kOther, kAudioUnitScope_Global, 0, &other), noErr);
    EXPECT_EQ(other, c.otherAfter);
    // Releases the test's own reference; setting the property did not take it over.
    CFRelease(state);
}

// Missing data is no error and leaves the parameters alone, but data that is present must be
// usable. Version, subtype and manufacturer have to fit, while a different type is let through.
// Each refusal expects 0.25, so nothing may be applied before the whole state has been judged.
INSTANTIATE_TEST_SUITE_P(
    AUBase, RestoreState,
    testing::Values(
        RestoreCase{"Whole", [](CFMutableDictionaryRef) {}, noErr, 0.75f},
        RestoreCase{"WithoutData", [](CFMutableDictionaryRef d) { removeKey(d, "data"); }, noErr, 0.25f},
        RestoreCase{"PartPreset", [](CFMutableDictionaryRef d) { setNumber(d, "part", 0); },
                    kAudioUnitErr_InvalidPropertyValue, 0.25f},
        RestoreCase{"NoVersion", [](CFMutableDictionaryRef d) { removeKey(d, "version"); },
                    kAudioUnitErr_InvalidPropertyValue, 0.25f},
        RestoreCase{"VersionOne", [](CFMutableDictionaryRef d) { setNumber(d, "version", 1); },
                    kAudioUnitErr_InvalidPropertyValue, 0.25f},
        RestoreCase{"OtherSubtype", [](CFMutableDictionaryRef d) { setNumber(d, "subtype", 0x41424344); },
                    kAudioUnitErr_InvalidPropertyValue, 0.25f},
        RestoreCase{"NoManufacturer", [](CFMutableDictionaryRef d) { removeKey(d, "manufacturer"); },
                    kAudioUnitErr_InvalidPropertyValue, 0.25f},
        RestoreCase{"OtherTypeIsNotChecked",
                    [](CFMutableDictionaryRef d) { setNumber(d, "type", 0x41424344); }, noErr, 0.75f},
        RestoreCase{"DataNotData", [](CFMutableDictionaryRef d) { setNumber(d, "data", 3); },
                    kAudioUnitErr_InvalidPropertyValue, 0.25f},
        RestoreCase{"DataCutInHeader",
                    [](CFMutableDictionaryRef d) {
                        setData(d, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
                    },
                    kAudioUnitErr_InvalidPropertyValue, 0.25f},
        RestoreCase{"DataCountTooLarge",
                    [](CFMutableDictionaryRef d) {
                        setData(d, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 5, 0x3F, 0x40, 0, 0});
                    },
                    kAudioUnitErr_InvalidPropertyValue, 0.25f},
        RestoreCase{"DataUnknownScope",
                    [](CFMutableDictionaryRef d) {
                        // Here a good part comes before the bad one. The expected 0.25 shows that
                        // the good part is not applied when a later one is refused.
                        setData(d, {0, 0, 0, 0, 0,    0,    0, 0, 0, 0, 0, 1,
                                    0, 0, 0, 5, 0x3F, 0x40, 0, 0, // valid first
                                    0, 0, 0, 9, 0,    0,    0, 0, 0, 0, 0, 0});
                    },
                    kAudioUnitErr_InvalidScope, 0.25f},
        RestoreCase{"DataUnknownElementSkipped",
                    [](CFMutableDictionaryRef d) {
                        // An element the unit does not have is passed over instead of failing the
                        // restore, and reading goes on behind it: the part that follows still sets
                        // 0.75.
                        setData(d,
                                {0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 5, 0x3F, 0x80, 0, 0, // input 7
                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 5, 0x3F, 0x40, 0, 0});
                    },
                    noErr, 0.75f}),
    quillane::test::ByLabel());

// A restore also changes the present preset, so a host that listens for that property must hear of
// it although it set another one.
TEST(AUBaseClassInfo, RestoreNeedsADictionaryInTheGlobalScopeAndSetsThePresetName) {
    RecordingEffect unit;
    // A constant string, so there is nothing to release.
    CFPropertyListRef notADictionary = CFSTR("preset");
    EXPECT_EQ(setValue(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, notADictionary),
              kAudioUnitErr_InvalidPropertyValue);
    CFMutableDictionaryRef state = savedState(unit);
    CFPropertyListRef value = state;
    // The value is a good state here, so only the scope can be the cause.
    EXPECT_EQ(setValue(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Output, 0, value),
              kAudioUnitErr_InvalidScope);

    Heard heard;
    ASSERT_EQ(unit.AddPropertyListener(kAudioUnitProperty_PresentPreset, &Heard::proc, &heard), noErr);
    CFStringRef nameKey = key("name");
    // Changes the dictionary that value already points to, so no new reference is needed for the
    // set below.
    CFDictionarySetValue(state, nameKey, CFSTR("Violin A=442"));
    EXPECT_EQ(setValue(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, value), noErr);
    AUPreset preset{};
    EXPECT_EQ(getValue(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, preset), noErr);
    // A negative number marks a user preset, which is known by its name and not by a place in a
    // factory list.
    EXPECT_EQ(preset.presetNumber, -1);
    EXPECT_TRUE(CFEqual(preset.presetName, CFSTR("Violin A=442")));
    // Reading the preset hands over a reference to its name, and the reader has to release it.
    CFRelease(preset.presetName);
    // Exactly one notice, for property 36; the listener was registered for the preset and not for
    // the class info.
    EXPECT_EQ(heard.events, (std::vector<std::string>{"36/0/0"}));

    // Without a name the restore still succeeds and uses a default, instead of keeping the name of
    // the preset before.
    CFDictionaryRemoveValue(state, nameKey);
    EXPECT_EQ(setValue(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, value), noErr);
    EXPECT_TRUE(CFEqual(unit.presetName(), CFSTR("Untitled")));
    CFRelease(nameKey);
    CFRelease(state);
}

// ---- Failures become statuses ----------------------------------------------------------------------------

TEST(ComponentBase, ConvertsFailuresInTheDocumentedOrder) {
    struct Case {
        const char* label;
        // Lambdas without captures convert to this plain function pointer, so the table needs no
        // common exception type.
        void (*raise)();
        OSStatus status;
    };
    // Handlers match the exact type, so a status thrown as a 32-bit number and one thrown as a
    // 16-bit number are separate cases that both keep their value. A type nobody knows, such as a
    // string, becomes -1.
    for (const Case& c : {Case{"CAXException", [] { throw CAXException("op", kAudioUnitErr_Unauthorized); },
                               kAudioUnitErr_Unauthorized},
                          Case{"OutOfMemory", [] { throw std::bad_alloc(); }, kAudio_MemFullError},
                          Case{"Status", [] { throw OSStatus(-10863); }, -10863},
                          Case{"ShortError", [] { throw SInt16(-32766); }, -32766},
                          Case{"Anything", [] { throw std::string("no"); }, -1}}) {
        // No case expects 0, so a lambda that throws nothing fails the comparison.
        OSStatus status = 0;
        try {
            c.raise();
        } catch (...) {
            // Works on the exception being handled at the moment, which is why it takes no
            // argument and has to be called inside the catch block.
            status = ComponentBase::ConvertException();
        }
        EXPECT_EQ(status, c.status) << c.label;
    }
}

// ---- The plug-in interface and the older entry -----------------------------------------------------------

class ThrowingEffect : public RecordingEffect {
  public:
    explicit ThrowingEffect(AudioComponentInstance ci) : RecordingEffect(ci) {
        throw CAXException("ThrowingEffect", kAudioUnitErr_FailedInitialization);
    }
};

// Uses the unit only through the table of functions a host would see. The factory makes the block,
// opening makes the unit in it, and closing ends both, so nothing may touch the block afterwards.
TEST(AUPlugInFactory, LookupOpenCloseAndFailedOpen) {
    AudioComponentPlugInInterface* plugIn = AUPlugInFactory<RecordingEffect>::Factory(nullptr);
    ASSERT_NE(plugIn, nullptr);
    EXPECT_EQ(plugIn->reserved, nullptr);
    // Together the two lists cover -1 to 22: every selector is either answered with a function or
    // is null, the gaps in the middle included.
    for (SInt16 s : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 14, 15, 16, 17, 18})
        EXPECT_NE(plugIn->Lookup(s), nullptr) << "selector " << s;
    for (SInt16 s : {-1, 0, 8, 12, 13, 19, 20, 21, 22})
        EXPECT_EQ(plugIn->Lookup(s), nullptr) << "selector " << s;

    ASSERT_EQ(plugIn->Open(plugIn, nullptr), noErr);
    // Lookup returns a function pointer of a general type, so it has to be cast to the exact type
    // of the selector before the call. The block itself is passed as the first argument.
    auto getParameter =
        reinterpret_cast<AudioUnitGetParameterProc>(plugIn->Lookup(kAudioUnitGetParameterSelect));
    Float32 other = 0;
    // 0.25 is what the effect's constructor set, so opening did build the unit.
    EXPECT_EQ(getParameter(plugIn, kOther, kAudioUnitScope_Global, 0, &other), noErr);
    EXPECT_EQ(other, 0.25f);
    // The same error as from the unit itself: the interface passes statuses on unchanged.
    EXPECT_EQ(getParameter(plugIn, 42, kAudioUnitScope_Global, 0, &other), kAudioUnitErr_InvalidParameter);
    auto initialize = reinterpret_cast<AudioUnitInitializeProc>(plugIn->Lookup(kAudioUnitInitializeSelect));
    EXPECT_EQ(initialize(plugIn), noErr);
    EXPECT_EQ(plugIn->Close(plugIn), noErr);

    // Succeeds although this effect can never be built, because its constructor runs only on
    // opening.
    AudioComponentPlugInInterface* failing = AUPlugInFactory<ThrowingEffect>::Factory(nullptr);
    ASSERT_NE(failing, nullptr);
    EXPECT_EQ(failing->Open(failing, nullptr),
              kAudioUnitErr_FailedInitialization); // and the block is released
}

// Builds the packed parameter records of the older entry by hand, so the selector, the places of
// the arguments and the answer can all be checked.
TEST(AUComponentEntry, DispatchesSelectorsWithTheirArguments) {
    // Not deleted by the test: the close selector at the end does it, so the unit must not be used
    // after that call.
    auto* unit = new RecordingEffect();
    // Four bytes of header and six slots of 8 bytes, one for the instance and up to five for
    // arguments, which is what setting a parameter needs. A call with more arguments would need a
    // larger array.
    alignas(8) UInt8 storage[4 + 6 * 8] = {};
    auto* params = reinterpret_cast<ComponentParameters*>(storage);
    // Fills the record anew for each call and dispatches it. Slots beyond the current arguments
    // keep old content, so the size given must be right.
    auto call = [&](SInt16 what, std::initializer_list<long> args) {
        params->what = what;
        // Counts the arguments alone and leaves out the instance slot: five arguments give 40.
        params->paramSize = UInt8(args.size() * sizeof(long));
        // The slots are only 2-byte aligned in the packed record: copied, not stored in place.
        const long instance = 0;
        std::memcpy(storage + 4, &instance, sizeof instance);
        // The first argument begins at 4 + 8 = 12, the next at 20, then 28 and so on.
        std::size_t offset = 4 + sizeof(long);
        for (long a : args) {
            std::memcpy(storage + offset, &a, sizeof a);
            offset += sizeof a;
        }
        return AUComponentEntryDispatch(params, unit);
    };

    struct CanDo {
        SInt16 selector;
        ComponentResult answer;
    };
    // The answer is 1 for a selector the entry serves and 0 for others, including one that no
    // component has. Asking is never an error.
    for (const CanDo& c :
         {CanDo{kComponentOpenSelect, 1}, CanDo{kComponentVersionSelect, 1}, CanDo{kAudioUnitRenderSelect, 1},
          CanDo{kAudioUnitRemovePropertyListenerSelect, 0}, CanDo{kAudioUnitProcessSelect, 0}, CanDo{-5, 0}})
        EXPECT_EQ(call(kComponentCanDoSelect, {c.selector}), c.answer) << "can do " << c.selector;
    EXPECT_EQ(call(kComponentVersionSelect, {}), 1);
    // Called for real, the selector that was answered with 0 above gives an error instead of being
    // ignored.
    EXPECT_EQ(call(kAudioUnitProcessSelect, {}), badComponentSelector);

    // A Float32 argument travels as its own four bytes at the start of its slot.
    long valueSlot = 0;
    const Float32 value = 0.125f;
    std::memcpy(&valueSlot, &value, sizeof value);
    // The arguments are id, scope, element, value and buffer offset, in the order of the
    // function's declaration.
    EXPECT_EQ(
        call(kAudioUnitSetParameterSelect, {long(kOther), long(kAudioUnitScope_Global), 0, valueSlot, 0}),
        noErr);
    Float32 read = 0;
    // Addresses travel as long, which has the size of a pointer on this platform.
    EXPECT_EQ(call(kAudioUnitGetParameterSelect,
                   {long(kOther), long(kAudioUnitScope_Global), 0, reinterpret_cast<long>(&read)}),
              noErr);
    EXPECT_EQ(read, 0.125f);
    UInt32 size = 0;
    Boolean writable = 0;
    EXPECT_EQ(call(kAudioUnitGetPropertyInfoSelect,
                   {long(kAudioUnitProperty_StreamFormat), long(kAudioUnitScope_Input), 0,
                    reinterpret_cast<long>(&size), reinterpret_cast<long>(&writable)}),
              noErr);
    EXPECT_EQ(size, 40u);
    // The record still describes the last call, so only the missing unit can be the cause.
    EXPECT_EQ(AUComponentEntryDispatch(params, nullptr), badComponentInstance);
    EXPECT_EQ(call(kComponentCloseSelect, {}), noErr); // deletes the unit
}

} // namespace
