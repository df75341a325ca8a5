// SPDX-License-Identifier: MIT
// Fuzz target: the layout (nib) loader of AppKit, on a layout file written from the input, with an owner of a
// small registered class. libFuzzer's thread, which is the Qt main thread (offscreen). A load either fills
// the owner's outlets with objects it hands over, or fails leaving no object behind and no outlet set.
#include "FuzzSupport.h"

#include "AppKit/AppKit.h"

#include <QApplication>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

// The view a layout's top-level object is meant to be: outlets of every control kind and one action.
class FuzzView : public NSView {
    QL_DECLARE_CLASS(FuzzView)
  public:
    FuzzView() { ++live; }
    ~FuzzView() override { --live; }
    FuzzView* initWithFrame(NSRect frame) override { return NSView::initWithFrame(frame) ? this : nullptr; }
    void iaChanged(id sender) { senders.push_back(sender); }

    NSTextField* uiText = nullptr;
    NSPopUpButton* uiPopUp = nullptr;
    NSStepper* uiStepper = nullptr;
    NSImageView* uiImage = nullptr;
    NSView* uiBox = nullptr;
    std::vector<id> senders;
    static inline int live = 0;
};
QL_CLASS(FuzzView, NSView, ql::outlet("uiText", &FuzzView::uiText), ql::outlet("uiPopUp", &FuzzView::uiPopUp),
         ql::outlet("uiStepper", &FuzzView::uiStepper), ql::outlet("uiImage", &FuzzView::uiImage),
         ql::outlet("uiBox", &FuzzView::uiBox), ql::action("iaChanged:", &FuzzView::iaChanged))

// A view whose initialisation always fails, so that layouts reach the loader's clean-up after a failed
// object.
class FailingView : public NSView {
    QL_DECLARE_CLASS(FailingView)
  public:
    FailingView() { ++live; }
    ~FailingView() override { --live; }
    FailingView* initWithFrame(NSRect) override { return nullptr; }
    static inline int live = 0;
};
QL_CLASS(FailingView, NSView)

class FuzzOwner : public NSObject {
    QL_DECLARE_CLASS(FuzzOwner)
  public:
    FuzzView* uiFreshlyLoadedView = nullptr;
    NSView* uiPlainView = nullptr;
};
QL_CLASS(FuzzOwner, NSObject, ql::outlet("uiFreshlyLoadedView", &FuzzOwner::uiFreshlyLoadedView),
         ql::outlet("uiPlainView", &FuzzOwner::uiPlainView))

// Every view of a tree, the root first.
void collect(NSView* view, std::vector<NSView*>& out) {
    out.push_back(view);
    NSArray* subviews = view->subviews();
    for (NSUInteger i = 0; i < subviews->count(); ++i)
        collect(static_cast<NSView*>(subviews->objectAtIndex(i)), out);
}

// What a view does with a loaded layout: its controls answer their values, and an action wired to a
// FuzzView reaches that view with the control as sender.
void exercise(NSView* top) {
    std::vector<NSView*> views;
    collect(top, views);
    for (NSView* v : views) {
        (void)v->frame();
        (void)v->toolTip();
        auto* control = dynamic_cast<NSControl*>(v);
        if (!control) continue;
        (void)control->floatValue();
        (void)control->intValue();
        (void)control->stringValue();
        if (auto* popUp = dynamic_cast<NSPopUpButton*>(control)) {
            const NSInteger n = popUp->numberOfItems();
            FUZZ_CHECK(popUp->indexOfSelectedItem() >= -1 && popUp->indexOfSelectedItem() < n,
                       "pop-up selection %ld of %ld items", popUp->indexOfSelectedItem(), n);
            for (NSInteger i = 0; i < n; ++i)
                FUZZ_CHECK(popUp->itemAtIndex(i) && popUp->itemTitleAtIndex(i), "pop-up item %ld missing", i);
        }
        if (auto* stepper = dynamic_cast<NSStepper*>(control))
            FUZZ_CHECK(!(stepper->doubleValue() < stepper->minValue() &&
                         stepper->minValue() <= stepper->maxValue()) &&
                           !(stepper->doubleValue() > stepper->maxValue() &&
                             stepper->minValue() <= stepper->maxValue()),
                       "stepper value %g outside %g … %g", stepper->doubleValue(), stepper->minValue(),
                       stepper->maxValue());
        auto* target = dynamic_cast<FuzzView*>(control->target());
        if (target && std::string(control->action()) == "iaChanged:") {
            const std::size_t before = target->senders.size();
            FUZZ_CHECK(control->sendAction(), "a wired control sends no action");
            FUZZ_CHECK(target->senders.size() == before + 1 && target->senders.back() == control,
                       "the action did not reach its target with its sender");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    NSApplication::sharedApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = (fuzz::scratchFolder("nib") / "Layout.ui").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const qsizetype widgetsBefore = QApplication::allWidgets().size();
    {
        NSAutoreleasePool pool;
        auto owner = NSRef<FuzzOwner>::adopt(new FuzzOwner());
        const bool loaded = NSBundleLoadNibFile(NSString::stringWithStdString(path), owner.get());
        if (!loaded) {
            FUZZ_CHECK(!owner->uiFreshlyLoadedView && !owner->uiPlainView, "a failed load set an outlet");
            FUZZ_CHECK(FuzzView::live == 0 && FailingView::live == 0, "a failed load left %d views behind",
                       FuzzView::live + FailingView::live);
        }
        for (NSView* top : {static_cast<NSView*>(owner->uiFreshlyLoadedView), owner->uiPlainView}) {
            if (!top) continue;
            FUZZ_CHECK(top->retainCount() == 1, "a top-level object came out with %lu references",
                       top->retainCount());
            FUZZ_CHECK(!top->superview(), "a top-level object has a superview");
            exercise(top);
        }
        // The nib's references, which the owner took over.
        if (owner->uiFreshlyLoadedView) owner->uiFreshlyLoadedView->release();
        if (owner->uiPlainView) owner->uiPlainView->release();
    }
    FUZZ_CHECK(FuzzView::live == 0 && FailingView::live == 0, "%d views outlived their layout",
               FuzzView::live + FailingView::live);
    FUZZ_CHECK(QApplication::allWidgets().size() == widgetsBefore, "%lld widgets outlived their layout",
               static_cast<long long>(QApplication::allWidgets().size() - widgetsBefore));
    return 0;
}
