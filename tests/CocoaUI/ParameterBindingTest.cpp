// SPDX-License-Identifier: MIT
// The two-way binding of the view's controls and the unit's four parameters, on a real unit: the reference
// entry's validation, the pop-ups' mappings both ways, the listener's mode and interval, removal, and every
// failing platform call raising its description with the earlier steps left done. Main thread only.
#include "BoundViewFixture.h"
#include "PlatformFaults.h"

#include <array>
#include <functional>

namespace {

using namespace quillane::test;

// Parameter tests on a view that is already bound: the base fixture opens the unit, connects the
// controls and, unless bindAtSetUp() says no, binds and settles. A test therefore starts from 440
// Hz and zeros in the other three parameters.
class ParameterBinding : public BoundViewFixture {
  protected:
    void SetUp() override {
        BoundViewFixture::SetUp();
        // Must follow the base SetUp: binding makes platform calls of its own, and tests that
        // expect exact counts, such as 0 sets or 4 removals, would otherwise count those too.
        resetPlatformCalls();
    }
    void TearDown() override {
        resetPlatformCalls();
        BoundViewFixture::TearDown();
    }
    // Items run from C at 0 to B at 11, so item 9 is A, the one whose title carries the reference
    // frequency.
    std::string tonicTitle(NSInteger item) const {
        return view->mTonicPopUpButton->itemTitleAtIndex(item)->stdString();
    }
};

// The base SetUp asks bindAtSetUp() through virtual dispatch, so this override alone keeps the
// view unbound. The unit is open by then, and the test must call bind() itself.
class ParameterBindingLate : public ParameterBinding {
  protected:
    bool bindAtSetUp() const override { return false; }
};

TEST_F(ParameterBindingLate, ControlsShowTheValuesTheHostSetBeforeBinding) {
    // With no view bound yet, these changes cannot arrive as notifications; the view can learn
    // them only from what bind() does.
    ASSERT_EQ(unit.setParameter(kParam_ReferencePitch, 442.0f), noErr);
    ASSERT_EQ(unit.setParameter(kParam_Tuning, 3.0f), noErr);
    ASSERT_EQ(unit.setParameter(kParam_Tonic, 5.0f), noErr);
    ASSERT_EQ(unit.setParameter(kParam_Transpose, -2.0f), noErr);
    bind();
    QuillaneCocoaUIView* v = view.get();
    EXPECT_EQ(v->mReferencePitch, 442.0f);
    EXPECT_EQ(text(v->uiReferencePitchText), "442.0");
    EXPECT_EQ(v->uiReferencePitchStepper->doubleValue(), 442.0);
    EXPECT_EQ(v->mTuning, 3);
    // Tuning n above 0 sits at item n + 1, because item 1 is no temperament: tuning 3 is item 4.
    EXPECT_EQ(v->uiTuningPopUpButton->indexOfSelectedItem(), 4);
    EXPECT_EQ(v->mTonic, 5);
    EXPECT_EQ(v->mTonicPopUpButton->indexOfSelectedItem(), 5);
    // A tuning other than 0 enables the tonic pop-up; under tuning 0 it is disabled.
    EXPECT_TRUE(v->mTonicPopUpButton->isEnabled());
    EXPECT_EQ(v->mTranspose, -2);
    // The pop-up lists -11 to +11, so the item is the value plus 11: -2 + 11 = 9. Two semitones
    // below C is A#/Bb, which the label names.
    EXPECT_EQ(v->mTransposePopUpButton->indexOfSelectedItem(), 9);
    EXPECT_EQ(text(v->uiTransposeText), "C = A#/Bb (-2)");
}

// ---- The reference-pitch entry --------------------------------------------------------------------------

struct EntryCase {
    const char* label;
    const char* typed;
    // Expected number of alerts, compared with the counter that the fixture's NSBeep handler
    // increments.
    int beeps;
    // Compared exactly, so it has to be the float the view ends up with: 499.9 has no exact float,
    // and the nearest one is 499.899993896484375.
    Float32 value;
    const char* shown;
};

class ParameterBindingEntry : public ParameterBinding, public testing::WithParamInterface<EntryCase> {};

// The typed text reaches the view's action through the connection made in the fixture. One entry
// must leave the view's value, the field, the stepper and the unit in agreement, both at once and
// after the notification has come back.
TEST_P(ParameterBindingEntry, ClampsWithTheAlertAndSetsTheUnit) {
    const EntryCase& c = GetParam();
    view->uiReferencePitchText->userEnteredText(NSSTR(c.typed));
    EXPECT_EQ(beeps, c.beeps);
    EXPECT_EQ(view->mReferencePitch, c.value);
    EXPECT_EQ(text(view->uiReferencePitchText), c.shown);
    EXPECT_EQ(view->uiReferencePitchStepper->floatValue(), c.value);
    // Read before settle(): the action sets the unit directly, without waiting for the run loop.
    EXPECT_EQ(unit.parameter(kParam_ReferencePitch), c.value);
    settle(); // the change comes back through the listener and stores the same again
    EXPECT_EQ(view->mReferencePitch, c.value);
    EXPECT_EQ(text(view->uiReferencePitchText), c.shown);
}

// The range is 349 to 499.9, both ends included. 300 becomes 349 with one alert, while 349 itself
// passes silently; 500 becomes 499.9 with one alert, and a typed 499.9 gives the same float with
// none. Text that does not start with a number ends at the low bound, like an entry that is too
// low.
INSTANTIATE_TEST_SUITE_P(Entries, ParameterBindingEntry,
                         testing::Values(EntryCase{"TooLow", "300", 1, 349.0f, "349.0"},
                                         EntryCase{"Lowest", "349", 0, 349.0f, "349.0"},
                                         EntryCase{"Usual", "442.5", 0, 442.5f, "442.5"},
                                         EntryCase{"TooHigh", "500", 1, 499.899993896484375f, "499.9"},
                                         EntryCase{"Highest", "499.9", 0, 499.899993896484375f, "499.9"},
                                         EntryCase{"NotANumber", "A = 442", 1, 349.0f, "349.0"}),
                         labelOf<EntryCase>);

// 440 equals the value held since the binding, so the action stops before formatting and before
// setting the unit. Had it gone on, the field would read 440.0.
TEST_F(ParameterBinding, EnteringTheHeldValueDoesNothingAtAll) {
    view->uiReferencePitchText->userEnteredText(NSSTR("440"));
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(text(view->uiReferencePitchText), "440"); // not even reformatted
    EXPECT_EQ(platformCallCount(PlatformCall::AUParameterSet), 0);
}

// The fixture sets an increment of 1.0, so a single click goes from 440 to 441. The title of the A
// item has to follow as well, since it shows the reference pitch.
TEST_F(ParameterBinding, StepperRefreshesTheDisplaysAndSetsTheUnit) {
    view->uiReferencePitchStepper->userClickedUp();
    EXPECT_EQ(view->mReferencePitch, 441.0f);
    EXPECT_EQ(text(view->uiReferencePitchText), "441.0");
    EXPECT_EQ(tonicTitle(9), "A (441.0Hz)");
    EXPECT_EQ(unit.parameter(kParam_ReferencePitch), 441.0f);
}

// ---- The pop-ups, both ways -----------------------------------------------------------------------------

enum class PopUp { Tuning, Tonic, Transpose };

NSPopUpButton* popUp(QuillaneCocoaUIView* v, PopUp p) {
    switch (p) {
    case PopUp::Tuning:
        return v->uiTuningPopUpButton;
    case PopUp::Tonic:
        return v->mTonicPopUpButton;
    case PopUp::Transpose:
        return v->mTransposePopUpButton;
    }
    // Reached only with a value outside the enumeration; each enumerator returns from the switch.
    return nullptr;
}

// One pair of item and value, read in both directions: the choice test goes from item to value,
// the notification test from value to item. The pop-up and the id must name the same parameter.
struct MappingCase {
    const char* label;
    PopUp popUp;
    AudioUnitParameterID id;
    NSInteger item;
    Float32 value;
};

// Shared by two suites through aliases. GoogleTest registers a suite under the name written in
// TEST_P, so each alias can be instantiated with its own list of cases.
class ParameterBindingMapping : public ParameterBinding, public testing::WithParamInterface<MappingCase> {
  protected:
    void SetUp() override {
        ParameterBinding::SetUp();
        // The parameter's range reaches tuning 31, item 32: fill up to there whatever the resource holds.
        while (view->uiTuningPopUpButton->numberOfItems() < 33)
            view->uiTuningPopUpButton->addItemWithTitle(NSSTR("filler"));
    }
};

// Item to value, by the user's choice.
using ParameterBindingChoice = ParameterBindingMapping;

TEST_P(ParameterBindingChoice, ChoosingAnItemSetsItsValue) {
    const MappingCase& c = GetParam();
    if (c.popUp == PopUp::Tonic) { // the tonic can be chosen under a temperament only
        // A bound view starts with tuning 0, where the tonic pop-up is disabled. The announcement
        // changes the tuning, and only after settle() has the view received it and enabled the
        // pop-up.
        ASSERT_EQ(unit.announce(kParam_Tuning, 1.0f), noErr);
        settle();
    }
    popUp(view.get(), c.popUp)->userSelectedItemAtIndex(c.item);
    EXPECT_EQ(unit.parameter(c.id), c.value);
    // The choice comes back as a notification, which selects an item in turn. The value must
    // survive that round trip, so the unit is read again.
    settle();
    EXPECT_EQ(unit.parameter(c.id), c.value);
}

// Value to item, by the host's announcement.
using ParameterBindingNotification = ParameterBindingMapping;

// The tonic cases run under tuning 0 here, so the selection has to follow the value even while the
// pop-up is disabled for the user.
TEST_P(ParameterBindingNotification, AValueFromTheHostSelectsItsItem) {
    const MappingCase& c = GetParam();
    ASSERT_EQ(unit.announce(c.id, c.value), noErr);
    settle();
    EXPECT_EQ(popUp(view.get(), c.popUp)->indexOfSelectedItem(), c.item);
}

// The three mappings at their ends and at one point between: tuning 0 is item 0 and tuning n is
// item n + 1, so 31 is item 32; a tonic is its own item number; a transposition is its value plus
// 11, so -11 is item 0 and 11 is item 22.
const MappingCase kBothWays[] = {
    {"TuningEqual", PopUp::Tuning, kParam_Tuning, 0, 0.0f},
    {"TuningFirst", PopUp::Tuning, kParam_Tuning, 2, 1.0f},
    {"TuningLast", PopUp::Tuning, kParam_Tuning, 32, 31.0f},
    {"TonicC", PopUp::Tonic, kParam_Tonic, 0, 0.0f},
    {"TonicFSharp", PopUp::Tonic, kParam_Tonic, 6, 6.0f},
    {"TonicB", PopUp::Tonic, kParam_Tonic, 11, 11.0f},
    {"TransposeLowest", PopUp::Transpose, kParam_Transpose, 0, -11.0f},
    {"TransposeNone", PopUp::Transpose, kParam_Transpose, 11, 0.0f},
    {"TransposeHighest", PopUp::Transpose, kParam_Transpose, 22, 11.0f},
};

// The extra case works in one direction only: choosing item 1 gives tuning 0, but tuning 0 selects
// item 0. It would fail in the notification suite and so stays out of the shared table.
INSTANTIATE_TEST_SUITE_P(Items, ParameterBindingChoice,
                         testing::Values(kBothWays[0], kBothWays[1], kBothWays[2], kBothWays[3], kBothWays[4],
                                         kBothWays[5], kBothWays[6], kBothWays[7], kBothWays[8],
                                         // No value selects item 1, which is no temperament.
                                         MappingCase{"TuningNoTemperament", PopUp::Tuning, kParam_Tuning, 1,
                                                     0.0f}),
                         labelOf<MappingCase>);
INSTANTIATE_TEST_SUITE_P(Values, ParameterBindingNotification, testing::ValuesIn(kBothWays),
                         labelOf<MappingCase>);

TEST_F(ParameterBinding, ANotificationForAnotherIdChangesAndRefreshesNothing) {
    view->mTonicPopUpButton->itemAtIndex(0)->setTitle(NSSTR("marker"));
    view->uiNoteText->setStringValue(NSSTR("marker"));
    // The view's parameters have the ids 0 to 3, so 4 is the first foreign one. The view does not
    // listen for it, which is why the callback is called directly.
    const AudioUnitParameter four = record(4);
    view->_parameterListener(nullptr, &four, 123.0f);
    EXPECT_EQ(view->mReferencePitch, 440.0f);
    // The OR is 0 only if all three values are 0.
    EXPECT_EQ(view->mTuning | view->mTonic | view->mTranspose, 0);
    EXPECT_EQ(tonicTitle(0), "marker");
    EXPECT_EQ(text(view->uiNoteText), "marker");
}

// ---- The listener ---------------------------------------------------------------------------------------

TEST_F(ParameterBinding, NotificationsComeAtMostEvery33MillisecondsWithTheLatestValue) {
    clock.advance(1.0); // a quiet spell since the binding's notifications
    ASSERT_EQ(unit.announce(kParam_ReferencePitch, 441.0f), noErr);
    runMainLoop();
    EXPECT_EQ(view->mReferencePitch, 441.0f); // the first after a quiet spell comes at once
    // All times below count from the delivery just made, at 0 ms. The two announcements at 10 ms
    // are held back, and at 30 ms they still are.
    clock.advance(0.010);
    ASSERT_EQ(unit.announce(kParam_ReferencePitch, 442.0f), noErr);
    // Supersedes the 442 still waiting: once the interval ends the view shows 443.
    ASSERT_EQ(unit.announce(kParam_ReferencePitch, 443.0f), noErr);
    runMainLoop();
    EXPECT_EQ(view->mReferencePitch, 441.0f);
    clock.advance(0.020); // 30 ms after the first: still inside the interval
    runMainLoop();
    EXPECT_EQ(view->mReferencePitch, 441.0f);
    // Now 34 ms after the first delivery, past the 33 ms interval.
    clock.advance(0.004);
    runMainLoop();
    EXPECT_EQ(view->mReferencePitch, 443.0f);
}

TEST_F(ParameterBinding, RemovingTheListenersTwiceIsHarmless) {
    view->_removeListeners();
    // One removal for each of the four parameters, then a single dispose of the listener itself.
    EXPECT_EQ(platformCallCount(PlatformCall::AUListenerRemoveParameter), 4);
    EXPECT_EQ(platformCallCount(PlatformCall::AUListenerDispose), 1);
    EXPECT_EQ(view->mParameterListener, nullptr);
    resetPlatformCalls();
    view->_removeListeners();
    // Count ends the enumeration, so the loop covers each kind of call: the second removal must
    // see the null handle and make no platform call whatever.
    for (int c = 0; c < static_cast<int>(PlatformCall::Count); ++c)
        EXPECT_EQ(platformCallCount(static_cast<PlatformCall>(c)), 0) << "call kind " << c;
    ASSERT_EQ(unit.announce(kParam_Tonic, 4.0f), noErr);
    settle();
    EXPECT_EQ(view->mTonic, 0);
}

// ---- Failing platform calls -----------------------------------------------------------------------------

struct FailureCase {
    const char* label;
    PlatformCall call;
    AudioUnitParameterID id;
    const char* method;
    const char* description;
    // May be null when the bound defaults are scene enough. The functions live outside the fixture
    // class, so they can use only its public members, such as unit and settle().
    std::function<void(ParameterBinding&, QuillaneCocoaUIView*)> before; // sets the scene, then arms
    std::function<void(QuillaneCocoaUIView*)> run;
    std::function<void(ParameterBinding&, QuillaneCocoaUIView*)> earlierStepsDone;
};

// The host's values, set without telling anyone; the view shows the defaults until it synchronises.
void setHostValues(TunerInstance& unit) {
    unit.setParameter(kParam_ReferencePitch, 442.0f);
    unit.setParameter(kParam_Tuning, 3.0f);
    unit.setParameter(kParam_Tonic, 5.0f);
    unit.setParameter(kParam_Transpose, -2.0f);
}

// Which of the four host values the view received: 442 / 3 / 5 / -2 against the defaults.
std::string received(QuillaneCocoaUIView* v) {
    // The position is the parameter id and a dash means not received: 01-- says that reference
    // pitch and tuning arrived, tonic and transposition did not.
    std::string r;
    r += v->mReferencePitch == 442.0f ? '0' : '-';
    r += v->mTuning == 3 ? '1' : '-';
    r += v->mTonic == 5 ? '2' : '-';
    r += v->mTranspose == -2 ? '3' : '-';
    return r;
}

class ParameterBindingFailure : public ParameterBinding, public testing::WithParamInterface<FailureCase> {};

TEST_P(ParameterBindingFailure, RaisesItsDescriptionAndLeavesTheEarlierStepsDone) {
    const FailureCase& c = GetParam();
    // The order matters: the scene may make platform calls and log lines of its own, so the log is
    // cleared and the failure armed only afterwards, right before the call under test.
    if (c.before) c.before(*this, view.get());
    log.clear();
    failNextCall(c.call, c.id);
    try {
        c.run(view.get());
        ADD_FAILURE() << "no exception";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name()->stdString(), "NSInternalInconsistencyException");
        EXPECT_EQ(e.reason()->stdString(), c.description);
    }
    // Fatal on purpose of the next lines: log[0] and log[1] may be read only if both entries
    // exist.
    ASSERT_EQ(log.size(), 2u);
    const std::string where = std::string("*** Assertion failure in -[QuillaneCocoaUIView ") + c.method +
                              "], CocoaUI/QuillaneCocoaUIView:";
    // Only the beginning is compared, so whatever follows the colon may change without breaking
    // the test.
    EXPECT_EQ(log[0].substr(0, where.size()), where);
    EXPECT_EQ(log[1], c.description);
    c.earlierStepsDone(*this, view.get());
}

// Selecting an item from code sends no action, so the action runs exactly once, by the direct
// call, and its exception goes straight to the caller. This also works for the tonic pop-up while
// it is disabled.
void selectAndAct(NSPopUpButton* p, NSInteger item, void (QuillaneCocoaUIView::*action)(id),
                  QuillaneCocoaUIView* v) {
    p->selectItemAtIndex(item);
    (v->*action)(p);
}

// Cases whose call concerns no single parameter use kAnyParameterId; the others name the parameter
// whose call fails, which fixes how many steps come before the failure.
const FailureCase kFailures[] = {
    {"Create", PlatformCall::AUListenerCreate, kAnyParameterId, "_addListeners",
     "[QuillaneCocoaUIView _addListeners] AUListenerCreate()",
     [](ParameterBinding&, QuillaneCocoaUIView* v) { v->_removeListeners(); },
     [](QuillaneCocoaUIView* v) { v->_addListeners(); },
     [](ParameterBinding&, QuillaneCocoaUIView* v) { EXPECT_EQ(v->mParameterListener, nullptr); }},
    {"AddThirdParameter", PlatformCall::AUListenerAddParameter, kParam_Tonic, "_addListeners",
     "[QuillaneCocoaUIView _addListeners] AUListenerAddParameter()",
     [](ParameterBinding&, QuillaneCocoaUIView* v) { v->_removeListeners(); },
     [](QuillaneCocoaUIView* v) { v->_addListeners(); },
     [](ParameterBinding& f, QuillaneCocoaUIView* v) {
         // Parameters 0 and 1 are registered, 2 failed, 3 was never tried.
         for (AudioUnitParameterID id = 0; id < 4; ++id)
             f.unit.announce(id, std::array<Float32, 4>{442.0f, 3.0f, 5.0f, -2.0f}[id]);
         // Although _addListeners raised, the two registrations made before the failure stay
         // active and deliver their values.
         f.settle();
         EXPECT_EQ(received(v), "01--");
     }},
    {"Dispose", PlatformCall::AUListenerDispose, kAnyParameterId, "_removeListeners",
     "[QuillaneCocoaUIView _removeListeners] AUListenerDispose()", nullptr,
     [](QuillaneCocoaUIView* v) { v->_removeListeners(); },
     [](ParameterBinding& f, QuillaneCocoaUIView* v) {
         // The registrations went before the failing step; the handle is still held for another try.
         EXPECT_NE(v->mParameterListener, nullptr);
         f.unit.announce(kParam_Tonic, 5.0f);
         f.settle();
         EXPECT_EQ(v->mTonic, 0);
     }},
    {"ReadThirdParameter", PlatformCall::AudioUnitGetParameter, kParam_Tonic,
     "_synchronizeUIWithParameterValues", "[QuillaneCocoaUIView synchronizeUIWithParameterValues] (x.1)",
     [](ParameterBinding& f, QuillaneCocoaUIView*) { setHostValues(f.unit); },
     [](QuillaneCocoaUIView* v) { v->_synchronizeUIWithParameterValues(); },
     [](ParameterBinding& f, QuillaneCocoaUIView* v) {
         // Synchronising handles one parameter completely before it reads the next: the first two
         // were read and written back, and their values arrive now, although the third read
         // failed.
         f.settle();
         EXPECT_EQ(received(v), "01--");
     }},
    {"WriteBackSecondParameter", PlatformCall::AUParameterSet, kParam_Tuning,
     "_synchronizeUIWithParameterValues", "[QuillaneCocoaUIView synchronizeUIWithParameterValues] (x.2)",
     [](ParameterBinding& f, QuillaneCocoaUIView*) { setHostValues(f.unit); },
     [](QuillaneCocoaUIView* v) { v->_synchronizeUIWithParameterValues(); },
     [](ParameterBinding& f, QuillaneCocoaUIView* v) {
         // The tuning had been read when its write-back failed, yet the view does not have it:
         // values reach the view through the notification that the write-back causes, not from the
         // read.
         f.settle();
         EXPECT_EQ(received(v), "0---");
     }},
    {"AnnounceFourthParameter", PlatformCall::AUParameterListenerNotify, kParam_Transpose,
     "_synchronizeUIWithParameterValues", "[QuillaneCocoaUIView synchronizeUIWithParameterValues] (x.3)",
     [](ParameterBinding& f, QuillaneCocoaUIView*) { setHostValues(f.unit); },
     [](QuillaneCocoaUIView* v) { v->_synchronizeUIWithParameterValues(); },
     [](ParameterBinding& f, QuillaneCocoaUIView* v) {
         f.settle(); // the fourth was written back, which told the view already
         EXPECT_EQ(received(v), "0123");
     }},
    {"Stepper", PlatformCall::AUParameterSet, kParam_ReferencePitch,
     "iaReferencePitchUpDown:", "[QuillaneCocoaUIView iaReferencePitchUpDown:]",
     [](ParameterBinding&, QuillaneCocoaUIView* v) { v->uiReferencePitchStepper->setDoubleValue(450.0); },
     [](QuillaneCocoaUIView* v) { v->iaReferencePitchUpDown(v->uiReferencePitchStepper); },
     [](ParameterBinding& f, QuillaneCocoaUIView* v) {
         // The view stores and displays the new pitch before it sets the unit, so after the
         // failure the view is at 450 while the unit keeps 440.
         EXPECT_EQ(v->mReferencePitch, 450.0f);
         EXPECT_EQ(text(v->uiReferencePitchText), "450.0");
         EXPECT_EQ(v->mTonicPopUpButton->itemTitleAtIndex(9)->stdString(), "A (450.0Hz)");
         EXPECT_EQ(f.unit.parameter(kParam_ReferencePitch), 440.0f);
     }},
    {"ReferenceField", PlatformCall::AUParameterSet, kParam_ReferencePitch,
     "iaReferencePitchChanged:", "[QuillaneCocoaUIView iaReferencePitchChanged:]",
     [](ParameterBinding&, QuillaneCocoaUIView* v) { v->uiReferencePitchText->setStringValue(NSSTR("300")); },
     [](QuillaneCocoaUIView* v) { v->iaReferencePitchChanged(v->uiReferencePitchText); },
     [](ParameterBinding& f, QuillaneCocoaUIView* v) {
         // Clamping and all the displays come before the set: 300 has already become 349
         // everywhere in the view, and only the unit still holds 440.
         EXPECT_EQ(v->mReferencePitch, 349.0f);
         EXPECT_EQ(text(v->uiReferencePitchText), "349.0");
         EXPECT_EQ(v->uiReferencePitchStepper->floatValue(), 349.0f);
         EXPECT_EQ(v->mTonicPopUpButton->itemTitleAtIndex(9)->stdString(), "A (349.0Hz)");
         EXPECT_EQ(f.unit.parameter(kParam_ReferencePitch), 440.0f);
     }},
    {"Tuning", PlatformCall::AUParameterSet, kParam_Tuning,
     "iaTuningChanged:", "[QuillaneCocoaUIView iaTuningChanged:]", nullptr,
     [](QuillaneCocoaUIView* v) {
         selectAndAct(v->uiTuningPopUpButton, 3, &QuillaneCocoaUIView::iaTuningChanged, v);
     },
     [](ParameterBinding&, QuillaneCocoaUIView* v) {
         // Item 3 is tuning 2, stored before the set. That tuning would enable the tonic pop-up,
         // but the enabling comes after the set.
         EXPECT_EQ(v->mTuning, 2);
         EXPECT_FALSE(v->mTonicPopUpButton->isEnabled()); // the refresh after the set did not run
     }},
    {"Tonic", PlatformCall::AUParameterSet, kParam_Tonic,
     "iaTonicChanged:", "[QuillaneCocoaUIView iaTonicChanged:]",
     [](ParameterBinding&, QuillaneCocoaUIView* v) {
         // A refresh rewrites the item titles, so a marker that survives shows that none ran.
         v->mTonicPopUpButton->itemAtIndex(0)->setTitle(NSSTR("x"));
     },
     [](QuillaneCocoaUIView* v) {
         selectAndAct(v->mTonicPopUpButton, 4, &QuillaneCocoaUIView::iaTonicChanged, v);
     },
     [](ParameterBinding&, QuillaneCocoaUIView* v) {
         EXPECT_EQ(v->mTonic, 4);
         EXPECT_EQ(v->mTonicPopUpButton->itemTitleAtIndex(0)->stdString(), "x");
     }},
    {"Transpose", PlatformCall::AUParameterSet, kParam_Transpose,
     "iaTransposeChanged:", "[QuillaneCocoaUIView iaTransposeChanged:]", nullptr,
     [](QuillaneCocoaUIView* v) {
         selectAndAct(v->mTransposePopUpButton, 13, &QuillaneCocoaUIView::iaTransposeChanged, v);
     },
     [](ParameterBinding&, QuillaneCocoaUIView* v) {
         // Item 13 is 13 - 11 = 2, stored before the set that fails.
         EXPECT_EQ(v->mTranspose, 2);
         EXPECT_EQ(text(v->uiTransposeText), ""); // the label was not refreshed
     }},
};

// The label serves as the case's name, which GoogleTest requires to be unique within the suite and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Calls, ParameterBindingFailure, testing::ValuesIn(kFailures), labelOf<FailureCase>);

} // namespace
