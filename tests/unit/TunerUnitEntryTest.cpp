// SPDX-License-Identifier: MIT
// The built QuillaneAU bundle through the host-side client calls, once through its factory and once through
// its older component entry: registration from the bundle, open, properties, parameters, rendering with
// delivery, a preset carried to a second instance, close. Also the Lookup table's gaps.
#include "unit/TunerUnitEntry.h"
#include "AudioToolbox/AudioToolbox.h"
#include "platform/AUSDK/AUTestHost.h"
#include "unit/TunerUnitProperties.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// The macro has to expand to a string literal, since the compiler joins it to the literal beside
// it.
const std::string kBundlePath = QUILLANE_BUNDLE_DIR "/QuillaneAU.component";

// A URL that can't be converted, or whose path doesn't fit the buffer, gives an empty string, so
// the comparison at the caller fails instead of reading a partial path.
std::string pathOf(CFURLRef url) {
    char path[4096] = {};
    if (!CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof path)) return {};
    return path;
}

// Counts only deliveries of 2405 frames, the block length at 44100 Hz. A block of another length
// leaves the count short, so one number checks both how many came and how long they were.
struct Blocks {
    int count = 0;
    static void deliver(void* context, const Float32*, UInt32 frames) {
        if (frames == 2405) ++static_cast<Blocks*>(context)->count;
    }
};

// Reads element 0 and checks only the status, not the size that comes back. When T is a Core
// Foundation reference, the tests below release what they receive.
template <class T> OSStatus get(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, T& value) {
    UInt32 size = sizeof value;
    return AudioUnitGetProperty(unit, id, scope, 0, &value, &size);
}
template <class T>
OSStatus set(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, const T& value) {
    return AudioUnitSetProperty(unit, id, scope, 0, &value, sizeof value);
}

// One way into the bundle. The flags go unchanged to the registration call, where 0 selects the
// factory and the legacy flag the component entry.
struct Route {
    const char* label;
    UInt32 flags;
};

class TunerUnitEntryPoints : public testing::TestWithParam<Route> {};

// Runs the whole life of an instance once per route. The steps build on one another: the component
// comes from the registration, the preset from the first instance, and the last check needs that
// instance already disposed.
TEST_P(TunerUnitEntryPoints, OpenUseAndCloseTheBuiltBundle) {
    const bool legacy = GetParam().flags & kAudioComponentRegisterBundle_UseLegacyEntry;
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(kBundlePath.c_str()), CFIndex(kBundlePath.size()), true);
    AudioComponent component = nullptr;
    ASSERT_EQ(AudioComponentRegisterBundle(url, GetParam().flags, &component), noErr);
    // Gives up the test's own reference. From here on only the component is used.
    CFRelease(url);
    AudioComponentDescription desc{};
    ASSERT_EQ(AudioComponentGetDescription(component, &desc), noErr);
    EXPECT_EQ(desc.componentType, kAudioUnitType_Effect);
    EXPECT_EQ(desc.componentSubType, kTunerUnitSubType);
    EXPECT_EQ(desc.componentManufacturer, kTunerUnitManufacturer);
    UInt32 version = 0;
    ASSERT_EQ(AudioComponentGetVersion(component, &version), noErr);
    EXPECT_EQ(version, kTunerUnitVersion);

    AudioUnit unit = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(component, &unit), noErr);
    // The instance must agree with the factory's Lookup, which has no method for this selector
    // either.
    EXPECT_FALSE(AudioComponentInstanceCanDo(unit, kAudioUnitProcessSelect));
    EXPECT_TRUE(AudioComponentInstanceCanDo(unit, kAudioUnitRenderSelect));
    // The version call belongs to the component interface, so it is made only on the route that
    // goes through the component entry.
    if (legacy) {
        EXPECT_EQ(CallComponentVersion(unit), ComponentResult(kTunerUnitVersion));
    }

    AudioUnitParameterInfo info{};
    UInt32 size = sizeof info;
    // For this property the element argument carries the parameter ID, which is why the get
    // helper, fixed to element 0, isn't used.
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global,
                                   kParam_ReferencePitch, &info, &size),
              noErr);
    EXPECT_STREQ(info.name, "Reference Pitch");
    // Starts at a value the property never has, so a call that reports success without writing the
    // result still fails.
    Float64 tail = -1;
    EXPECT_EQ(get(unit, kAudioUnitProperty_TailTime, kAudioUnitScope_Global, tail), noErr);
    EXPECT_EQ(tail, 0.0);

    // The bundle is known now: the icon is in its resources; the view bundle where the view side put it.
    CFURLRef icon = nullptr;
    ASSERT_EQ(get(unit, kAudioUnitProperty_IconLocation, kAudioUnitScope_Global, icon), noErr);
    EXPECT_EQ(pathOf(icon), kBundlePath + "/Contents/Resources/QuillaneAU.icns");
    CFRelease(icon);
    AudioUnitCocoaViewInfo view{};
    // Whether the view bundle exists depends on what was built. The test looks on disk first and
    // then expects either the location or the file-not-found error, so it holds in both builds.
    const bool viewBuilt =
        std::filesystem::is_directory(kBundlePath + "/Contents/Resources/QuillaneCocoaUI.bundle");
    ASSERT_EQ(get(unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, view),
              viewBuilt ? noErr : kAudio_FileNotFoundError);
    if (viewBuilt) {
        EXPECT_EQ(pathOf(view.mCocoaAUViewBundleLocation),
                  kBundlePath + "/Contents/Resources/QuillaneCocoaUI.bundle");
        EXPECT_TRUE(CFEqual(view.mCocoaAUViewClass[0], CFSTR("QuillaneCocoaUI")));
        CFRelease(view.mCocoaAUViewBundleLocation);
    }

    // Render two blocks' worth through the client calls.
    const AudioStreamBasicDescription format = CanonicalStreamFormat(44100, 2);
    // Both scopes get the same format before initialization, as the effect passes its input
    // through to its output.
    ASSERT_EQ(set(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, format), noErr);
    ASSERT_EQ(set(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, format), noErr);
    quillane::test::InputSource input;
    // Each channel holds one constant that a float represents exactly. The output can then be
    // compared with == at any frame, and swapped channels would show.
    input.channels = {std::vector<Float32>(4096, 0.25f), std::vector<Float32>(4096, -0.5f)};
    const AURenderCallbackStruct callback{&quillane::test::InputSource::callback, &input};
    ASSERT_EQ(set(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, callback), noErr);
    Blocks blocks;
    const TunerBlockCallback deliver = &Blocks::deliver;
    void* const context = &blocks;
    // The callback and its context are two separate properties, and blocks are delivered only when
    // both are set. The counter outlives the rendering, since the unit is disposed before this
    // scope ends.
    ASSERT_EQ(set(unit, kTunerProperty_BlockCallback, kAudioUnitScope_Global, deliver), noErr);
    ASSERT_EQ(set(unit, kTunerProperty_BlockCallbackContext, kAudioUnitScope_Global, context), noErr);
    ASSERT_EQ(AudioUnitInitialize(unit), noErr);
    ASSERT_EQ(AudioUnitReset(unit, kAudioUnitScope_Global, 0), noErr);
    quillane::test::BufferList out(2, 512, false);
    AudioTimeStamp ts{};
    // Ten calls of 512 frames make 5120 = 2 x 2405 + 310, so two blocks complete and a third stays
    // partial. The time stamp advances by the frames rendered, and the output list is reset before
    // each call.
    for (int call = 0; call < 10; ++call) {
        AudioUnitRenderActionFlags flags = 0;
        out.reset();
        ASSERT_EQ(AudioUnitRender(unit, &flags, &ts, 0, 512, &out.list()), noErr);
        ts.mSampleTime += 512;
    }
    EXPECT_EQ(blocks.count, 2);
    EXPECT_EQ(out.at(0, 100), 0.25f);
    EXPECT_EQ(out.at(1, 100), -0.5f);

    // A preset saved from this instance restores into a second one.
    ASSERT_EQ(AudioUnitSetParameter(unit, kParam_ReferencePitch, kAudioUnitScope_Global, 0, 442.0f, 0),
              noErr);
    // Both values differ from the defaults of 440 and 0, so a restore that did nothing would be
    // caught below.
    ASSERT_EQ(AudioUnitSetParameter(unit, kParam_Tonic, kAudioUnitScope_Global, 0, 3.0f, 0), noErr);
    CFPropertyListRef preset = nullptr;
    // The preset is the test's to release, which happens only after the second instance has taken
    // it and been read back.
    ASSERT_EQ(get(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, preset), noErr);
    AudioUnit second = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(component, &second), noErr);
    ASSERT_EQ(set(second, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, preset), noErr);
    Float32 pitch = 0, tonic = 0;
    EXPECT_EQ(AudioUnitGetParameter(second, kParam_ReferencePitch, kAudioUnitScope_Global, 0, &pitch), noErr);
    EXPECT_EQ(AudioUnitGetParameter(second, kParam_Tonic, kAudioUnitScope_Global, 0, &tonic), noErr);
    EXPECT_EQ(pitch, 442.0f);
    EXPECT_EQ(tonic, 3.0f);
    CFRelease(preset);

    EXPECT_EQ(AudioComponentInstanceDispose(second), noErr);
    EXPECT_EQ(AudioComponentInstanceDispose(unit), noErr);
    // The handle is used after disposal on purpose: the client call has to report a bad instance.
    EXPECT_EQ(AudioUnitInitialize(unit), badComponentInstance);
}

// Every check above runs for both routes, so the two entries into the bundle can't drift apart
// unnoticed.
INSTANTIATE_TEST_SUITE_P(TunerUnit, TunerUnitEntryPoints,
                         testing::Values(Route{"Factory", 0},
                                         Route{"ComponentEntry",
                                               kAudioComponentRegisterBundle_UseLegacyEntry}),
                         quillane::test::ByLabel());

// Asks for the methods before Open. The first loop lists selectors that must have no method, the
// second those that must have one, so adding or removing a method means changing these lists too.
TEST(TunerUnitFactory, LookupHasNoMethodForProcessingWithoutRendering) {
    AudioComponentPlugInInterface* plugIn = TunerUnitFactory(nullptr);
    ASSERT_NE(plugIn, nullptr);
    EXPECT_EQ(plugIn->Lookup(kAudioUnitProcessSelect), nullptr);
    for (SInt16 s : {8, 12, 13, 19, 21})
        EXPECT_EQ(plugIn->Lookup(s), nullptr) << s;
    for (SInt16 s : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 14, 15, 16, 17, 18})
        EXPECT_NE(plugIn->Lookup(s), nullptr) << s;
    // Open takes the instance handle, null here as there is no host. Close comes last, and the
    // plug-in isn't touched after it.
    ASSERT_EQ(plugIn->Open(plugIn, nullptr), noErr);
    EXPECT_EQ(plugIn->Close(plugIn), noErr);
}

TEST(TunerUnitComponentEntry, OpenAndCloseThroughTheEntryFunction) {
    const AudioComponentDescription desc{kAudioUnitType_Effect, kTunerUnitSubType, kTunerUnitManufacturer, 0,
                                         0};
    // Registers the entry function linked into the test program, so no bundle is loaded on this
    // path.
    AudioComponent component = AudioComponentRegisterEntry(&desc, CFSTR("Quillane: Tuner (linked)"),
                                                           kTunerUnitVersion, &TunerUnitEntry);
    ASSERT_NE(component, nullptr);
    AudioUnit unit = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(component, &unit), noErr);
    ASSERT_NE(GetComponentInstanceStorage(unit), nullptr) << "the open selector made a TunerUnit the storage";
    EXPECT_EQ(CallComponentVersion(unit), ComponentResult(kTunerUnitVersion));
    // Without parameters there is no selector to dispatch on, so the entry must answer with an
    // error and not read through the null pointer.
    EXPECT_EQ(TunerUnitEntry(nullptr, nullptr), kAudio_ParamError);
    EXPECT_EQ(AudioComponentInstanceDispose(unit), noErr);
}

} // namespace
