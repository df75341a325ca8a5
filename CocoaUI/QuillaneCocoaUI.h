// SPDX-License-Identifier: MIT
// The editor's factory: the class a host finds by the name property 31 gives ("QuillaneCocoaUI"), creates
// once and asks for views. [main-thread]. A host reaches it through the class registry and the protocol
// AUCocoaUIBase (dynamic_cast from the registry's object), never by linking this library.
#pragma once

#include "AppKit/AppKit.h"
#include "AudioUnit/AUCocoaUIView.h"
#include "AudioUnit/AudioUnit.h"

class QuillaneCocoaUIView;

class QuillaneCocoaUI : public NSObject, public AUCocoaUIBase {
    QL_DECLARE_CLASS(QuillaneCocoaUI)

  public:
    QuillaneCocoaUI() = default;

    // Filled by the layout loader while this factory owns the layout being loaded; cleared again as soon as
    // the view has been handed on. Never holds a view once uiViewForAudioUnit returns.
    QuillaneCocoaUIView* uiFreshlyLoadedView = nullptr;

    // ---- AUCocoaUIBase ------------------------------------------------------------------------------------
    unsigned interfaceVersion() override; // 0
    // Loads the layout "QuillaneUI", binds its view to inAudioUnit and hands it over autoreleased; null (and
    // "Unable to load nib for view." in the log) when the layout cannot be loaded. The size is ignored: the
    // view keeps the size the layout gives it.
    NSView* uiViewForAudioUnit(AudioUnit inAudioUnit, NSSize inPreferredSize) override;

    // "Quillane Cocoa UI", the name hosts show for this editor.
    NSString* description() override;

    // Whether this process's host must keep every view for the life of the process: GarageBand 1.x, told by
    // the main bundle's identifier "com.apple.garageband" and a "CFBundleVersion" beginning with "1.".
    static bool hostKeepsViews();
    // The views kept for that host, one reference each, never let go; null until the first is kept.
    static NSArray* keptViews();
};
