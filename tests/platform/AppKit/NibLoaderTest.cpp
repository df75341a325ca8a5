// SPDX-License-Identifier: MIT
// The layout loader: objects, properties, outlets (the top-level object's and the owner's) and actions from
// a Designer file, and every broken file failing cleanly. [main-thread]
#include "AppKitTestSupport.h"

#include "CoreFoundation/CoreFoundation.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

namespace {

// Feeds Designer layouts to NSBundleLoadNibFile and NSBundleLoadNibNamed and checks the views,
// outlets, actions and messages that result. The fixture makes a fresh owner for each test. A test
// picks or writes a layout and loads it into that owner, and TearDown then releases what the
// owner's outlets hold before it compares the live counters and the widget count with their
// starting values. The classes here register outlets and actions under string names, which is how
// names in a layout reach C++ members. Broken layouts sit in one table, and a single parameterised
// test runs over its rows.
NSString* S(const std::string& s) {
    return NSString::stringWithStdString(s);
}

class NibTestView : public NSView {
    QL_DECLARE_CLASS(NibTestView)
  public:
    NibTestView() { ++live; }
    ~NibTestView() override { --live; }
    // Passes a refusal by the base class on as null, and otherwise returns this under its own
    // type.
    NibTestView* initWithFrame(NSRect frame) override {
        return NSView::initWithFrame(frame) ? this : nullptr;
    }
    // Keeps the senders in order of arrival, so one comparison can check both who sent and in
    // which sequence.
    void iaChanged(id sender) { senders.push_back(sender); }

    // Shared by all tests in the process, so a view leaked by one test would also upset the counts
    // of later ones.
    static inline int live = 0;
    // The outlets start as null, so one that the loader did not fill is caught by the null checks
    // before anything uses it.
    NSTextField* uiReferenceText = nullptr;
    NSTextField* uiNoteText = nullptr;
    NSPopUpButton* uiTuningPopUp = nullptr;
    NSStepper* uiReferenceStepper = nullptr;
    NSImageView* mLamp = nullptr;
    std::vector<id> senders;
};
// A layout can refer to a member only by the string given here. The action is registered in
// selector form with a colon, while layouts may write the slot as iaChanged(id); the NoSuchAction
// case shows the same mapping, where iaMissing(id) is reported as "iaMissing:".
QL_CLASS(NibTestView, NSView, ql::outlet("uiReferenceText", &NibTestView::uiReferenceText),
         ql::outlet("uiNoteText", &NibTestView::uiNoteText),
         ql::outlet("uiTuningPopUp", &NibTestView::uiTuningPopUp),
         ql::outlet("uiReferenceStepper", &NibTestView::uiReferenceStepper),
         ql::outlet("mLamp", &NibTestView::mLamp), ql::action("iaChanged:", &NibTestView::iaChanged))

// A view whose initialisation fails, as one whose base initialisation yields nothing does.
class FailingView : public NSView {
    QL_DECLARE_CLASS(FailingView)
  public:
    // Counts at construction, before initWithFrame runs, so an object whose initialisation fails
    // is counted too.
    FailingView() { ++live; }
    ~FailingView() override { --live; }
    // Returns null without releasing this object, so the counter falls back to zero only if the
    // caller drops its reference after the failure.
    FailingView* initWithFrame(NSRect) override { return nullptr; }
    static inline int live = 0;
};
QL_CLASS(FailingView, NSView)

class NibTestOwner : public NSObject {
    QL_DECLARE_CLASS(NibTestOwner)
  public:
    // Narrower than the outlet below: a plain NSView does not fit here, which
    // OwnerOutletOfTheWrongClass relies on.
    NibTestView* uiFreshlyLoadedView = nullptr;
    // Takes any NSView, a NibTestView included, so in that same case the first top-level object
    // fits and the second one fails.
    NSView* uiPlainView = nullptr;
};
QL_CLASS(NibTestOwner, NSObject, ql::outlet("uiFreshlyLoadedView", &NibTestOwner::uiFreshlyLoadedView),
         ql::outlet("uiPlainView", &NibTestOwner::uiPlainView))

class AppKitNib : public AppKitTest {
  protected:
    void SetUp() override {
        AppKitTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        // adopt takes over the reference that new created instead of adding another.
        owner_ = NSRef<NibTestOwner>::adopt(new NibTestOwner());
        // Taken before anything is loaded, so widgets that already exist do not count as left
        // behind.
        widgetsBefore_ = QApplication::allWidgets().size();
    }
    void TearDown() override {
        // The order matters: the outlets' references go first, then the autoreleased objects, and
        // only then can the counters be expected to be back at their start.
        if (owner_->uiFreshlyLoadedView) owner_->uiFreshlyLoadedView->release(); // the nib's reference
        if (owner_->uiPlainView) owner_->uiPlainView->release();
        AppKitTest::TearDown(); // drains what the test autoreleased
        EXPECT_EQ(NibTestView::live, 0);
        EXPECT_EQ(FailingView::live, 0);
        // Counts child widgets as well as top-level ones, so a single forgotten subview is enough
        // to fail.
        EXPECT_EQ(QApplication::allWidgets().size(), widgetsBefore_)
            << "a view of the layout was left behind";
    }
    std::string write(const std::string& name, const std::string& text) {
        QFile f(dir_.filePath(QString::fromStdString(name)));
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qint64>(text.size()));
        // The file is closed and flushed when f goes out of scope on return, so the caller can
        // load the path at once.
        return f.fileName().toStdString();
    }
    // Loads and hands back what the loader wrote to standard error.
    bool load(const std::string& path, std::string* err) {
        // Only one capture of standard error can be active at a time, so nothing may return
        // between this call and GetCapturedStderr.
        testing::internal::CaptureStderr();
        bool ok = NSBundleLoadNibFile(S(path), owner_.get());
        *err = testing::internal::GetCapturedStderr();
        return ok;
    }

    QTemporaryDir dir_;
    NSRef<NibTestOwner> owner_;
    qsizetype widgetsBefore_ = 0;
};

// APPKIT_FIXTURE_DIR must be defined as a string when this is compiled.
const std::string kFixture = std::string(APPKIT_FIXTURE_DIR) + "/Tuner.ui";

TEST_F(AppKitNib, BuildsTheLayoutAndConnectsIt) {
    std::string err;
    ASSERT_TRUE(load(kFixture, &err)) << err;
    // Success alone is not enough: a load can return true and still complain, as it does for a
    // top-level object that fills no outlet.
    EXPECT_EQ(err, "");
    NibTestView* view = owner_->uiFreshlyLoadedView;
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->retainCount(), 1u) << "a top-level object comes out with one reference, for the owner";
    EXPECT_EQ(view->frame().size.width, 320);

    // Outlets, nested ones included, each of the class the layout names.
    ASSERT_NE(view->uiReferenceText, nullptr);
    ASSERT_NE(view->uiNoteText, nullptr);
    ASSERT_NE(view->uiTuningPopUp, nullptr);
    ASSERT_NE(view->uiReferenceStepper, nullptr);
    ASSERT_NE(view->mLamp, nullptr);
    // The lamp lies inside a container view, so the count of direct subviews below includes the
    // container and not the lamp.
    EXPECT_EQ(view->mLamp->superview()->superview(), view);
    EXPECT_EQ(view->mLamp->frame().origin.x, 4);
    EXPECT_EQ(view->subviews()->count(), 5u);

    NSTextField* ref = view->uiReferenceText;
    EXPECT_TRUE(ref->isEditable());
    EXPECT_EQ(ref->numberFormat(), "%.1f");
    EXPECT_STREQ(ref->stringValue()->UTF8String(), "440.0");
    EXPECT_STREQ(ref->toolTip()->UTF8String(), "Reference pitch of A4");
    EXPECT_EQ(ref->frame().origin.y, 20);

    NSTextField* note = view->uiNoteText;
    EXPECT_FALSE(note->isEditable());
    EXPECT_STREQ(note->stringValue()->UTF8String(), "A");
    EXPECT_EQ(note->qtWidget()->font().pointSize(), 24);
    EXPECT_TRUE(note->qtWidget()->font().bold());

    NSPopUpButton* tuning = view->uiTuningPopUp;
    // Fatal on a mismatch, because the lines below index into the items.
    ASSERT_EQ(tuning->numberOfItems(), 2);
    EXPECT_STREQ(tuning->itemTitleAtIndex(0)->UTF8String(), "Equal Temperament");
    EXPECT_STREQ(tuning->itemAtIndex(1)->toolTip()->UTF8String(), "not a temperament");
    EXPECT_EQ(tuning->indexOfSelectedItem(), 1);
    EXPECT_FALSE(tuning->isEnabled());

    // Limits apply before the value, whatever their order in the file.
    NSStepper* stepper = view->uiReferenceStepper;
    EXPECT_EQ(stepper->minValue(), 349);
    EXPECT_EQ(stepper->maxValue(), 499.9);
    // Exact comparison works because the text 0.1 and the literal 0.1 convert to the same nearest
    // double.
    EXPECT_EQ(stepper->increment(), 0.1);
    EXPECT_EQ(stepper->doubleValue(), 440);

    // Actions, from the three ways of writing a slot.
    tuning->setEnabled(true);
    // The layout left the pop-up disabled, as checked above, so it is enabled before a user's
    // choice is played.
    tuning->userSelectedItemAtIndex(0);
    stepper->userClickedUp();
    ref->userEnteredText(S("441"));
    EXPECT_EQ(view->senders, (std::vector<id>{tuning, stepper, ref}));
    // One click adds one increment: 440 + 0.1 = 440.1, compared as float. The 441 typed into the
    // field does not reach the stepper, since iaChanged only records its sender.
    EXPECT_EQ(stepper->floatValue(), 440.1f);
}

TEST_F(AppKitNib, TopLevelObjectNoOwnerOutletTakesIsReleased) {
    std::string err;
    // No owner outlet is called somethingElse, so nobody takes over the top-level view. Its
    // subview does match an outlet of that view, so the nested connection can still be made before
    // the whole tree goes.
    const std::string path = write("Unclaimed.ui", R"(<ui version="4.0">
 <widget class="NibTestView" name="somethingElse">
  <widget class="NSTextField" name="uiNoteText"/>
 </widget></ui>)");
    ASSERT_TRUE(load(path, &err));
    EXPECT_NE(err.find("fills no outlet"), std::string::npos) << err;
    EXPECT_EQ(owner_->uiFreshlyLoadedView, nullptr);
    // Already zero here, before TearDown drains the pool, so the view does not linger as an
    // autoreleased object of the test.
    EXPECT_EQ(NibTestView::live, 0);
}

TEST_F(AppKitNib, FindsTheLayoutInTheOwnersBundleOrTheMainBundle) {
    // The owner's class belongs to this program, so its bundle is the main bundle: point that at a folder.
    ASSERT_TRUE(QDir(dir_.path()).mkpath("Main/Contents/Resources"));
    ASSERT_TRUE(
        QFile::copy(QString::fromStdString(kFixture), dir_.filePath("Main/Contents/Resources/Tuner.ui")));
    const std::string folder = dir_.filePath("Main").toStdString();
    // The path is passed as bytes with a length; the final true marks it as a directory.
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(folder.data()), static_cast<CFIndex>(folder.size()), true);
    CFBundleSetMainBundleURL(url);
    // The Create function handed over a reference, which is given back here.
    CFRelease(url);

    testing::internal::CaptureStderr();
    // The name carries no extension: "Tuner" finds Tuner.ui, and the message for the missing
    // layout names "NoSuchLayout.ui".
    EXPECT_TRUE(NSBundleLoadNibNamed(S("Tuner"), owner_.get()));
    EXPECT_FALSE(NSBundleLoadNibNamed(S("NoSuchLayout"), owner_.get()));
    EXPECT_FALSE(NSBundleLoadNibNamed(nullptr, owner_.get()));
    const std::string err = testing::internal::GetCapturedStderr();
    // The main bundle is state of the whole process and the folder goes away with dir_, so it is
    // reset before the checks. No fatal assertion stands between setting and resetting it.
    CFBundleSetMainBundleURL(nullptr);
    EXPECT_NE(owner_->uiFreshlyLoadedView, nullptr);
    EXPECT_NE(err.find("no layout \"NoSuchLayout.ui\""), std::string::npos) << err;
}

// ---- Broken layouts
// ----------------------------------------------------------------------------------------

// A valid top-level view with a text field; each case adds a child and connections, or replaces it all.
std::string layout(const std::string& child, const std::string& connections = "") {
    // The child goes in after the text field, inside the top-level view. The names
    // uiFreshlyLoadedView and uiNoteText are therefore always taken: DuplicateName collides with
    // the second, and the connection cases use both as valid ends.
    return R"(<?xml version="1.0"?><ui version="4.0"><widget class="NibTestView" name="uiFreshlyLoadedView">
<property name="geometry"><rect><x>0</x><y>0</y><width>100</width><height>50</height></rect></property>
<widget class="NSTextField" name="uiNoteText"><property name="text"><string>A</string></property></widget>
)" + child +
           "</widget><connections>" + connections + "</connections></ui>";
}

std::string connection(const char* sender, const char* receiver, const char* slot) {
    // The signal is the same for every sender; the cases vary only the two object names and the
    // slot.
    return std::string("<connection><sender>") + sender +
           "</sender><signal>activated(int)</signal><receiver>" + receiver + "</receiver><slot>" + slot +
           "</slot></connection>";
}

struct BrokenCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* name;
    std::string text; // empty: no file at all
    // A fragment that must occur somewhere in the output, not the whole message.
    const char* message;
};

// Each row should break one thing only, so that the expected message proves which check caught it.
// EmptyFile holds a single space because an empty text means that no file is written. Truncated
// keeps 200 characters, which ends before the top-level widget is closed. HugeFrame uses 1e300, a
// valid number, so it gets past parsing and fails in initWithFrame.
const BrokenCase kBroken[] = {
    {"MissingFile", "", "cannot be read"},
    {"EmptyFile", " ", "malformed XML"},
    {"Truncated", layout("").substr(0, 200), "malformed XML"},
    {"NotXml", "this is { not xml", "malformed XML"},
    {"WrongRoot", "<form><widget class=\"NSView\"/></form>", "not <ui>"},
    {"NoWidget", "<ui version=\"4.0\"><class>Empty</class></ui>", "has no <widget>"},
    {"NestedTooDeep", layout([] {
         // Opens and closes 100 widgets, so the XML is well formed and only the depth can be at
         // fault; with the enclosing top-level view that makes 101 levels.
         std::string deep;
         for (int i = 0; i < 100; ++i)
             deep += "<widget class=\"NSView\">";
         for (int i = 0; i < 100; ++i)
             deep += "</widget>";
         return deep;
     }()),
     "levels deep"},
    {"WidgetWithoutClass", layout("<widget name=\"x\"/>"), "without a class"},
    {"UnknownClass", layout("<widget class=\"QLabel\" name=\"x\"/>"), "unknown class \"QLabel\""},
    {"ClassIsNoView", layout("<widget class=\"NSString\" name=\"x\"/>"), "is not a view"},
    {"InitWithFrameFails", layout("<widget class=\"FailingView\" name=\"x\"/>"), "initWithFrame: of \"x\""},
    {"TopLevelInitFails", "<ui><widget class=\"FailingView\" name=\"uiFreshlyLoadedView\"/></ui>", "failed"},
    {"Layout", layout("<widget class=\"NSView\" name=\"box\"><layout class=\"QHBoxLayout\"/></widget>"),
     "layouts are not supported"},
    {"BadBool",
     layout("<widget class=\"NSTextField\" name=\"f\"><property name=\"editable\"><bool>yes</bool>"
            "</property></widget>"),
     "not true or false"},
    {"BadRectNumber",
     layout("<widget class=\"NSView\" name=\"v\"><property name=\"geometry\"><rect><x>1</x><y>2"
            "</y><width>wide</width><height>4</height></rect></property></widget>"),
     "is not a number"},
    {"IncompleteRect",
     layout("<widget class=\"NSView\" name=\"v\"><property name=\"geometry\"><rect><x>1</x>"
            "</rect></property></widget>"),
     "needs x, y, width and height"},
    {"HugeFrame",
     layout("<widget class=\"NSView\" name=\"v\"><property name=\"geometry\"><rect><x>0</x><y>0</y>"
            "<width>1e300</width><height>4</height></rect></property></widget>"),
     "initWithFrame: of \"v\""},
    {"BadNumberFormat",
     layout("<widget class=\"NSTextField\" name=\"f\"><property name=\"numberFormat\">"
            "<string>%s</string></property></widget>"),
     "number format \"%s\""},
    {"BadStepperNumber",
     layout("<widget class=\"NSStepper\" name=\"s\"><property name=\"maxValue\"><string>lots"
            "</string></property></widget>"),
     "needs a number"},
    {"UnknownAlignment",
     layout("<widget class=\"NSTextField\" name=\"f\"><property name=\"alignment\"><set>"
            "Qt::AlignMiddle</set></property></widget>"),
     "alignment \"Qt::AlignMiddle\""},
    {"ItemsOnAField",
     layout("<widget class=\"NSTextField\" name=\"f\"><item><property name=\"text\"><string>x"
            "</string></property></item></widget>"),
     "no pop-up button"},
    {"DuplicateName", layout("<widget class=\"NSView\" name=\"uiNoteText\"/>"), "two objects are named"},
    {"OutletOfTheWrongClass", layout("<widget class=\"NSStepper\" name=\"uiReferenceText\"/>"),
     "cannot hold"},
    {"OwnerOutletOfTheWrongClass",
     "<ui><widget class=\"NibTestView\" name=\"uiPlainView\"/><widget class=\"NSView\" "
     "name=\"uiFreshlyLoadedView\"/></ui>",
     "of the owner"},
    {"UnknownSender", layout("", connection("nobody", "uiFreshlyLoadedView", "iaChanged(id)")),
     "from unknown object \"nobody\""},
    {"UnknownReceiver", layout("", connection("uiNoteText", "nobody", "iaChanged(id)")),
     "to unknown object \"nobody\""},
    {"SenderIsNoControl",
     layout("<widget class=\"NSView\" name=\"box\"/>",
            connection("box", "uiFreshlyLoadedView", "iaChanged(id)")),
     "it is no control"},
    {"NoSuchAction", layout("", connection("uiNoteText", "uiFreshlyLoadedView", "iaMissing(id)")),
     "has no action \"iaMissing:\""},
    {"ConnectionWithoutSlot",
     layout("", "<connection><sender>uiNoteText</sender><receiver>uiFreshlyLoadedView"
                "</receiver></connection>"),
     "needs a sender, a receiver and a slot"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BrokenCase. It makes a failure show the case's name.
void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << c.name;
}

class AppKitBrokenNib : public AppKitNib, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(AppKitBrokenNib, FailsWithAMessageAndLeavesNothingBehind) {
    const BrokenCase& c = GetParam();
    // A missing file gets a path inside the temporary directory that nothing has created. The
    // fixed file names cannot clash, since each test has a directory of its own.
    const std::string path =
        c.text.empty() ? dir_.filePath("absent.ui").toStdString() : write("broken.ui", c.text);
    std::string err;
    EXPECT_FALSE(load(path, &err));
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_NE(err.find(path), std::string::npos) << "the message names the file";
    // TearDown releases whatever these outlets hold, so after a failed load they must be null and
    // not point at views the loader has already dropped.
    EXPECT_EQ(owner_->uiFreshlyLoadedView, nullptr);
    EXPECT_EQ(owner_->uiPlainView, nullptr);
    // TearDown checks that every object made on the way is gone.
}

// The lambda names each test after its row instead of its index.
INSTANTIATE_TEST_SUITE_P(Layouts, AppKitBrokenNib, ::testing::ValuesIn(kBroken),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
