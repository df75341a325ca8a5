// SPDX-License-Identifier: MIT
// The protocol a Cocoa view factory adopts, so that a host can ask it for an editor view of one unit.
// [main-thread]. A host finds the factory class by the name property 31 gives, creates one instance and
// reaches it through this interface (dynamic_cast from the registry's object), never by linking its library.
#pragma once

#include "AppKit/AppKit.h"
#include "AudioUnit/AUComponent.h"

class AUCocoaUIBase {
public:
    virtual ~AUCocoaUIBase() = default;
    // The version of this protocol the factory implements: 0.
    virtual unsigned interfaceVersion() = 0;
    // A new view bound to the unit, handed over autoreleased, or null. The preferred size may be ignored.
    virtual NSView* uiViewForAudioUnit(AudioUnit inAudioUnit, NSSize inPreferredSize) = 0;
};
