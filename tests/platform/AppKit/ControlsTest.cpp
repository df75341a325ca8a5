// SPDX-License-Identifier: MIT
// Controls: the action fires on a user's change only, the pop-up button's items, the text field's number
// format and the stepper's limits. [main-thread]
#include "AppKitTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <functional>

// Changes controls from two sides, by program setters and by user input, and checks the resulting
// value and the senders that the recorder collected. A table of cases gives the action tests a
// factory, a way to read the value and the ways to change it, so the same tests run on the text
// field, the pop-up button and the stepper. A second table does this for number formats. The
// remaining tests take one behaviour at a time and often compare the control with the Qt widget
// behind it. Target and action have to be set before the change, or an empty recorder would prove
// nothing.
QL_CLASS(ActionRecorder, NSObject, ql::action("fired:", &ActionRecorder::fired))

namespace {

// Called inside tests and the lambdas of the table, not while the table is built: by Cocoa
// convention the string is autoreleased, and the fixture's pool exists only during a test.
NSString* S(const char* s) {
    return NSString::stringWithUTF8String(s);
}

// ---- A user's change sends the action, a change made by code never does ---------------------------------

struct ActionCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    // A function and not a finished control: the table is built before any test runs, and a Qt
    // widget cannot be made before the application that SetUp provides.
    std::function<NSRef<NSControl>()> make;
    std::function<double(NSControl*)> value;      // what the change changes
    // Has to leave a value other than the one make() set, or the test of silent changes fails.
    std::function<void(NSControl*)> byCode;       // every programmatic way of changing it
    std::function<void(NSControl*)> byQtEvents;   // a user at the Qt widget
    std::function<void(NSControl*)> byUserMethod; // the user* method
};

// Starts at 440 and editable, since a field that is only a label ignores user text.
NSRef<NSControl> editableField() {
    auto f = NSRef<NSTextField>::adopt(new NSTextField());
    f->initWithFrame(NSMakeRect(0, 0, 80, 22));
    f->setEditable(true);
    f->setNumberFormat("%.1f");
    f->setFloatValue(440);
    // The local reference ends with this function; the one retained here keeps the control alive
    // for the caller.
    return NSRef<NSControl>::retain(f.get());
}

NSRef<NSControl> popUp() {
    auto p = NSRef<NSPopUpButton>::adopt(new NSPopUpButton());
    p->initWithFrame(NSMakeRect(0, 0, 120, 24));
    for (const char* t : {"C", "D", "E"})
        p->addItemWithTitle(S(t));
    // A known start at index 0, from which the Down key and a choice of index 1 are both real
    // changes.
    p->selectItemAtIndex(0);
    return NSRef<NSControl>::retain(p.get());
}

NSRef<NSControl> stepper() {
    auto s = NSRef<NSStepper>::adopt(new NSStepper());
    s->initWithFrame(NSMakeRect(0, 0, 19, 28));
    s->setMinValue(0);
    s->setMaxValue(10);
    s->setIncrement(1);
    // Halfway between the limits, so that a step either way changes the value: up to 6, down to 4.
    s->setDoubleValue(5);
    return NSRef<NSControl>::retain(s.get());
}

// Qt lays out and hit-tests a widget once it is shown (offscreen here).
void showForInput(NSControl* c) {
    c->qtWidget()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(c->qtWidget()));
}

const ActionCase kActionCases[] = {
    {"TextField", editableField, [](NSControl* c) { return c->doubleValue(); },
     [](NSControl* c) {
         // Only the final 444 is compared with the initial 440, but a send by any of the four
         // setters would show in the recorder.
         c->setFloatValue(441);
         c->setIntValue(442);
         c->setDoubleValue(443.5);
         c->setStringValue(S("444"));
     },
     [](NSControl* c) {
         // The inner widgets are found by object name, so these names must match those the
         // controls give them.
         auto* edit = c->qtWidget()->findChild<QLineEdit*>("edit");
         edit->setFocus();
         // The typed text has to replace the text shown; without the selection it would be added
         // to it.
         edit->selectAll();
         QTest::keyClicks(edit, "452.5");
         QTest::keyClick(edit, Qt::Key_Return);
     },
     [](NSControl* c) { static_cast<NSTextField*>(c)->userEnteredText(S("452.5")); }},
    {"PopUpButton", popUp, [](NSControl* c) { return static_cast<NSPopUpButton*>(c)->indexOfSelectedItem(); },
     [](NSControl* c) {
         auto* p = static_cast<NSPopUpButton*>(c);
         // This line makes the value differ from the initial 0. Adding and renaming items are
         // further changes by code that must stay silent.
         p->selectItemAtIndex(2);
         p->addItemWithTitle(S("F"));
         p->itemAtIndex(1)->setTitle(S("D#"));
     },
     [](NSControl* c) { QTest::keyClick(c->qtWidget(), Qt::Key_Down); },
     [](NSControl* c) { static_cast<NSPopUpButton*>(c)->userSelectedItemAtIndex(1); }},
    {"StepperUp", stepper, [](NSControl* c) { return c->doubleValue(); },
     [](NSControl* c) {
         // The value goes from 5 to 7 to 8, and a maximum of 9 leaves it there. The next case
         // covers a limit that moves the value: a minimum of 6 lifts 5 to 6.
         auto* s = static_cast<NSStepper*>(c);
         s->setDoubleValue(7);
         s->setFloatValue(8);
         s->setMaxValue(9);
     },
     [](NSControl* c) {
         showForInput(c);
         QTest::mouseClick(c->qtWidget()->findChild<QToolButton*>("up"), Qt::LeftButton);
     },
     [](NSControl* c) { static_cast<NSStepper*>(c)->userClickedUp(); }},
    {"StepperDown", stepper, [](NSControl* c) { return c->doubleValue(); },
     [](NSControl* c) { static_cast<NSStepper*>(c)->setMinValue(6); },
     [](NSControl* c) {
         showForInput(c);
         QTest::mouseClick(c->qtWidget()->findChild<QToolButton*>("down"), Qt::LeftButton);
     },
     [](NSControl* c) { static_cast<NSStepper*>(c)->userClickedDown(); }},
};

void PrintTo(const ActionCase& c, std::ostream* os) {
    *os << c.name;
}

// AppKitTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class AppKitControlAction : public AppKitTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(AppKitControlAction, CodeChangesSendNothing) {
    NSRef<NSControl> c = GetParam().make();
    NSRef<ActionRecorder> r = recorder();
    c->setTarget(r.get());
    c->setAction("fired:");
    const double before = GetParam().value(c.get());
    GetParam().byCode(c.get());
    EXPECT_NE(GetParam().value(c.get()), before) << "the programmatic change must change something";
    EXPECT_TRUE(r->senders.empty());
}

TEST_P(AppKitControlAction, UserChangeSendsOnceWithTheControlAsSender) {
    // Each way of input gets a fresh control. Both enter 452.5 in the text field, so on a shared
    // one the second would change nothing.
    for (auto user : {GetParam().byQtEvents, GetParam().byUserMethod}) {
        NSRef<NSControl> c = GetParam().make();
        NSRef<ActionRecorder> r = recorder();
        c->setTarget(r.get());
        c->setAction("fired:");
        const double before = GetParam().value(c.get());
        user(c.get());
        EXPECT_NE(GetParam().value(c.get()), before);
        // Fatal on failure, because the next line reads the first element. The exact count also
        // catches an action sent twice for one change.
        ASSERT_EQ(r->senders.size(), 1u);
        EXPECT_EQ(r->senders[0], c.get());
    }
}

TEST_P(AppKitControlAction, DisabledControlTakesNoUserInput) {
    for (auto user : {GetParam().byQtEvents, GetParam().byUserMethod}) {
        NSRef<NSControl> c = GetParam().make();
        NSRef<ActionRecorder> r = recorder();
        c->setTarget(r.get());
        c->setAction("fired:");
        // Disabled only after target and action are in place, so the empty recorder below is due
        // to the disabled state and not to a missing receiver.
        c->setEnabled(false);
        EXPECT_FALSE(c->isEnabled());
        const double before = GetParam().value(c.get());
        user(c.get());
        EXPECT_EQ(GetParam().value(c.get()), before);
        EXPECT_TRUE(r->senders.empty());
    }
}

// Four cases through three tests give twelve, named after the case, such as
// Controls/AppKitControlAction.CodeChangesSendNothing/StepperUp.
INSTANTIATE_TEST_SUITE_P(Controls, AppKitControlAction, ::testing::ValuesIn(kActionCases),
                         [](const auto& p) { return std::string(p.param.name); });

// An exception raised by an action method stops at the control (reported), as an application's event
// loop stops it; sendAction itself lets it through to a caller that wants it.
class Raiser : public NSObject {
    QL_DECLARE_CLASS(Raiser)
  public:
    void explode(id) { NSException::raise(NSInternalInconsistencyException, "boom"); }
};
// Ties the selector string to the method. Without this entry the target would not respond to
// "explode:" and nothing would be raised.
QL_CLASS(Raiser, NSObject, ql::action("explode:", &Raiser::explode))

TEST_F(AppKitTest, ActionExceptionStopsAtTheUserEventButNotAtSendAction) {
    NSRef<NSControl> c = popUp();
    auto raiser = NSRef<Raiser>::adopt(new Raiser());
    c->setTarget(raiser.get());
    c->setAction("explode:");
    testing::internal::CaptureStderr();
    // If the exception got past the control here, it would leave the test body and fail the test;
    // the text on stderr shows that it was raised and reported.
    static_cast<NSPopUpButton*>(c.get())->userSelectedItemAtIndex(2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("boom"), std::string::npos);
    EXPECT_THROW(c->sendAction(), NSException);
}

// Takes away one condition at a time: no target, no action, then a selector the target lacks. Each
// gives false, and the single sender at the end comes from the one complete call.
TEST_F(AppKitTest, SendActionNeedsATargetThatResponds) {
    NSRef<NSControl> c = popUp();
    NSRef<ActionRecorder> r = recorder();
    EXPECT_FALSE(c->sendAction()); // no target
    c->setTarget(r.get());
    EXPECT_FALSE(c->sendAction()); // no action
    c->setAction("noSuchAction:");
    EXPECT_FALSE(c->sendAction());
    c->setAction("fired:");
    EXPECT_TRUE(c->sendAction());
    EXPECT_EQ(r->senders.size(), 1u);
}

// ---- Pop-up button ----------------------------------------------------------------------------------------

TEST_F(AppKitTest, PopUpAddSelectRemove) {
    auto p = make<NSPopUpButton>(NSMakeRect(0, 0, 150, 24));
    // The pop-up button's own widget is the combo box, unlike the text field, whose label and
    // editor are children. The cast is unchecked, so it relies on this.
    auto* combo = static_cast<QComboBox*>(p->qtWidget());
    EXPECT_EQ(p->numberOfItems(), 0);
    // With nothing selected the index is -1 and the title is null, not an empty string.
    EXPECT_EQ(p->indexOfSelectedItem(), -1);
    EXPECT_EQ(p->titleOfSelectedItem(), nullptr);
    for (const char* t : {"Equal", "-", "Equal"})
        p->addItemWithTitle(S(t)); // duplicates are kept in place
    ASSERT_EQ(p->numberOfItems(), 3);
    EXPECT_EQ(combo->count(), 3);
    EXPECT_STREQ(p->itemTitleAtIndex(2)->UTF8String(), "Equal");
    // Index 3 is one past the end of three items; it and a negative index answer null.
    EXPECT_EQ(p->itemAtIndex(3), nullptr);
    EXPECT_EQ(p->itemAtIndex(-1), nullptr);
    EXPECT_EQ(p->itemTitleAtIndex(7), nullptr);

    p->selectItemAtIndex(1);
    EXPECT_EQ(p->indexOfSelectedItem(), 1);
    EXPECT_STREQ(p->titleOfSelectedItem()->UTF8String(), "-");
    EXPECT_EQ(p->intValue(), 1);
    for (NSInteger outside : {-1L, 3L, 99L}) {
        // Selects a valid item again in each round; otherwise the -1 left by the round before
        // would satisfy the check.
        p->selectItemAtIndex(1);
        p->selectItemAtIndex(outside);
        EXPECT_EQ(p->indexOfSelectedItem(), -1) << outside;
    }

    // An item the caller still holds outlives the pop-up's list and no longer reaches the combo box.
    auto held = NSRef<NSMenuItem>::retain(p->itemAtIndex(0));
    p->removeAllItems();
    EXPECT_EQ(p->numberOfItems(), 0);
    EXPECT_EQ(combo->count(), 0);
    EXPECT_EQ(p->indexOfSelectedItem(), -1);
    held->setTitle(S("Gone"));
    EXPECT_STREQ(held->title()->UTF8String(), "Gone");
    // The list has to be usable after clearing, and the new first entry must not carry the title
    // given to the removed item.
    p->addItemWithTitle(S("New"));
    EXPECT_EQ(combo->itemText(0), "New");
}

TEST_F(AppKitTest, PopUpEnable) {
    auto p = make<NSPopUpButton>(NSMakeRect(0, 0, 150, 24));
    EXPECT_TRUE(p->isEnabled());
    p->setEnabled(false);
    EXPECT_FALSE(p->isEnabled());
    // Checked on the Qt side too, since that widget is what receives the user's input.
    EXPECT_FALSE(p->qtWidget()->isEnabled());
    p->setEnabled(true);
    EXPECT_TRUE(p->qtWidget()->isEnabled());
}

TEST_F(AppKitTest, MenuItemToolTipsReachTheComboBoxItems) {
    auto p = make<NSPopUpButton>(NSMakeRect(0, 0, 150, 24));
    for (const char* t : {"Equal", "-", "Werckmeister III"})
        p->addItemWithTitle(S(t));
    auto* combo = static_cast<QComboBox*>(p->qtWidget());

    // The way a temperament list asks for and sets tool tips: by selector.
    NSMenuItem* item = p->itemAtIndex(2);
    ASSERT_TRUE(item->respondsToSelector("setToolTip:"));
    item->performSelector("setToolTip:", S("cents = (0.000, -9.775)"));
    EXPECT_STREQ(item->toolTip()->UTF8String(), "cents = (0.000, -9.775)");
    EXPECT_EQ(combo->itemData(2, Qt::ToolTipRole).toString(), "cents = (0.000, -9.775)");
    // The neighbour was given no tool tip, so its role must hold no value at all; this catches a
    // tip written to the wrong index.
    EXPECT_FALSE(combo->itemData(1, Qt::ToolTipRole).isValid());

    item->setTitle(S("Werckmeister"));
    EXPECT_EQ(combo->itemText(2), "Werckmeister");
    // Null removes the tip: the role becomes invalid again instead of holding an empty string.
    item->setToolTip(nullptr);
    EXPECT_FALSE(combo->itemData(2, Qt::ToolTipRole).isValid());
}

// ---- Text field
// --------------------------------------------------------------------------------------------

struct FormatCase {
    const char* name;
    // An empty format stands for the plain display of the number.
    const char* format;
    double value;
    bool isInt; // set with setIntValue, else setFloatValue
    const char* shown;
};

// Some results are less obvious. 440.6 through %d shows 441, so it is rounded and not cut. 7.25 is
// exact in binary, and the tie at one decimal goes to the even digit, 7.2, padded to five
// characters. The float nearest 499.9 is about 499.899994, yet the plain display shows 499.9.
const FormatCase kFormatCases[] = {
    {"OneDecimal", "%.1f", 440, false, "440.0"},
    {"TwoDecimals", "%.2f", 499.9, false, "499.90"},
    {"PlainFloat", "", 499.9, false, "499.9"},
    {"PlainWhole", "", 440, false, "440"},
    {"PlainInt", "", -3, true, "-3"},
    {"IntWithUnit", "%d Hz", 440.6, false, "441 Hz"},
    {"IntegerThroughFormat", "%.1f", 4, true, "4.0"},
    {"SignedPercent", "%+.1f %%", 3, false, "+3.0 %"},
    {"LongDouble", "%5.1lf", 7.25, false, "  7.2"},
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class AppKitNumberFormat : public AppKitTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(AppKitNumberFormat, ShowsTheNumberInTheFormat) {
    const FormatCase& c = GetParam();
    auto f = make<NSTextField>(NSMakeRect(0, 0, 80, 22));
    // Fatal on failure: a refused format leaves the earlier one in force, and the text compared
    // below would say nothing about this case.
    ASSERT_TRUE(f->setNumberFormat(c.format));
    if (c.isInt)
        f->setIntValue(static_cast<int>(c.value));
    else
        f->setFloatValue(static_cast<float>(c.value));
    EXPECT_STREQ(f->stringValue()->UTF8String(), c.shown);
    // The value is the number set, not the rounded text.
    EXPECT_EQ(f->floatValue(), static_cast<float>(c.value));
}

INSTANTIATE_TEST_SUITE_P(TextField, AppKitNumberFormat, ::testing::ValuesIn(kFormatCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The format is applied to exactly one number. %s would take it for a pointer, %n would write
// through it, %*d and a second conversion would read an argument that is not there, and "Hz" or a
// lone % holds no conversion. A three-digit precision is refused as well.
TEST_F(AppKitTest, TextFieldRefusesFormatsThatAreNotOneNumber) {
    auto f = make<NSTextField>(NSMakeRect(0, 0, 80, 22));
    // A valid format first, so that the last check can tell that the refusals left it in place.
    ASSERT_TRUE(f->setNumberFormat("%.1f"));
    testing::internal::CaptureStderr();
    for (const char* bad : {"%s", "%.1f %d", "Hz", "%n", "%*d", "%.123f", "%"})
        EXPECT_FALSE(f->setNumberFormat(bad)) << bad;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("refused"), std::string::npos);
    EXPECT_EQ(f->numberFormat(), "%.1f");
}

TEST_F(AppKitTest, TextFieldValueOfUserText) {
    struct {
        // The value is the number at the start of the text: leading spaces are skipped, a unit
        // behind it is ignored, and text without a number counts as 0.
        const char* typed;
        float value;
        int intValue;
    } cases[] = {{"441.25 Hz", 441.25f, 441}, {"abc", 0, 0}, {"  349", 349, 349}, {"", 0, 0}};
    for (const auto& c : cases) {
        auto f = make<NSTextField>(NSMakeRect(0, 0, 80, 22));
        f->setEditable(true);
        f->setNumberFormat("%.0f");
        f->setFloatValue(440.5f); // shown as "440" (or "441"); read back exactly
        EXPECT_EQ(f->floatValue(), 440.5f);
        f->userEnteredText(S(c.typed));
        // The typed text stays as it is; the format, which has no decimals, is not applied to it.
        EXPECT_STREQ(f->stringValue()->UTF8String(), c.typed);
        EXPECT_EQ(f->floatValue(), c.value) << c.typed;
        EXPECT_EQ(f->intValue(), c.intValue) << c.typed;
    }
}

TEST_F(AppKitTest, TextFieldIsALabelUntilEditable) {
    auto f = make<NSTextField>(NSMakeRect(0, 0, 80, 22));
    f->setStringValue(S("<b>A</b>"));
    // Both widgets exist from the start and trade places. The checks ask isHidden, since isVisible
    // is false for a child whose window has not been shown, as here.
    auto* label = f->qtWidget()->findChild<QLabel*>("label");
    auto* edit = f->qtWidget()->findChild<QLineEdit*>("edit");
    EXPECT_FALSE(f->isEditable());
    EXPECT_FALSE(label->isHidden());
    EXPECT_TRUE(edit->isHidden());
    EXPECT_EQ(label->textFormat(), Qt::PlainText); // a reading is text, never markup
    NSRef<ActionRecorder> r = recorder();
    f->setTarget(r.get());
    f->setAction("fired:");
    f->userEnteredText(S("B")); // nobody can type into a label
    EXPECT_STREQ(f->stringValue()->UTF8String(), "<b>A</b>");
    EXPECT_TRUE(r->senders.empty());

    f->setEditable(true);
    EXPECT_TRUE(label->isHidden());
    EXPECT_FALSE(edit->isHidden());
    // The text moves to the editor unchanged when the field becomes editable.
    EXPECT_EQ(edit->text(), "<b>A</b>");
}

// ---- Stepper
// -----------------------------------------------------------------------------------------------

TEST_F(AppKitTest, StepperStaysWithinItsLimits) {
    auto s = make<NSStepper>(NSMakeRect(0, 0, 19, 28));
    NSRef<ActionRecorder> r = recorder();
    s->setTarget(r.get());
    s->setAction("fired:");
    // Limits set in either order: a minimum above the old maximum carries the maximum along.
    s->setMinValue(349);
    s->setMaxValue(499.9);
    s->setIncrement(0.5);
    EXPECT_EQ(s->minValue(), 349);
    EXPECT_EQ(s->maxValue(), 499.9);
    // No value was set so far; raising the minimum to 349 brought it into the range.
    EXPECT_EQ(s->doubleValue(), 349); // the value followed the minimum
    s->setDoubleValue(1000);
    EXPECT_EQ(s->doubleValue(), 499.9);
    // A negative step would turn the two buttons round; the earlier 0.5 stays.
    s->setIncrement(-1); // refused
    EXPECT_EQ(s->increment(), 0.5);

    // A full step would give 500, beyond the maximum, so the click moves only 0.4. That is still a
    // change and sends an action.
    s->setDoubleValue(499.5);
    s->userClickedUp();
    EXPECT_EQ(s->doubleValue(), 499.9); // stops at the maximum
    s->userClickedUp();                 // no change, no action
    EXPECT_EQ(r->senders.size(), 1u);
    // With wrapping on, a click past one limit lands on the other: up from 499.9 gives 349, and
    // down from there gives 499.9.
    s->setValueWraps(true);
    s->userClickedUp();
    EXPECT_EQ(s->doubleValue(), 349);
    s->userClickedDown();
    EXPECT_EQ(s->doubleValue(), 499.9);
    // One action from the shortened step and two from wrapping. The values set by code and the
    // click at the maximum added none.
    EXPECT_EQ(r->senders.size(), 3u);
    EXPECT_EQ(s->floatValue(), 499.9f);
}

} // namespace
