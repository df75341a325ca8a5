// SPDX-License-Identifier: MIT
// The component manager stand-in with fake units defined here: each client call reaches the right selector
// with the right arguments through the plug-in route and the older entry route; opening, closing, CanDo,
// dead and null instances, missing methods, wildcard lookup, and no allocation on the real-time calls.
// [test-thread]
#include "AudioToolbox/AUNames.h"
#include "AudioToolbox/AudioToolbox.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

// ---- What the fakes saw ---------------------------------------------------------------------------------

// One call as it reached a unit: the selector and each argument as the 8 bytes of its slot (a Float32 in the
// low 4 bytes), so that both routes can be compared with the same expectation.
// Fixed room, so that recording a call allocates nothing.
struct Seen {
    // Zero stands for "no call arrived". Tests clear the record and then look for 0 to show that a
    // unit was left alone, so a fake must not answer a real selector numbered 0.
    SInt16 selector = 0;
    UInt64 args[8] = {};
    int count = 0;
    void* self = nullptr;    // plug-in route: the interface pointer the method was called with
    void* storage = nullptr; // older route: the storage argument
    // Builds a vector and so allocates. It is for the comparison after a call and does not belong
    // in the recording path, which the allocation test measures.
    std::vector<UInt64> arguments() const { return std::vector<UInt64>(args, args + count); }
};
// Shared by both fakes and overwritten by each recorded call, so it shows the latest one alone. A
// test clears it after opening its unit and before the call it checks; otherwise an earlier test's
// record could pass for the new one.
Seen gSeen;
// Runs on for the whole program and is not reset, so tests compare it with a value noted earlier.
// A sparse lookup of the initialize selector adds two, because sparseLookup counts and then calls
// fullLookup, which counts again.
int gLookups = 0;

// The slot is zeroed first, so a narrow value leaves its upper bytes 0: 442.5f becomes 0x43DD4000
// and the SInt32 17 becomes 17. T must be trivially copyable and at most 8 bytes, or the copy
// would run past bits.
template <class T> UInt64 slot(const T& value) {
    UInt64 bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return bits;
}

// A status of each selector's own, so a test also sees the unit's answer come back.
constexpr OSStatus answerFor(SInt16 selector) {
    return 1000 + selector;
}

// ---- The plug-in fake -----------------------------------------------------------------------------------

template <SInt16 Selector, class Proc> struct Method;
// Takes the argument list A... out of the function pointer type, so the fake has the very
// signature the client call will use. The general template is declared without a body, so a Proc
// of another shape fails to compile instead of recording wrong slots.
template <SInt16 Selector, class... A> struct Method<Selector, OSStatus (*)(void*, A...)> {
    static OSStatus call(void* self, A... a) {
        // Starting from an empty record drops the slots of an earlier, longer call. The fold below
        // then fills args from left to right, with count as the next free index; more than 8
        // arguments would run past the array.
        gSeen = Seen{};
        gSeen.selector = Selector;
        gSeen.self = self;
        ((gSeen.args[gSeen.count++] = slot(a)), ...);
        return answerFor(Selector);
    }
};

// The lookup returns one common pointer type, so the real signature is lost here. The call is well
// defined only if the caller casts back to the same Proc, which is why fullLookup must pair each
// selector with its own Proc type.
template <SInt16 Selector, class Proc> AudioComponentMethod method() {
    return reinterpret_cast<AudioComponentMethod>(&Method<Selector, Proc>::call);
}

// Plays the plug-in's Lookup. A null answer means "not implemented", and the caller turns that
// into badComponentSelector. To cover a further client call, add its selector here as well as a
// row in kClientCalls.
AudioComponentMethod fullLookup(SInt16 selector) {
    ++gLookups;
    switch (selector) {
    case kAudioUnitInitializeSelect:
        return method<kAudioUnitInitializeSelect, AudioUnitInitializeProc>();
    case kAudioUnitUninitializeSelect:
        return method<kAudioUnitUninitializeSelect, AudioUnitUninitializeProc>();
    case kAudioUnitGetPropertyInfoSelect:
        return method<kAudioUnitGetPropertyInfoSelect, AudioUnitGetPropertyInfoProc>();
    case kAudioUnitGetPropertySelect:
        return method<kAudioUnitGetPropertySelect, AudioUnitGetPropertyProc>();
    case kAudioUnitSetPropertySelect:
        return method<kAudioUnitSetPropertySelect, AudioUnitSetPropertyProc>();
    case kAudioUnitGetParameterSelect:
        return method<kAudioUnitGetParameterSelect, AudioUnitGetParameterProc>();
    case kAudioUnitSetParameterSelect:
        return method<kAudioUnitSetParameterSelect, AudioUnitSetParameterProc>();
    case kAudioUnitResetSelect:
        return method<kAudioUnitResetSelect, AudioUnitResetProc>();
    case kAudioUnitAddPropertyListenerSelect:
        return method<kAudioUnitAddPropertyListenerSelect, AudioUnitAddPropertyListenerProc>();
    case kAudioUnitRenderSelect:
        return method<kAudioUnitRenderSelect, AudioUnitRenderProc>();
    case kAudioUnitAddRenderNotifySelect:
        return method<kAudioUnitAddRenderNotifySelect, AudioUnitAddRenderNotifyProc>();
    case kAudioUnitRemoveRenderNotifySelect:
        return method<kAudioUnitRemoveRenderNotifySelect, AudioUnitRemoveRenderNotifyProc>();
    case kAudioUnitScheduleParametersSelect:
        return method<kAudioUnitScheduleParametersSelect, AudioUnitScheduleParametersProc>();
    case kAudioUnitRemovePropertyListenerWithUserDataSelect:
        return method<kAudioUnitRemovePropertyListenerWithUserDataSelect,
                      AudioUnitRemovePropertyListenerWithUserDataProc>();
    default:
        return nullptr;
    }
}

// Implements initialize only.
AudioComponentMethod sparseLookup(SInt16 selector) {
    ++gLookups;
    return selector == kAudioUnitInitializeSelect ? fullLookup(selector) : nullptr;
}

// Tests assign a fresh PlugInLog to start from zero. That also puts openAnswer back to noErr,
// which matters because each open through fakeOpen reads it, including opens made by unrelated
// tests.
struct PlugInLog {
    int opens = 0;
    int closes = 0;
    void* openedSelf = nullptr;
    AudioComponentInstance openedInstance = nullptr;
    OSStatus openAnswer = noErr;
    const AudioComponentDescription* factoryDesc = nullptr;
};
PlugInLog gPlugIn;

// Counts and records before it answers, so a test that sets openAnswer to an error can still see
// that the open was tried. The expectation below requires the instance to be tied to its component
// before Open is called.
OSStatus fakeOpen(void* self, AudioComponentInstance instance) {
    ++gPlugIn.opens;
    gPlugIn.openedSelf = self;
    gPlugIn.openedInstance = instance;
    // A unit may ask for its own component while it opens.
    EXPECT_NE(AudioComponentInstanceGetComponent(instance), nullptr);
    return gPlugIn.openAnswer;
}
OSStatus fakeClose(void*) {
    ++gPlugIn.closes;
    return noErr;
}

// One static interface serves all instances made from a factory, so the fakes hold no state per
// unit, and a test can recognise the self argument by comparing it with this address.
AudioComponentPlugInInterface gFullInterface = {fakeOpen, fakeClose, fullLookup, nullptr};
AudioComponentPlugInInterface gSparseInterface = {fakeOpen, fakeClose, sparseLookup, nullptr};

AudioComponentPlugInInterface* fullFactory(const AudioComponentDescription* desc) {
    // Keeps the pointer, not a copy. The opening test reads through it after the open has
    // returned, so the description passed to a factory has to stay valid beyond the factory call.
    gPlugIn.factoryDesc = desc;
    return &gFullInterface;
}
AudioComponentPlugInInterface* sparseFactory(const AudioComponentDescription*) {
    return &gSparseInterface;
}
AudioComponentPlugInInterface* nullFactory(const AudioComponentDescription*) {
    return nullptr;
}

// ---- The older-entry fake -------------------------------------------------------------------------------

struct EntryLog {
    std::vector<SInt16> selectors;
    ComponentInstance openedInstance = nullptr;
    // Starts at a value the open call should not deliver, so that the expected size of 0 can come
    // only from a recorded open and not from an untouched field.
    UInt8 openParamSize = 0xFF;
    void* closedStorage = nullptr;
    ComponentResult openAnswer = noErr;
};
EntryLog gEntry;
int gEntryStorage = 0; // the "unit object" the entry keeps as its storage

// One function serves all selectors of the older route, telling them apart by params->what. The
// negative ones are the component manager's own requests and get their own cases; anything else is
// taken as a unit call and recorded in gSeen.
ComponentResult fakeEntry(ComponentParameters* params, void* storage) {
    // Only negative selectors go into the vector, since push_back may allocate. Render and
    // GetParameter have positive selectors and pass by, which keeps the fake itself from spoiling
    // the allocation count.
    if (params->what < 0) gEntry.selectors.push_back(params->what);
    switch (params->what) {
    case kComponentOpenSelect:
        gEntry.openedInstance = reinterpret_cast<ComponentInstance>(params->params[0]);
        gEntry.openParamSize = params->paramSize;
        // Storage is set only when the open succeeds. From then on the manager hands this pointer
        // back as the storage argument, and the tests look for it both on unit calls and on close.
        if (gEntry.openAnswer == noErr) SetComponentInstanceStorage(gEntry.openedInstance, &gEntryStorage);
        return gEntry.openAnswer;
    case kComponentCloseSelect:
        gEntry.closedStorage = storage;
        return noErr;
    case kComponentCanDoSelect: {
        SInt16 asked = 0;
        // The selector in question is in slot 1, after the instance in slot 0. Copying two bytes
        // takes the low half of the 8-byte slot, which is where a little-endian machine keeps an
        // SInt16.
        std::memcpy(&asked, &params->params[1], sizeof asked);
        return asked == kAudioUnitRenderSelect || asked == kComponentVersionSelect;
    }
    case kComponentVersionSelect:
        return 0x00020200;
    default: {
        gSeen = Seen{};
        gSeen.selector = params->what;
        gSeen.storage = storage;
        // paramSize counts the bytes of the arguments without the instance, at 8 per slot. Render
        // has five arguments after the unit, so 40 bytes give a count of 5; Initialize has none
        // and gives 0.
        gSeen.count = params->paramSize / 8;
        // Skips the 4-byte header and the instance slot: argument 0 is at byte 12, argument 1 at
        // byte 20. These offsets are not multiples of 8, hence the memcpy in place of a UInt64
        // read. The bound of 8 is the room in args.
        for (int k = 0; k < gSeen.count && k < 8; ++k)
            std::memcpy(&gSeen.args[k], reinterpret_cast<const unsigned char*>(params) + 4 + 8 * (k + 1), 8);
        // params[0] is the instance the call was made on.
        gSeen.self = reinterpret_cast<void*>(params->params[0]);
        return answerFor(params->what);
    }
    }
}

// ---- Registration of the fakes --------------------------------------------------------------------------

// Manufacturer codes of this program only, so registrations of other tests never match.
constexpr OSType code(const char (&c)[5]) {
    // The first character goes into the top byte, so "QTst" gives 0x51547374. The parameter type
    // takes an array of five chars, four letters and the terminator, so a literal of another
    // length does not compile.
    return (OSType(c[0]) << 24) | (OSType(c[1]) << 16) | (OSType(c[2]) << 8) | OSType(c[3]);
}

// The last field, the flags mask, stays 0. In a search that means flags are ignored, so
// describe(0, 0, maker) also finds a component registered with a flag; a search by flags has to
// fill in the description itself.
AudioComponentDescription describe(OSType type, OSType subtype, OSType manufacturer, UInt32 flags = 0) {
    return AudioComponentDescription{type, subtype, manufacturer, flags, 0};
}

// Type and manufacturer are the same for all fakes registered here and by registeredEntry, so the
// subtype is what tells them apart. Give each new fake a subtype of its own.
AudioComponent registered(AudioComponentFactoryFunction factory, OSType subtype) {
    auto desc = describe(kAudioUnitType_Effect, subtype, code("QTst"));
    return AudioComponentRegister(&desc, CFSTR("Quillane: Fake"), 0x00010000, factory);
}

AudioComponent registeredEntry(OSType subtype) {
    auto desc = describe(kAudioUnitType_Effect, subtype, code("QTst"));
    return AudioComponentRegisterEntry(&desc, CFSTR("Quillane: Fake Entry"), 0x00010001, fakeEntry);
}

enum class Route { PlugIn, Entry };
void PrintTo(Route r, std::ostream* os) {
    *os << (r == Route::PlugIn ? "PlugIn" : "Entry");
}

// The statics register both fakes on the first call, whichever route is asked for, and later calls
// return the same components. Tests rely on that when they compare a unit's component with the one
// returned here.
AudioComponent componentFor(Route route) {
    static AudioComponent plugIn = registered(fullFactory, code("Full"));
    static AudioComponent entry = registeredEntry(code("Entr"));
    return route == Route::PlugIn ? plugIn : entry;
}

// Uses EXPECT because a fatal assertion cannot be used in a function that returns a value. After a
// failure the result may be null, so callers check it before use. The caller also disposes the
// unit.
AudioUnit open(Route route) {
    AudioUnit unit = nullptr;
    EXPECT_EQ(AudioComponentInstanceNew(componentFor(route), &unit), noErr);
    return unit;
}

// ---- Each client call through both routes ---------------------------------------------------------------

// Addresses handed through untouched; the fakes never follow them.
template <class T> T* fakePointer(std::uintptr_t n) {
    // The address depends on n alone, not on T: 3 gives 0x3000 for any type. Different numbers
    // within one call make swapped pointers show up in the comparison.
    return reinterpret_cast<T*>(n * 0x1000);
}
UInt64 bitsOf(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}
// Only its address matters: the tests check that it arrives in the right slot, and the fakes do
// not call it.
void listener(void*, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {}
OSStatus renderNotify(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32,
                      AudioBufferList*) {
    return noErr;
}

// args lists what should arrive after the unit, in the order of the selector's signature. The unit
// itself is left out and is checked separately on the entry route.
struct ClientCallCase {
    const char* label;
    SInt16 selector;
    std::function<OSStatus(AudioUnit)> call;
    std::vector<UInt64> args;
};

void PrintTo(const ClientCallCase& c, std::ostream* os) {
    *os << c.label;
}

// One row per client call, with SetProperty listed twice: the removal row shows that a null
// pointer and size 0 still arrive as two zero slots. A new row needs its selector in fullLookup
// too, or the plug-in route finds no method.
const ClientCallCase kClientCalls[] = {
    {"Initialize", kAudioUnitInitializeSelect, [](AudioUnit u) { return AudioUnitInitialize(u); }, {}},
    {"Uninitialize", kAudioUnitUninitializeSelect, [](AudioUnit u) { return AudioUnitUninitialize(u); }, {}},
    {"GetPropertyInfo",
     kAudioUnitGetPropertyInfoSelect,
     [](AudioUnit u) {
         return AudioUnitGetPropertyInfo(u, 64000, 0, 3, fakePointer<UInt32>(1), fakePointer<Boolean>(2));
     },
     {64000, 0, 3, bitsOf(fakePointer<UInt32>(1)), bitsOf(fakePointer<Boolean>(2))}},
    {"GetProperty",
     kAudioUnitGetPropertySelect,
     [](AudioUnit u) {
         return AudioUnitGetProperty(u, 8, 2, 0, fakePointer<void>(3), fakePointer<UInt32>(4));
     },
     {8, 2, 0, bitsOf(fakePointer<void>(3)), bitsOf(fakePointer<UInt32>(4))}},
    {"SetProperty",
     kAudioUnitSetPropertySelect,
     [](AudioUnit u) { return AudioUnitSetProperty(u, 64001, 0, 0, fakePointer<void>(5), 8); },
     {64001, 0, 0, bitsOf(fakePointer<void>(5)), 8}},
    {"SetPropertyRemoval",
     kAudioUnitSetPropertySelect,
     [](AudioUnit u) { return AudioUnitSetProperty(u, 64000, 0, 0, nullptr, 0); },
     {64000, 0, 0, 0, 0}},
    {"GetParameter",
     kAudioUnitGetParameterSelect,
     [](AudioUnit u) { return AudioUnitGetParameter(u, 3, 0, 0, fakePointer<AudioUnitParameterValue>(6)); },
     {3, 0, 0, bitsOf(fakePointer<AudioUnitParameterValue>(6))}},
    {"SetParameter",
     kAudioUnitSetParameterSelect,
     [](AudioUnit u) { return AudioUnitSetParameter(u, 0, 0, 0, 442.5f, 17); },
     {0, 0, 0, slot(442.5f), 17}},
    {"Reset", kAudioUnitResetSelect, [](AudioUnit u) { return AudioUnitReset(u, 1, 2); }, {1, 2}},
    {"AddPropertyListener",
     kAudioUnitAddPropertyListenerSelect,
     [](AudioUnit u) { return AudioUnitAddPropertyListener(u, 21, listener, fakePointer<void>(7)); },
     {21, bitsOf(reinterpret_cast<void*>(&listener)), bitsOf(fakePointer<void>(7))}},
    {"RemovePropertyListenerWithUserData",
     kAudioUnitRemovePropertyListenerWithUserDataSelect,
     [](AudioUnit u) {
         return AudioUnitRemovePropertyListenerWithUserData(u, 21, listener, fakePointer<void>(7));
     },
     {21, bitsOf(reinterpret_cast<void*>(&listener)), bitsOf(fakePointer<void>(7))}},
    {"AddRenderNotify",
     kAudioUnitAddRenderNotifySelect,
     [](AudioUnit u) { return AudioUnitAddRenderNotify(u, renderNotify, fakePointer<void>(8)); },
     {bitsOf(reinterpret_cast<void*>(&renderNotify)), bitsOf(fakePointer<void>(8))}},
    {"RemoveRenderNotify",
     kAudioUnitRemoveRenderNotifySelect,
     [](AudioUnit u) { return AudioUnitRemoveRenderNotify(u, renderNotify, fakePointer<void>(8)); },
     {bitsOf(reinterpret_cast<void*>(&renderNotify)), bitsOf(fakePointer<void>(8))}},
    {"ScheduleParameters",
     kAudioUnitScheduleParametersSelect,
     [](AudioUnit u) { return AudioUnitScheduleParameters(u, fakePointer<AudioUnitParameterEvent>(9), 2); },
     {bitsOf(fakePointer<AudioUnitParameterEvent>(9)), 2}},
    {"Render",
     kAudioUnitRenderSelect,
     [](AudioUnit u) {
         // The expected list below names these pointers as fakePointer<void>, which gives equal
         // bits because the type does not change the address: 10 is 0xA000 in both places.
         return AudioUnitRender(u, fakePointer<AudioUnitRenderActionFlags>(10),
                                fakePointer<AudioTimeStamp>(11), 0, 512, fakePointer<AudioBufferList>(12));
     },
     {bitsOf(fakePointer<void>(10)), bitsOf(fakePointer<void>(11)), 0, 512, bitsOf(fakePointer<void>(12))}},
};

// Combines the 15 rows with both routes, so each test below runs 30 times and the same expected
// arguments hold for the two ways of calling.
class AudioToolboxClientCall : public testing::TestWithParam<std::tuple<ClientCallCase, Route>> {};

TEST_P(AudioToolboxClientCall, ReachesTheSelectorWithItsArguments) {
    const auto& [c, route] = GetParam();
    AudioUnit unit = open(route);
    ASSERT_NE(unit, nullptr);
    gSeen = Seen{};
    EXPECT_EQ(c.call(unit), answerFor(c.selector)) << AUNames::selector(c.selector);
    EXPECT_EQ(gSeen.selector, c.selector) << AUNames::selector(gSeen.selector);
    EXPECT_EQ(gSeen.arguments(), c.args);
    if (route == Route::PlugIn) {
        EXPECT_EQ(gSeen.self, &gFullInterface);
    } else {
        EXPECT_EQ(gSeen.self, unit); // params[0]
        EXPECT_EQ(gSeen.storage, &gEntryStorage);
    }
    EXPECT_EQ(AudioComponentInstanceDispose(unit), noErr);
}

// A handle must still be recognised as dead after its dispose. The cleared record proves that the
// refusal came before the call reached the fake.
TEST_P(AudioToolboxClientCall, AnswersBadComponentInstanceForNullAndDisposedUnits) {
    const auto& [c, route] = GetParam();
    AudioUnit unit = open(route);
    ASSERT_EQ(AudioComponentInstanceDispose(unit), noErr);
    gSeen = Seen{};
    EXPECT_EQ(c.call(nullptr), badComponentInstance);
    EXPECT_EQ(c.call(unit), badComponentInstance);
    EXPECT_EQ(gSeen.selector, 0) << "the unit was reached";
}

INSTANTIATE_TEST_SUITE_P(Calls, AudioToolboxClientCall,
                         testing::Combine(testing::ValuesIn(kClientCalls),
                                          testing::Values(Route::PlugIn, Route::Entry)),
                         [](const auto& p) {
                             // Test names must be unique and made of letters, digits and
                             // underscores, so the route is added to the label, as in
                             // Render_PlugIn.
                             return std::string(std::get<0>(p.param).label) +
                                    (std::get<1>(p.param) == Route::PlugIn ? "_PlugIn" : "_Entry");
                         });

// ---- Opening and closing --------------------------------------------------------------------------------

TEST(AudioToolboxInstance, PlugInRouteOpensWithTheInstanceAndClosesOnDispose) {
    gPlugIn = PlugInLog{};
    AudioComponent component = componentFor(Route::PlugIn);
    AudioUnit unit = open(Route::PlugIn);
    ASSERT_NE(unit, nullptr);
    AudioComponentDescription desc{};
    ASSERT_EQ(AudioComponentGetDescription(component, &desc), noErr);
    ASSERT_NE(gPlugIn.factoryDesc, nullptr);
    // Comparing raw bytes works because the description is five 32-bit fields with no padding
    // between them.
    EXPECT_EQ(std::memcmp(gPlugIn.factoryDesc, &desc, sizeof desc), 0);
    EXPECT_EQ(gPlugIn.opens, 1);
    EXPECT_EQ(gPlugIn.openedSelf, &gFullInterface);
    EXPECT_EQ(gPlugIn.openedInstance, unit);
    EXPECT_EQ(AudioComponentInstanceGetComponent(unit), component);
    EXPECT_EQ(gPlugIn.closes, 0);
    EXPECT_EQ(AudioComponentInstanceDispose(unit), noErr);
    EXPECT_EQ(gPlugIn.closes, 1);
    // A second dispose is refused and must not reach fakeClose again, so the close count stays at
    // 1.
    EXPECT_EQ(AudioComponentInstanceDispose(unit), badComponentInstance);
    EXPECT_EQ(gPlugIn.closes, 1);
    EXPECT_EQ(AudioComponentInstanceGetComponent(unit), nullptr);
}

TEST(AudioToolboxInstance, EntryRouteOpensWithSelectorMinusOneAndKeepsStorage) {
    gEntry = EntryLog{};
    AudioUnit unit = open(Route::Entry);
    ASSERT_NE(unit, nullptr);
    // The whole list is compared, so this also shows that opening sends the entry no other manager
    // request, such as a version query.
    EXPECT_EQ(gEntry.selectors, std::vector<SInt16>{kComponentOpenSelect});
    EXPECT_EQ(gEntry.openedInstance, unit);
    EXPECT_EQ(gEntry.openParamSize, 0);
    EXPECT_EQ(GetComponentInstanceStorage(unit), &gEntryStorage);
    EXPECT_EQ(CallComponentVersion(unit), 0x00020200);
    EXPECT_EQ(AudioComponentInstanceDispose(unit), noErr);
    EXPECT_EQ(gEntry.selectors.back(), kComponentCloseSelect);
    EXPECT_EQ(gEntry.closedStorage, &gEntryStorage);
    EXPECT_EQ(GetComponentInstanceStorage(unit), nullptr);
}

TEST(AudioToolboxInstance, AFailedOpenAnswersTheUnitsStatusAndNoInstance) {
    // Starts as a non-null value, so the null expected later can come only from the failing call
    // writing to it.
    AudioUnit unit = reinterpret_cast<AudioUnit>(1);
    gPlugIn = PlugInLog{};
    gPlugIn.openAnswer = kAudioUnitErr_FailedInitialization - 1;
    EXPECT_EQ(AudioComponentInstanceNew(componentFor(Route::PlugIn), &unit),
              kAudioUnitErr_FailedInitialization - 1);
    EXPECT_EQ(unit, nullptr);
    EXPECT_EQ(gPlugIn.closes, 0); // a failed Open cleans up after itself
    // Puts openAnswer back to noErr; otherwise later opens of the plug-in fake would fail as well.
    gPlugIn = PlugInLog{};

    gEntry = EntryLog{};
    gEntry.openAnswer = kAudio_MemFullError;
    EXPECT_EQ(AudioComponentInstanceNew(componentFor(Route::Entry), &unit), kAudio_MemFullError);
    EXPECT_EQ(unit, nullptr);
    gEntry = EntryLog{};

    static AudioComponent noInterface = registered(nullFactory, code("Null"));
    EXPECT_EQ(AudioComponentInstanceNew(noInterface, &unit), kAudioUnitErr_FailedInitialization);
    EXPECT_EQ(unit, nullptr);
    EXPECT_EQ(AudioComponentInstanceNew(nullptr, &unit), invalidComponentID);
    EXPECT_EQ(AudioComponentInstanceNew(noInterface, nullptr), kAudio_ParamError);
}

TEST(AudioToolboxInstance, MethodsAreLookedUpOnceAndMissingOnesAnswerBadComponentSelector) {
    static AudioComponent sparse = registered(sparseFactory, code("Sprs"));
    AudioUnit unit = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(sparse, &unit), noErr);
    // Noted after the open, when the methods have already been looked up. The calls that follow,
    // found or missing, must leave the count where it is.
    const int lookupsAtOpen = gLookups;
    EXPECT_EQ(AudioUnitInitialize(unit), answerFor(kAudioUnitInitializeSelect));
    EXPECT_EQ(AudioUnitRender(unit, nullptr, nullptr, 0, 0, nullptr), badComponentSelector);
    EXPECT_EQ(AudioUnitReset(unit, 0, 0), badComponentSelector);
    EXPECT_EQ(gLookups, lookupsAtOpen);
    EXPECT_TRUE(AudioComponentInstanceCanDo(unit, kAudioUnitInitializeSelect));
    EXPECT_FALSE(AudioComponentInstanceCanDo(unit, kAudioUnitRenderSelect));
    EXPECT_FALSE(AudioComponentInstanceCanDo(unit, kAudioUnitProcessSelect));
    EXPECT_FALSE(AudioComponentInstanceCanDo(unit, -3));
    EXPECT_EQ(CallComponentVersion(unit), badComponentSelector);
    EXPECT_EQ(AudioComponentInstanceDispose(unit), noErr);
}

TEST(AudioToolboxInstance, EntryRouteCanDoAsksTheEntry) {
    AudioUnit unit = open(Route::Entry);
    // Drops the open request, so that exactly the three CanDo requests below remain to be
    // compared.
    gEntry.selectors.clear();
    EXPECT_TRUE(AudioComponentInstanceCanDo(unit, kAudioUnitRenderSelect));
    EXPECT_TRUE(AudioComponentInstanceCanDo(unit, kComponentVersionSelect));
    EXPECT_FALSE(AudioComponentInstanceCanDo(unit, kAudioUnitProcessSelect));
    EXPECT_EQ(gEntry.selectors, std::vector<SInt16>(3, kComponentCanDoSelect));
    EXPECT_EQ(AudioComponentInstanceDispose(unit), noErr);
    EXPECT_FALSE(AudioComponentInstanceCanDo(unit, kAudioUnitRenderSelect));
    EXPECT_FALSE(AudioComponentInstanceCanDo(nullptr, kAudioUnitRenderSelect));
}

TEST(AudioToolboxInstance, RenderAndGetParameterAllocateNothing) {
    AudioUnit units[] = {open(Route::PlugIn), open(Route::Entry)};
    AudioUnitParameterValue value = 0;
    // Counting begins after both units are open, because opening may allocate and is not a
    // real-time call.
    quillane::test::AllocationCounter::Scope allocations;
    for (int i = 0; i < 1000; ++i)
        for (AudioUnit u : units) {
            AudioUnitRender(u, nullptr, nullptr, 0, 512, nullptr);
            AudioUnitGetParameter(u, 0, 0, 0, &value);
        }
    // Read before the disposals and expectations, whose own allocations would otherwise be
    // counted. The loop makes 1000 x 2 units x 2 calls, which is 4000.
    const std::size_t during = allocations.count();
    for (AudioUnit u : units)
        AudioComponentInstanceDispose(u);
    EXPECT_EQ(gSeen.selector, kAudioUnitGetParameterSelect); // the calls did reach the units
    EXPECT_EQ(during, 0u) << "allocations during 4000 real-time calls";
}

// ---- Finding components ---------------------------------------------------------------------------------

TEST(AudioToolboxRegistry, WildcardsAndFlagsFindTheMatchingComponents) {
    const OSType maker = code("QWld");
    auto d1 = describe(kAudioUnitType_Effect, code("aaaa"), maker, 0);
    auto d2 = describe(kAudioUnitType_Effect, code("bbbb"), maker, kAudioComponentFlag_SandboxSafe);
    auto d3 = describe(kAudioUnitType_Generator, code("aaaa"), maker, 0);
    AudioComponent c1 = AudioComponentRegister(&d1, CFSTR("Q: one"), 1, fullFactory);
    AudioComponent c2 = AudioComponentRegister(&d2, CFSTR("Q: two"), 2, fullFactory);
    AudioComponent c3 = AudioComponentRegister(&d3, CFSTR("Q: three"), 3, fullFactory);

    struct Search {
        AudioComponentDescription want;
        std::vector<AudioComponent> expected;
    };
    // A zero type or subtype matches anything. Flags count only where the mask has a bit: flag and
    // mask both set find c2, while the mask alone asks for the flag to be clear and finds c1 and
    // c3.
    const Search searches[] = {
        {describe(0, 0, maker), {c1, c2, c3}},
        {describe(kAudioUnitType_Effect, 0, maker), {c1, c2}},
        {describe(0, code("aaaa"), maker), {c1, c3}},
        {describe(kAudioUnitType_Generator, code("bbbb"), maker), {}},
        {AudioComponentDescription{0, 0, maker, kAudioComponentFlag_SandboxSafe,
                                   kAudioComponentFlag_SandboxSafe},
         {c2}},
        {AudioComponentDescription{0, 0, maker, 0, kAudioComponentFlag_SandboxSafe}, {c1, c3}},
    };
    for (const auto& s : searches) {
        std::vector<AudioComponent> found;
        // Null starts at the beginning and each hit is the starting point for the next search.
        // Results are compared in order, so components must come back in the order they were
        // registered.
        for (AudioComponent c = AudioComponentFindNext(nullptr, &s.want); c != nullptr;
             c = AudioComponentFindNext(c, &s.want))
            found.push_back(c);
        EXPECT_EQ(found, s.expected) << "type " << s.want.componentType << " subtype "
                                     << s.want.componentSubType;
        EXPECT_EQ(AudioComponentCount(&s.want), s.expected.size());
    }

    CFStringRef name = nullptr;
    ASSERT_EQ(AudioComponentCopyName(c2, &name), noErr);
    EXPECT_STREQ(CFStringGetCStringPtr(name, kCFStringEncodingUTF8), "Q: two");
    CFRelease(name);
    UInt32 version = 0;
    EXPECT_EQ(AudioComponentGetVersion(c3, &version), noErr);
    EXPECT_EQ(version, 3u);

    // The address of a local variable stands in for a component that was never registered. It must
    // be refused by looking it up, since there is no component behind it to read.
    auto* unknown = reinterpret_cast<AudioComponent>(&version);
    EXPECT_EQ(AudioComponentGetVersion(unknown, &version), invalidComponentID);
    EXPECT_EQ(AudioComponentCopyName(unknown, &name), invalidComponentID);
    // The variable still held the released string's address before the failed copy, so null here
    // shows that the call clears its output on error.
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(AudioComponentGetDescription(c1, nullptr), kAudio_ParamError);
    // An unknown starting point ends the search and does not restart it from the first component.
    EXPECT_EQ(AudioComponentFindNext(unknown, nullptr), nullptr);
    EXPECT_EQ(AudioComponentRegister(&d1, CFSTR("no factory"), 1, nullptr), nullptr);
}

} // namespace
