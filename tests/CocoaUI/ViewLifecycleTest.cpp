// SPDX-License-Identifier: MIT
// The factory and the view's life as a host drives them, on real units: the factory found by name, the
// layout and its connections, a missing or broken layout, the GarageBand 1.x host, binding twice and to a
// second unit, the block hand-off (what it allocates, a failed allocation, blocks of a former unit), and
// teardown (registration cleared, queued blocks dropped, storage held for a grace, then given back). Main
// thread.
#include "CocoaUI/QuillaneCocoaUI.h"
#include "TunerUnitHost.h"
#include "ViewFixture.h"
#include "support/AllocationCounter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <thread>

namespace {

using namespace quillane::test;

// A pulse train 100 frames apart: 441 Hz at 44.1 kHz, 960 Hz at 96 kHz.
Float32 pulsesEvery100(UInt64 n) {
    return n % 100 == 50 ? 1.0f : -1.0f;
}

// Gives each test its own unit, a factory made from its class name alone, and a log that captures
// what the code under test reports. Members are destroyed in reverse order, so the clock, declared
// before the unit, outlives it. TearDown has already let go of the factory and the pool by then.
class ViewLifecycle : public testing::Test {
  protected:
    // Runs once for each suite built on this fixture, the two parameterised ones included, so both
    // calls must tolerate being repeated in one process.
    static void SetUpTestSuite() {
        quillane::test::qtOffscreenApplication();
        NSApplication::sharedApplication();
    }
    void SetUp() override {
        pool_ = std::make_unique<NSAutoreleasePool>();
        // The sink captures this fixture by pointer, so TearDown has to take it out again before
        // the fixture is destroyed.
        NSLogSetSink([this](const std::string& line) { log.push_back(line); });
        useMainBundle(
            builtViewBundle()); // the factory's class lives in this program: its bundle is the main one
        // A fatal failure in SetUp skips the test body but still runs TearDown, so tests may use
        // the unit and the factory without checking them again.
        ASSERT_NE(unit.get(), nullptr);
        Class cls = objc_getClass("QuillaneCocoaUI");
        ASSERT_NE(cls, nullptr);
        // The reference from alloc is adopted, not retained a second time, so emptying
        // factoryObject_ gives up the fixture's only claim on the factory.
        factoryObject_ = NSRef<NSObject>::adopt(cls->alloc());
        factory = dynamic_cast<AUCocoaUIBase*>(factoryObject_.get());
        ASSERT_NE(factory, nullptr);
    }
    // The factory goes first and the pool drains next, while the sink is still in place, so
    // anything logged during those releases still has a live log to land in.
    void TearDown() override {
        factoryObject_ = {};
        pool_.reset();
        NSLogSetSink(nullptr);
        // The host cases replace the main bundle's information for the whole process. Without this
        // reset the next test would run under their identifier and version.
        CFBundleSetMainInfoDictionary(nullptr);
        useMainBundle(builtViewBundle());
    }

    // A view for the unit, held by the test (the factory's autoreleased one, retained).
    NSRef<QuillaneCocoaUIView> makeView(AudioUnit au) {
        // The inner pool drains after the returned reference has been made, so the factory's
        // autoreleased claim is gone when the caller gets the view. The test can then destroy an
        // ordinary view by emptying its reference, which the teardown tests depend on.
        NSAutoreleasePool inner;
        auto* v = dynamic_cast<QuillaneCocoaUIView*>(factory->uiViewForAudioUnit(au, NSSize{800, 600}));
        return NSRef<QuillaneCocoaUIView>::retain(v);
    }
    // The cast is unchecked. It holds because SetUp allocates the object from the class registered
    // under this very name.
    QuillaneCocoaUI* factoryInstance() const { return static_cast<QuillaneCocoaUI*>(factoryObject_.get()); }

    // Moves the test clock on and then runs the main loop, in that order, so that whatever the
    // move makes due is handled in the same call. Tests call it between changing a parameter and
    // reading the view's copy of it.
    void settle() {
        clock.advance(1.0);
        runMainLoop();
    }

    TestClock clock;
    TunerInstance unit;
    // Borrowed: the same object as factoryObject_ seen through its protocol, valid only until
    // TearDown empties that reference.
    AUCocoaUIBase* factory = nullptr;
    std::vector<std::string> log;

  private:
    std::unique_ptr<NSAutoreleasePool> pool_;
    NSRef<NSObject> factoryObject_;
};

// Asks the same questions twice, through the C++ protocol and by selector. By selector the version
// comes back boxed in an NSNumber, hence the cast before comparing.
TEST_F(ViewLifecycle, HostsReachTheFactoryByNameAndProtocol) {
    EXPECT_EQ(factory->interfaceVersion(), 0u);
    NSObject* object = factoryInstance();
    ASSERT_TRUE(object->respondsToSelector("interfaceVersion"));
    EXPECT_EQ(dynamic_cast<NSNumber*>(object->performSelector("interfaceVersion"))->intValue(), 0);
    EXPECT_EQ(object->description()->stdString(), "Quillane Cocoa UI");
    EXPECT_EQ(dynamic_cast<NSString*>(object->performSelector("description"))->stdString(),
              "Quillane Cocoa UI");
}

TEST_F(ViewLifecycle, MakesABoundViewOfTheLayoutsSizeWithEveryOutletAndAction) {
    NSRef<QuillaneCocoaUIView> view = makeView(unit.get());
    ASSERT_TRUE(view);
    QuillaneCocoaUIView* v = view.get();
    // The outlet is only a hand-over point for the layout: it must be empty again once the factory
    // has returned the view.
    EXPECT_EQ(factoryInstance()->uiFreshlyLoadedView, nullptr);
    EXPECT_EQ(v->frame().size.width, 480.0); // the host's preferred size is not applied
    EXPECT_EQ(v->frame().size.height, 262.0);
    EXPECT_EQ(v->mAU, unit.get());
    EXPECT_EQ(unit.registration(kTunerProperty_BlockCallback),
              reinterpret_cast<void*>(&TunerBlockDispatcher));
    EXPECT_EQ(unit.registration(kTunerProperty_BlockCallbackContext), v);
    // The message is evaluated only when the check fails, that is when the log has a line, so
    // front() is never called on an empty vector.
    EXPECT_TRUE(log.empty()) << log.front();

    const NSView* outlets[] = {v->uiActualPitchText,
                               v->uiIdealPitchText,
                               v->uiDiffPitchText,
                               v->uiCentText,
                               v->uiNoteText,
                               v->uiAccidentalText,
                               v->uiOctaveText,
                               v->uiTransposeText,
                               v->mLevel0,
                               v->mLevel1,
                               v->mLevel2,
                               v->mLevel3,
                               v->mLevel4,
                               v->mLevel5,
                               v->mLevel6,
                               v->mLevel7,
                               v->mFlat4,
                               v->mFlat3,
                               v->mFlat2,
                               v->mFlat1,
                               v->mFlat0,
                               v->mNatural,
                               v->mSharp0,
                               v->mSharp1,
                               v->mSharp2,
                               v->mSharp3,
                               v->mSharp4,
                               v->uiTuningPopUpButton,
                               v->mTonicPopUpButton,
                               v->uiReferencePitchText,
                               v->uiReferencePitchStepper,
                               v->mTransposePopUpButton};
    // Collects the addresses to catch two outlets connected to one control: each would pass the
    // null and superview checks, but the set would end up smaller than the array.
    std::set<const NSView*> distinct;
    for (std::size_t i = 0; i < std::size(outlets); ++i) {
        EXPECT_NE(outlets[i], nullptr) << "outlet " << i;
        // A null outlet has only failed a non-fatal check at this point, so it must not be
        // followed here.
        EXPECT_EQ(outlets[i] ? outlets[i]->superview() : nullptr, v) << "outlet " << i;
        distinct.insert(outlets[i]);
    }
    EXPECT_EQ(distinct.size(), std::size(outlets));

    const std::pair<NSControl*, const char*> actions[] = {
        {v->uiReferencePitchStepper, "iaReferencePitchUpDown:"},
        {v->uiReferencePitchText, "iaReferencePitchChanged:"},
        {v->uiTuningPopUpButton, "iaTuningChanged:"},
        {v->mTonicPopUpButton, "iaTonicChanged:"},
        {v->mTransposePopUpButton, "iaTransposeChanged:"}};
    // Actions are compared as text, not by pointer, and the trailing colon is part of the name.
    for (const auto& [control, action] : actions) {
        EXPECT_EQ(control->target(), v) << action;
        EXPECT_STREQ(control->action(), action);
    }

    // The layout's choices that the binding relies on: the tuning pop-up's two fixed items come first, the
    // transpose items run -11 ... +11 in order, the stepper cannot leave the parameter's range, and the
    // reference field shows tenths of a hertz.
    EXPECT_EQ(v->uiTuningPopUpButton->itemTitleAtIndex(0)->stdString(), "Equal Temperament");
    // Binding adds one item for each temperament after the two fixed ones, so a table without an
    // item, or an item without a table, breaks this sum.
    EXPECT_EQ(v->uiTuningPopUpButton->numberOfItems(), 2 + v->mTemperamentCount);
    ASSERT_EQ(v->mTransposePopUpButton->numberOfItems(), 23);
    for (int i = 0; i < 23; ++i) {
        // Only the part of the title before its first space is compared: index 0 must read "-11",
        // index 11 "0" and index 22 "+11". A title without a space is compared whole.
        const std::string title = v->mTransposePopUpButton->itemTitleAtIndex(i)->stdString();
        const int value = i - 11;
        const std::string number = value > 0 ? "+" + std::to_string(value) : std::to_string(value);
        EXPECT_EQ(title.substr(0, title.find(' ')), number) << title;
    }
    // Index 11 stands for 11 - 11 = 0, so a fresh view starts untransposed.
    EXPECT_EQ(v->mTransposePopUpButton->indexOfSelectedItem(), 11);
    EXPECT_GE(v->uiReferencePitchStepper->minValue(), 349.0);
    EXPECT_LE(v->uiReferencePitchStepper->maxValue(), 499.9);
    EXPECT_EQ(v->uiReferencePitchText->numberFormat(), "%.1f");
    EXPECT_TRUE(v->uiReferencePitchText->isEditable());
    settle();
    EXPECT_EQ(text(v->uiReferencePitchText), "440.0");
}

// ---- A layout that cannot be used -----------------------------------------------------------------------

struct LayoutCase {
    // Becomes part of the test's name through labelOf, so it must be unique within the suite and
    // made of characters that a test name allows.
    const char* label;
    const char* contents; // null: no layout file at all
    std::size_t logLines;
};

class ViewLifecycleLayout : public ViewLifecycle, public testing::WithParamInterface<LayoutCase> {};

// Whatever is wrong with the layout, the caller gets null, the factory's outlet stays empty and
// the unit is left without a registration, so a partly loaded view cannot linger.
TEST_P(ViewLifecycleLayout, YieldsNoView) {
    TemporaryBundle bundle;
    if (GetParam().contents) bundle.write("QuillaneUI.ui", GetParam().contents);
    useMainBundle(bundle.path());
    // Declared after the temporary bundle, so it drains before the bundle's folder is removed.
    NSAutoreleasePool inner;
    EXPECT_EQ(factory->uiViewForAudioUnit(unit.get(), NSSize{}), nullptr);
    ASSERT_EQ(log.size(), GetParam().logLines);
    if (!log.empty()) {
        EXPECT_EQ(log[0], "Unable to load nib for view.");
    }
    EXPECT_EQ(factoryInstance()->uiFreshlyLoadedView, nullptr);
    EXPECT_EQ(unit.registration(kTunerProperty_BlockCallbackContext), nullptr);
}

// The cases fail at different stages: no file, a file that cannot be parsed, and a well-formed
// layout whose sender and receiver exist but whose action does not. One unknown action is enough
// to reject the whole layout.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ViewLifecycleLayout,
    testing::Values(
        LayoutCase{"Missing", nullptr, 1}, LayoutCase{"NotXml", "<ui version=\"4.0\"><widget", 1},
        LayoutCase{"UnknownAction",
                   "<ui version=\"4.0\"><widget class=\"QuillaneCocoaUIView\" name=\"uiFreshlyLoadedView\">"
                   "<widget class=\"NSStepper\" name=\"uiReferencePitchStepper\"/></widget><connections>"
                   "<connection><sender>uiReferencePitchStepper</sender><receiver>uiFreshlyLoadedView"
                   "</receiver><slot>iaNoSuchAction(id)</slot></connection></connections></ui>",
                   1},
        // Loads, but the view fills no outlet of the factory: nothing to bind, nothing logged.
        LayoutCase{"ViewInNoOutlet",
                   "<ui version=\"4.0\"><widget class=\"QuillaneCocoaUIView\" name=\"someView\"/></ui>", 0}),
    labelOf<LayoutCase>);

// The built layout is in place here, so the null unit alone is the reason for the null view.
// Unlike a layout failure, it is not logged.
TEST_F(ViewLifecycle, NoUnitNoView) {
    NSAutoreleasePool inner;
    EXPECT_EQ(factory->uiViewForAudioUnit(nullptr, NSSize{}), nullptr);
    EXPECT_TRUE(log.empty());
}

// ---- The GarageBand 1.x host ----------------------------------------------------------------------------

struct HostCase {
    const char* label;
    const char* identifier;
    const char* version; // null: no "CFBundleVersion"
    // Whether views made under this host must stay alive after the host has released them.
    bool keeps;
};

class ViewLifecycleHost : public ViewLifecycle, public testing::WithParamInterface<HostCase> {};

TEST_P(ViewLifecycleHost, KeepsViewsForeverOnlyInGarageBandOne) {
    // These callbacks make the dictionary retain its keys and values, which is why each string can
    // be released as soon as it has been set.
    CFMutableDictionaryRef info = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                            &kCFTypeDictionaryValueCallBacks);
    CFStringRef identifier = CFStringCreateWithCString(nullptr, GetParam().identifier, kCFStringEncodingUTF8);
    CFDictionarySetValue(info, kCFBundleIdentifierKey, identifier);
    CFRelease(identifier);
    if (GetParam().version) {
        CFStringRef version = CFStringCreateWithCString(nullptr, GetParam().version, kCFStringEncodingUTF8);
        CFDictionarySetValue(info, kCFBundleVersionKey, version);
        CFRelease(version);
    }
    CFBundleSetMainInfoDictionary(info);
    CFRelease(info);
    ASSERT_EQ(QuillaneCocoaUI::hostKeepsViews(), GetParam().keeps);

    // The temporary reference dies at the end of this statement. Unless the host keeps views, the
    // pointer is from then on just an address to compare and must not be followed.
    QuillaneCocoaUIView* made = makeView(unit.get()).get(); // the host has let go of it here
    ASSERT_NE(made, nullptr);
    NSArray* kept = QuillaneCocoaUI::keptViews();
    // Looks for this one view instead of checking whether the list is empty, because the list
    // belongs to the class and may still hold views from an earlier case. It may also be null,
    // which counts as not kept.
    EXPECT_EQ(kept && kept->containsObject(made), GetParam().keeps);
    // A destroyed view has cleared its registration; a kept one is still registered.
    EXPECT_EQ(unit.registration(kTunerProperty_BlockCallbackContext), GetParam().keeps ? made : nullptr);
}

// Identifier and version must both match: "10.3" begins with the digit 1 yet is not version one, a
// missing version does not count as one, and "1.0" under another identifier keeps nothing.
INSTANTIATE_TEST_SUITE_P(Hosts, ViewLifecycleHost,
                         testing::Values(HostCase{"GarageBand101", "com.apple.garageband", "1.0.1", true},
                                         HostCase{"GarageBand103", "com.apple.garageband", "10.3", false},
                                         HostCase{"GarageBandWithoutVersion", "com.apple.garageband", nullptr,
                                                  false},
                                         HostCase{"OtherHostVersionOne", "org.example.host", "1.0", false}),
                         labelOf<HostCase>);

// ---- Binding again ---------------------------------------------------------------------------------------

TEST_F(ViewLifecycle, BindingTwiceSetsUpTemperamentsOnceAndListensAndRegistersAgain) {
    NSRef<QuillaneCocoaUIView> view = makeView(unit.get());
    ASSERT_TRUE(view);
    const NSInteger items = view->uiTuningPopUpButton->numberOfItems();
    const SInt32 tables = view->mTemperamentCount;
    // The property's value is itself a pointer, so clearing it means passing the address of a null
    // pointer. With both registrations wiped, the checks after setAU can pass only if it registers
    // again.
    void* const none = nullptr;
    for (AudioUnitPropertyID id : {kTunerProperty_BlockCallback, kTunerProperty_BlockCallbackContext})
        AudioUnitSetProperty(unit.get(), id, kAudioUnitScope_Global, 0, &none, sizeof none);

    view->setAU(unit.get());
    EXPECT_EQ(view->uiTuningPopUpButton->numberOfItems(), items);
    EXPECT_EQ(view->mTemperamentCount, tables);
    EXPECT_EQ(unit.registration(kTunerProperty_BlockCallback),
              reinterpret_cast<void*>(&TunerBlockDispatcher));
    EXPECT_EQ(unit.registration(kTunerProperty_BlockCallbackContext), view.get());
    // Lets the updates from binding finish first, so that the 7 read below can only come from the
    // announcement.
    settle();
    ASSERT_EQ(unit.announce(kParam_Tonic, 7.0f), noErr);
    settle();
    EXPECT_EQ(view->mTonic, 7);
}

TEST_F(ViewLifecycle, RebindingToASecondUnitStopsTheFirstFromReachingTheView) {
    TunerInstance second;
    NSRef<QuillaneCocoaUIView> view = makeView(unit.get());
    ASSERT_TRUE(view);
    // Set before the view is bound to this unit, so the 3 expected below shows that binding picks
    // up the values a unit already has.
    ASSERT_EQ(second.setParameter(kParam_Transpose, 3.0f), noErr);
    view->setAU(second.get());
    settle();
    EXPECT_EQ(view->mTranspose, 3);
    EXPECT_EQ(unit.registration(kTunerProperty_BlockCallback), nullptr);
    EXPECT_EQ(unit.registration(kTunerProperty_BlockCallbackContext), nullptr);
    EXPECT_EQ(second.registration(kTunerProperty_BlockCallbackContext), view.get());
    // A listener left on the first unit would turn the view's 3 into -5.
    ASSERT_EQ(unit.announce(kParam_Transpose, -5.0f), noErr);
    settle();
    EXPECT_EQ(view->mTranspose, 3);
    view = {}; // before the second unit goes
}

// Rebinding to the unit already bound writes both properties again, so a host's property listener hears of
// each; the blocks that unit queued before are still its own and arrive.
TEST_F(ViewLifecycle, BindingToTheSameUnitAgainRegistersAgainAndKeepsItsBlocks) {
    NSRef<QuillaneCocoaUIView> view = makeView(unit.get());
    ASSERT_TRUE(view);
    int changes = 0;
    const AudioUnitPropertyListenerProc heard = [](void* count, AudioUnit, AudioUnitPropertyID,
                                                   AudioUnitScope,
                                                   AudioUnitElement) { ++*static_cast<int*>(count); };
    for (AudioUnitPropertyID id : {kTunerProperty_BlockCallback, kTunerProperty_BlockCallbackContext})
        ASSERT_EQ(AudioUnitAddPropertyListener(unit.get(), id, heard, &changes), noErr);
    ASSERT_EQ(unit.prepare(44100, 1, pulsesEvery100), noErr);
    ASSERT_EQ(unit.render(2405), noErr);
    view->setAU(unit.get());
    EXPECT_EQ(changes, 2); // the callback, then the context, set again
    EXPECT_EQ(unit.registration(kTunerProperty_BlockCallbackContext), view.get());
    runMainLoop();
    EXPECT_EQ(view->mFrequency, 441.0f);
    for (AudioUnitPropertyID id : {kTunerProperty_BlockCallback, kTunerProperty_BlockCallbackContext})
        AudioUnitRemovePropertyListenerWithUserData(unit.get(), id, heard, &changes);
}

// A block the first unit queued just before the view was rebound would be measured at the second unit's
// sample rate (a 441 Hz block read at 96 kHz gives 960 Hz): it is dropped, and the second unit's arrive.
TEST_F(ViewLifecycle, BlocksAFormerUnitQueuedAreDroppedAfterRebinding) {
    TunerInstance second;
    NSRef<QuillaneCocoaUIView> view = makeView(unit.get());
    ASSERT_TRUE(view);
    ASSERT_EQ(unit.prepare(44100, 1, pulsesEvery100), noErr);
    ASSERT_EQ(second.prepare(96000, 1, pulsesEvery100), noErr);
    ASSERT_EQ(unit.render(2405), noErr); // queued, not yet delivered
    view->setAU(second.get());
    runMainLoop();
    EXPECT_EQ(view->mFrequency, 440.0f);
    ASSERT_EQ(second.render(4096), noErr);
    ASSERT_EQ(second.render(1140), noErr); // 5236 frames: one block at 96 kHz
    runMainLoop();
    EXPECT_EQ(view->mFrequency, 960.0f);
    view = {}; // before the second unit goes
}

// The unit has room for one registration, and the view bound last holds it. A view that goes may
// therefore clear it only while it is still its own, or the remaining editor would stop receiving
// blocks.
TEST_F(ViewLifecycle, AnEditorThatGoesLeavesALaterEditorsRegistrationAlone) {
    NSRef<QuillaneCocoaUIView> first = makeView(unit.get());
    NSRef<QuillaneCocoaUIView> second = makeView(unit.get());
    ASSERT_TRUE(first && second);
    first = {};
    EXPECT_EQ(unit.registration(kTunerProperty_BlockCallbackContext), second.get());
    second = {};
    EXPECT_EQ(unit.registration(kTunerProperty_BlockCallback), nullptr);
    EXPECT_EQ(unit.registration(kTunerProperty_BlockCallbackContext), nullptr);
}

// ---- The block hand-off -----------------------------------------------------------------------------------

// On the render thread a block costs its copy and one queued message: no callable, no list of modes.
TEST_F(ViewLifecycle, AHandedOffBlockCostsItsCopyAndOneQueuedMessage) {
    NSRef<QuillaneCocoaUIView> view = makeView(unit.get());
    ASSERT_TRUE(view);
    const std::vector<float> samples(2405, 0.5f);
    TunerBlockDispatcher(view.get(), samples.data(), 2405); // the mode list is made with the first block
    std::size_t copy = 0;
    {
        AllocationCounter::Scope scope;
        NSData::newDataWithBytes(samples.data(), samples.size() * 4)->release();
        copy = scope.count();
    }
    constexpr std::size_t kBlocks = 50;
    AllocationCounter::Scope scope;
    for (std::size_t i = 0; i < kBlocks; ++i)
        TunerBlockDispatcher(view.get(), samples.data(), 2405);
    const std::size_t made = scope.count();
    EXPECT_GE(copy, 1u);
    EXPECT_EQ(made, kBlocks * (copy + 1));
    runMainLoop();
    EXPECT_EQ(view->mPeak, 89);
}

struct HandOffCase {
    const char* label;
    bool copySucceeds; // the allocation that fails: the block's copy, or the queued message after it
};

class ViewLifecycleHandOff : public ViewLifecycle, public testing::WithParamInterface<HandOffCase> {};

// Block k of the input holds pulses of height 1/8, 1/4, 1/2, 1 (levels 77, 83, 89, 96), 100 frames apart.
// Every call renders 1000 frames (an unchanged frame count allocates nothing in the unit), so each block ends
// inside a call that goes on after it.
TEST_P(ViewLifecycleHandOff, AFailedAllocationDropsThatBlockAndTheNextOnesArriveWhole) {
    NSRef<QuillaneCocoaUIView> view = makeView(unit.get());
    ASSERT_TRUE(view);
    ASSERT_EQ(unit.prepare(44100, 2,
                           [](UInt64 n) {
                               const int k = static_cast<int>(std::min<UInt64>(n / 2405, 3));
                               return n % 100 == 50 ? std::ldexp(1.0f, k - 3) : -0.01f;
                           }),
              noErr);
    std::size_t copy = 0;
    if (GetParam().copySucceeds) {
        const std::vector<float> samples(2405);
        AllocationCounter::Scope scope;
        NSData::newDataWithBytes(samples.data(), samples.size() * 4)->release();
        copy = scope.count();
    }
    // Renders up to and past the end of block k, making the hand-off of that block fail when asked.
    auto renderBlock = [&](UInt64 k, bool failing) {
        while (unit.framesRendered() < 2405 * (k + 1)) {
            const bool ending = unit.framesRendered() + 1000 >= 2405 * (k + 1);
            if (ending && failing) AllocationCounter::failAllocationsAfter(copy, 1);
            const OSStatus status = unit.render(1000);
            AllocationCounter::failNextAllocations(0);
            ASSERT_EQ(status, noErr) << "block " << k;
        }
        runMainLoop();
    };
    renderBlock(0, false);
    EXPECT_EQ(view->mPeak, 77);
    renderBlock(1, true);
    EXPECT_EQ(view->mPeak, 77) << "the failed block is dropped";
    renderBlock(2, false);
    EXPECT_EQ(view->mPeak, 89);
    EXPECT_EQ(view->mFrequency, 441.0f);
    renderBlock(3, false);
    EXPECT_EQ(view->mPeak, 96);
    EXPECT_EQ(view->mFrequency, 441.0f);
}

INSTANTIATE_TEST_SUITE_P(Allocations, ViewLifecycleHandOff,
                         testing::Values(HandOffCase{"TheCopy", false}, HandOffCase{"TheMessage", true}),
                         labelOf<HandOffCase>);

// ---- Teardown ---------------------------------------------------------------------------------------------

TEST_F(ViewLifecycle, ADestroyedViewIsUnregisteredDeafAndGetsNoQueuedBlock) {
    NSRef<QuillaneCocoaUIView> view = makeView(unit.get());
    ASSERT_TRUE(view);
    // Kept as a bare address, the way a render call would hold the context it had read. After the
    // view is gone it serves only for the lookup in isLiveView.
    QuillaneCocoaUIView* const gone = view.get();
    // Blocks that were on their way when the view went, as from a render call that read the registration
    // just before it was cleared.
    const std::vector<float> samples(2405, 0.5f);
    for (int i = 0; i < 3; ++i)
        TunerBlockDispatcher(gone, samples.data(), 2405);
    EXPECT_TRUE(QuillaneCocoaUIView::isLiveView(gone));
    view = {};
    // The address now belongs to a destroyed view, so isLiveView has to answer from the address
    // alone, without reading the object.
    EXPECT_FALSE(QuillaneCocoaUIView::isLiveView(gone));
    EXPECT_EQ(unit.registration(kTunerProperty_BlockCallback), nullptr);
    EXPECT_EQ(unit.registration(kTunerProperty_BlockCallbackContext), nullptr);
    runMainLoop(); // the queued blocks find no live view and are dropped (the sanitizer build checks it)
    ASSERT_EQ(unit.announce(kParam_Tonic, 2.0f), noErr);
    settle(); // no listener is left to call the destroyed view
}

// A block still on its way names a destroyed view by its address: no view made soon after may have it. Once
// the grace has passed, the next view's creation gives the storage back, so editors opened and closed all day
// do not grow the process.
TEST_F(ViewLifecycle, ADestroyedViewsStorageIsHeldForItsGraceThenGivenBack) {
    auto make = [] {
        auto v = NSRef<QuillaneCocoaUIView>::adopt(
            static_cast<QuillaneCocoaUIView*>(QuillaneCocoaUIView::class_()->alloc()));
        v->initWithFrame(NSMakeRect(0, 0, 10, 10));
        return v;
    };
    std::set<const void*> destroyed;
    for (int i = 0; i < 40; ++i) {
        NSRef<QuillaneCocoaUIView> v = make();
        EXPECT_EQ(destroyed.count(v.get()), 0u) << "view " << i << " reuses a destroyed view's storage";
        destroyed.insert(v.get());
    }
    EXPECT_GE(QuillaneCocoaUIView::heldStorageCount(), 40u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    NSRef<QuillaneCocoaUIView> later = make();
    EXPECT_EQ(QuillaneCocoaUIView::heldStorageCount(), 0u);
}

} // namespace
