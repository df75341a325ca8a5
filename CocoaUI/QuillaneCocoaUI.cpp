// SPDX-License-Identifier: MIT
// The editor's factory: loads the layout "QuillaneUI" with itself as owner, binds the view it holds to the
// host's unit and hands the view over. [main-thread]
#include "CocoaUI/QuillaneCocoaUI.h"

#include "CocoaUI/QuillaneCocoaUIView.h"

namespace {

// The views kept for a host that must never see them destroyed. [main-thread]
NSMutableArray* gKeptViews = nullptr;

} // namespace

unsigned QuillaneCocoaUI::interfaceVersion() {
    return 0;
}

NSString* QuillaneCocoaUI::description() {
    return NSSTR("Quillane Cocoa UI");
}

bool QuillaneCocoaUI::hostKeepsViews() {
    // GarageBand 1.x destroys a view while it still sends it messages; such a host gets every view kept.
    NSAutoreleasePool pool;
    NSBundle* main = NSBundle::mainBundle();
    NSString* identifier = main ? main->bundleIdentifier() : nullptr;
    if (!identifier || !identifier->isEqualToString(NSSTR("com.apple.garageband"))) return false;
    auto* version = dynamic_cast<NSString*>(main->infoDictionary()->objectForKey("CFBundleVersion"));
    return version && version->hasPrefix("1.");
}

NSArray* QuillaneCocoaUI::keptViews() {
    return gKeptViews;
}

NSView* QuillaneCocoaUI::uiViewForAudioUnit(AudioUnit inAudioUnit, NSSize) {
    // No unit, nothing to bind: no view either.
    if (!inAudioUnit) return nullptr;
    // The layout connects the freshly loaded view to this factory.
    if (!NSBundleLoadNibNamed(NSSTR("QuillaneUI"), this)) {
        NSLog("Unable to load nib for view.");
        return nullptr;
    }
    // The factory lets go of the view before binding it, so that it holds no view whatever happens.
    QuillaneCocoaUIView* view = uiFreshlyLoadedView;
    uiFreshlyLoadedView = nullptr;
    if (!view) return nullptr; // a layout whose view fills no outlet: the loader has released it
    try {
        view->setAU(inAudioUnit);
    } catch (...) {
        // The assertion handler has logged the failure; the half-bound view goes, the host hears of it.
        view->release();
        throw;
    }
    // Hosts that keep views: the list is made at first need and never emptied.
    if (hostKeepsViews()) {
        if (!gKeptViews)
            gKeptViews = static_cast<NSMutableArray*>(NSMutableArray::arrayWithCapacity(1)->retain());
        gKeptViews->addObject(view);
    }
    // The layout's reference goes to the caller.
    return static_cast<NSView*>(view->autorelease());
}

QL_CLASS(QuillaneCocoaUI, NSObject, ql::outlet("uiFreshlyLoadedView", &QuillaneCocoaUI::uiFreshlyLoadedView),
         ql::method("interfaceVersion", &QuillaneCocoaUI::interfaceVersion),
         ql::method("description", &QuillaneCocoaUI::description))
