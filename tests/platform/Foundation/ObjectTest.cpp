// SPDX-License-Identifier: MIT
// Objects: reference counts and autorelease pools, the class registry, the log, the assertion handler,
// the alert sound and the clock.
#include "Foundation/Foundation.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <regex>
#include <thread>
#include <vector>

namespace {

// The tests run the object model on three small classes: Gadget registers members by name,
// FancyGadget inherits them, and Noisy autoreleases an object from its dealloc. Gadget's dealloc
// adds to this counter; the tests that count set it to 0 first and then read it to see exactly
// when a release or a pool drain freed an object. The log sink, the beep handler and the clock
// source are replaced through global calls, so whoever replaces one passes null afterwards to
// bring the default back.
int gDeallocs = 0;

class Gadget : public NSObject {
    QL_DECLARE_CLASS(Gadget)
  public:
    NSString* uiLabel = nullptr; // an outlet, not retained (as nib outlets are not)
    int mCount = 3;
    float mLevel = 0.5f;
    bool mOn = true;
    NSString* mName = NSSTR("gadget");
    id lastSender = nullptr;
    void iaClicked(id sender) {
        // Kept without a retain, so the pointer is only good while the sender lives.
        lastSender = sender;
        ++mCount;
    }
    NSNumber* doubled() { return NSNumber::numberWithInt(mCount * 2); }
    // A const member, which shows that ql::method takes these as well as plain ones.
    NSString* echo(NSString* s) const { return s; }

  protected:
    // FancyGadget does not override this, so its objects are counted too.
    void dealloc() override {
        ++gDeallocs;
        NSObject::dealloc();
    }
};

// A subclass that registers nothing of its own: everything is found on its superclass.
class FancyGadget : public Gadget {
    QL_DECLARE_CLASS(FancyGadget)
};

// A class whose dealloc autoreleases something, as a dealloc that logs a description would.
class Noisy : public NSObject {
    QL_DECLARE_CLASS(Noisy)
  protected:
    // When a pool frees a Noisy, the new Gadget is autoreleased in the middle of that pool's
    // drain.
    void dealloc() override {
        (new Gadget)->autorelease();
        NSObject::dealloc();
    }
};

} // namespace

// The strings are the exact names used for lookup, and a selector that takes an argument ends in a
// colon. lastSender is not registered, so the tests read it directly.
QL_CLASS(Gadget, NSObject, ql::outlet("uiLabel", &Gadget::uiLabel),
         ql::action("iaClicked:", &Gadget::iaClicked), ql::method("doubled", &Gadget::doubled),
         ql::method("echo:", &Gadget::echo), ql::key("mCount", &Gadget::mCount),
         ql::key("mLevel", &Gadget::mLevel), ql::key("mOn", &Gadget::mOn), ql::key("mName", &Gadget::mName))
QL_CLASS(FancyGadget, Gadget)
QL_CLASS(Noisy, NSObject)

namespace {

class LogCapture {
  public:
    // The sink holds this object's address, so the capture must stay where it is until it is
    // destroyed.
    LogCapture() {
        NSLogSetSink([this](const std::string& line) { lines.push_back(line); });
    }
    // Runs on an early return from a failed assertion too, so no later log line reaches a vector
    // that is gone.
    ~LogCapture() { NSLogSetSink(nullptr); }
    std::vector<std::string> lines;
};

TEST(FoundationObjectCounting, LastReleaseDeallocates) {
    gDeallocs = 0;
    auto* g = new Gadget;
    // A new object starts with one reference, owned by whoever made it.
    EXPECT_EQ(g->retainCount(), 1u);
    g->retain();
    g->release();
    EXPECT_EQ(gDeallocs, 0);
    g->release();
    EXPECT_EQ(gDeallocs, 1);
    {
        // adopt takes over the reference from new without adding one, while copying to b retains,
        // which gives 2. Both go at the end of the block and the object is freed once.
        NSRef<Gadget> a = NSRef<Gadget>::adopt(new Gadget);
        NSRef<Gadget> b = a;
        EXPECT_EQ(a->retainCount(), 2u);
    }
    EXPECT_EQ(gDeallocs, 2);
}

TEST(FoundationObjectCounting, ConstantStringsIgnoreReleases) {
    NSString* s = NSSTR("forever");
    EXPECT_EQ(s, NSSTR("forever")); // interned
    // Five releases without a retain would free an ordinary object at the first.
    for (int i = 0; i < 5; ++i)
        s->release();
    EXPECT_EQ(s->stdString(), "forever");
}

TEST(FoundationObjectPool, DrainsInnermostPoolOnly) {
    gDeallocs = 0;
    NSAutoreleasePool outer;
    (new Gadget)->autorelease();
    {
        NSAutoreleasePool inner;
        (new Gadget)->autorelease();
        // The count is 1, then 2 after the retain. The pool owes one release and the explicit
        // release below gives up the other, so the object lives until the drain.
        auto* kept = new Gadget;
        kept->retain()->autorelease(); // one reference left after the drain
        EXPECT_EQ(gDeallocs, 0);
        // fall out of the scope: drain
        kept->release(); // would be the last reference only after the drain
        EXPECT_EQ(gDeallocs, 0);
    }
    EXPECT_EQ(gDeallocs, 2); // the inner pool's object and the kept one; the outer pool's object lives on
}

TEST(FoundationObjectPool, ObjectsAutoreleasedWhileDrainingAreDrainedToo) {
    gDeallocs = 0;
    {
        // The drain must also handle objects added while it runs; a drain over a list fixed at the
        // start would leave the Gadget alive and the counter at 0. Noisy itself does not count.
        NSAutoreleasePool pool;
        (new Noisy)->autorelease();
    }
    EXPECT_EQ(gDeallocs, 1); // the Gadget that Noisy's dealloc autoreleased
}

TEST(FoundationObjectPool, PoolsBelongToTheirThread) {
    gDeallocs = 0;
    // This pool is still open at the check below, so had the thread's object landed in it, the
    // counter would read 0.
    NSAutoreleasePool mine;
    std::thread([] {
        NSAutoreleasePool theirs;
        (new Gadget)->autorelease();
    }).join();
    // The join comes before this read, so the plain int needs no lock.
    EXPECT_EQ(gDeallocs, 1);
}

TEST(FoundationObjectRegistry, ClassesAreFoundByNameWithTheirSuperclassChain) {
    EXPECT_EQ(NSObject::class_()->superclass(), nullptr);
    EXPECT_EQ(objc_getClass("NSObject"), NSObject::class_());
    EXPECT_EQ(objc_getClass("NSMutableArray")->superclass(), NSArray::class_());
    Class fancy = objc_getClass("FancyGadget");
    ASSERT_NE(fancy, nullptr);
    EXPECT_EQ(fancy->superclass(), Gadget::class_());
    EXPECT_TRUE(fancy->isSubclassOfClass(NSObject::class_()));
    EXPECT_FALSE(Gadget::class_()->isSubclassOfClass(fancy));
    EXPECT_EQ(objc_getClass("NoSuchClass"), nullptr);
    EXPECT_EQ(objc_getClass(nullptr), nullptr);
    EXPECT_EQ(NSClassFromString(NSSTR("Gadget")), Gadget::class_());

    // The object is made from the class found by name; the dynamic_cast below proves that it is a
    // real FancyGadget and not just its base.
    NSRef<NSObject> made = NSRef<NSObject>::adopt(fancy->alloc());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getClass(), fancy);
    EXPECT_TRUE(made->isKindOfClass(Gadget::class_()));
    EXPECT_NE(dynamic_cast<FancyGadget*>(made.get()), nullptr);
}

TEST(FoundationObjectRegistry, RespondsToRegisteredSelectorsThroughTheChain) {
    NSRef<FancyGadget> g = NSRef<FancyGadget>::adopt(new FancyGadget);
    // Names must match exactly, so "iaClicked" without its colon is refused. A registered key such
    // as mCount counts as a selector, while description does not, although it can be called as a
    // C++ method.
    struct {
        SEL sel;
        bool expected;
    } cases[] = {{"iaClicked:", true},   {"doubled", true},    {"echo:", true},     {"mCount", true},
                 {"description", false}, {"iaClicked", false}, {"nothing:", false}, {nullptr, false}};
    for (const auto& c : cases)
        EXPECT_EQ(g->respondsToSelector(c.sel), c.expected) << (c.sel ? c.sel : "null");
    EXPECT_TRUE(NSSTR("x")->respondsToSelector("caseInsensitiveCompare:"));
}

TEST(FoundationObjectRegistry, OutletsAcceptOnlyTheirClass) {
    NSAutoreleasePool pool;
    NSRef<FancyGadget> g = NSRef<FancyGadget>::adopt(new FancyGadget);
    // FancyGadget registers no outlets, so this setter comes from Gadget. It returns whether it
    // accepted the value.
    const ObjCClass::OutletSetter* set = g->getClass()->outletNamed("uiLabel");
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE((*set)(g.get(), NSSTR("label")));
    EXPECT_EQ(g->uiLabel, NSSTR("label"));
    EXPECT_FALSE((*set)(g.get(), NSNumber::numberWithInt(1))); // wrong class: refused, outlet unchanged
    EXPECT_EQ(g->uiLabel, NSSTR("label"));
    // Null is accepted for any outlet and clears it.
    EXPECT_TRUE((*set)(g.get(), nullptr));
    EXPECT_EQ(g->uiLabel, nullptr);
    EXPECT_EQ(g->getClass()->outletNamed("uiMissing"), nullptr);
}

TEST(FoundationObjectRegistry, PerformSelectorCallsActionsAndMethods) {
    NSAutoreleasePool pool;
    NSRef<Gadget> g = NSRef<Gadget>::adopt(new Gadget);
    // An action returns nothing, so the result is null. The call raises mCount from 3 to 4, and
    // "doubled" below then gives 8.
    EXPECT_EQ(g->performSelector("iaClicked:", NSSTR("sender")), nullptr);
    EXPECT_EQ(g->lastSender, NSSTR("sender"));
    EXPECT_EQ(g->mCount, 4);
    auto* n = dynamic_cast<NSNumber*>(g->performSelector("doubled"));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->intValue(), 8);
    EXPECT_EQ(g->performSelector("echo:", NSSTR("back")), NSSTR("back"));
    EXPECT_EQ(g->performSelector("echo:", NSNumber::numberWithInt(2)), nullptr); // not an NSString: null
    // An unknown selector is logged as well as thrown; the capture lets the test count that one
    // line.
    LogCapture log;
    try {
        g->performSelector("launch:");
        FAIL() << "no exception";
    } catch (const NSException& e) {
        EXPECT_TRUE(e.name()->isEqualToString(NSInvalidArgumentException));
        EXPECT_NE(e.reason()->stdString().find("-[Gadget launch:]: unrecognized selector"),
                  std::string::npos);
    }
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST(FoundationObjectRegistry, ValueForKeyBoxesMembers) {
    NSAutoreleasePool pool;
    NSRef<FancyGadget> g = NSRef<FancyGadget>::adopt(new FancyGadget);
    auto* count = dynamic_cast<NSNumber*>(g->valueForKey("mCount"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->intValue(), 3);
    EXPECT_FALSE(count->isFloatingPoint());
    auto* level = dynamic_cast<NSNumber*>(g->valueForKey(NSSTR("mLevel")));
    ASSERT_NE(level, nullptr);
    // 0.5 has an exact binary form, so plain equality is enough here.
    EXPECT_EQ(level->floatValue(), 0.5f);
    EXPECT_TRUE(level->isFloatingPoint());
    EXPECT_TRUE(static_cast<NSNumber*>(g->valueForKey("mOn"))->boolValue());
    // A member that is already an object comes back as the same pointer and is not boxed.
    EXPECT_EQ(g->valueForKey("mName"), NSSTR("gadget"));
    EXPECT_EQ(g->valueForKey("mNothing"), nullptr);
}

TEST(FoundationObjectRegistry, DescriptionNamesClassAndAddress) {
    NSAutoreleasePool pool;
    NSRef<FancyGadget> g = NSRef<FancyGadget>::adopt(new FancyGadget);
    char expected[64];
    // The expected text uses the same %p, so the check does not depend on how the platform prints
    // addresses. The name is that of the object's own class, not of Gadget, which registered the
    // members.
    std::snprintf(expected, sizeof expected, "<FancyGadget: %p>", static_cast<void*>(g.get()));
    EXPECT_EQ(g->description()->stdString(), expected);
    EXPECT_EQ(NSString::stringWithFormat("%@", g.get())->stdString(), expected);
}

TEST(FoundationObjectAssertion, LogsMethodFileAndLineThenRaises) {
    NSAutoreleasePool pool;
    LogCapture log;
    NSRef<Gadget> g = NSRef<Gadget>::adopt(new Gadget);
    try {
        // The handler logs two lines, the place and then the message, and then throws with the
        // message as the reason. The class name in the first line comes from the object passed in.
        NSAssertionHandler::currentHandler()->handleFailureInMethod(
            "_addListeners", g.get(), NSSTR("CocoaUI/QuillaneCocoaUIView"), 214,
            "[QuillaneCocoaUIView _addListeners] AUListenerCreate()");
        FAIL() << "no exception";
    } catch (const NSException& e) {
        EXPECT_TRUE(e.name()->isEqualToString(NSInternalInconsistencyException));
        EXPECT_EQ(e.reason()->stdString(), "[QuillaneCocoaUIView _addListeners] AUListenerCreate()");
    }
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0],
              "*** Assertion failure in -[Gadget _addListeners], CocoaUI/QuillaneCocoaUIView:214");
    EXPECT_EQ(log.lines[1], "[QuillaneCocoaUIView _addListeners] AUListenerCreate()");

    // Emptied so that the count of 2 below covers only the second failure.
    log.lines.clear();
    // The function form prints the name without brackets or a class, and fills the format: "n =
    // %d" with 5 gives "n = 5".
    EXPECT_THROW(NSAssertionHandler::currentHandler()->handleFailureInFunction(
                     NSSTR("TunerBlockDispatcher"), NSSTR("f.cpp"), 9, "n = %d", 5),
                 NSException);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "*** Assertion failure in TunerBlockDispatcher, f.cpp:9");
    EXPECT_EQ(log.lines[1], "n = 5");
}

TEST(FoundationObjectAssertion, EachThreadHasItsOwnHandler) {
    NSAssertionHandler* mine = NSAssertionHandler::currentHandler();
    EXPECT_EQ(mine, NSAssertionHandler::currentHandler());
    NSAssertionHandler* theirs = nullptr;
    // The pointer is only compared afterwards, not followed, because its thread has already ended.
    std::thread([&] { theirs = NSAssertionHandler::currentHandler(); }).join();
    EXPECT_NE(theirs, nullptr);
    EXPECT_NE(theirs, mine);
}

TEST(FoundationObjectLog, WritesOneStampedLineToStandardError) {
    // Swap standard error for a pipe while NSLog writes.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // This copy is the only way back to the real standard error once descriptor 2 points at the
    // pipe.
    const int saved = dup(STDERR_FILENO);
    dup2(fds[1], STDERR_FILENO);
    // Both lines must fit in the pipe's own buffer, since this same thread reads them only later.
    NSLog("Unable to load nib for view.");
    NSLog("%s = %d", "n", 2);
    dup2(saved, STDERR_FILENO);
    close(saved);
    // With this closed and descriptor 2 restored, no write end is left here. If nothing was
    // logged, the read returns 0 and the assertion fails, where an open end would make it wait for
    // ever.
    close(fds[1]);
    char buf[512];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    close(fds[0]);
    ASSERT_GT(n, 0);
    const std::string out(buf, static_cast<std::size_t>(n));
    const std::string pid = std::to_string(getpid());
    // Each line must hold a date, a time with milliseconds, a name, the process id in brackets and
    // the message. regex_match covers the whole output, so any extra text fails.
    const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [^ \[]+\[)" + pid +
                          R"(\] Unable to load nib for view\.\n)" +
                          R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [^ \[]+\[)" + pid + R"(\] n = 2\n)");
    EXPECT_TRUE(std::regex_match(out, line)) << out;
}

TEST(FoundationObjectLog, SinkAndBeepHandlerCanBeReplaced) {
    LogCapture log;
    NSLog("*** Invalid Temperament Pitch Table. ***");
    // The sink gets the bare message, without the stamp or the line end that standard error gets.
    EXPECT_EQ(log.lines, std::vector<std::string>{"*** Invalid Temperament Pitch Table. ***"});
    int beeps = 0;
    // The handler refers to a local, so it must be taken out before the test ends.
    NSBeepSetHandler([&] { ++beeps; });
    NSBeep();
    NSBeep();
    NSBeepSetHandler(nullptr);
    NSBeep(); // the default again: no handler call
    EXPECT_EQ(beeps, 2);
}

TEST(FoundationObjectClock, SystemClockCountsFrom2001AndSourceCanBeReplaced) {
    using namespace std::chrono;
    // 978307200 is 11323 days of 86400 seconds, the time from the start of 1970 to the start of
    // 2001. The clock is read twice, hence the tolerance of one second.
    const double unix = duration<double>(system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(NSDate::timeIntervalSinceReferenceDate(), unix - 978307200.0, 1.0);
    double media = 12.5;
    // The source is asked at every call, so changing media from 12.5 to 13.0 shows at the next
    // reading without setting it again.
    NSDate::setClockSource([&] { return media; });
    EXPECT_EQ(NSDate::timeIntervalSinceReferenceDate(), 12.5);
    media = 13.0;
    EXPECT_EQ(NSDate::timeIntervalSinceReferenceDate(), 13.0);
    NSDate::setClockSource(nullptr);
    // The replaced source would still give 13.0, so a value this large shows that the system clock
    // is back.
    EXPECT_GT(NSDate::timeIntervalSinceReferenceDate(), 7e8); // after 2023
}

} // namespace
