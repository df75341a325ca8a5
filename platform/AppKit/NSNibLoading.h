// SPDX-License-Identifier: MIT
// Layout (nib) loading: views, outlets and actions made from a Qt Designer file. [main-thread]
#pragma once

#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"

// Loads the layout "<name>.ui" (Qt Designer's format) from the owner's class's bundle, else the main
// bundle. Custom classes are created through the class registry with initWithFrame:; the owner is the
// layout's File's Owner; outlets and actions are connected by name. False when the file is missing or
// malformed, or an object cannot be made; what failed goes to standard error.
//
// Objects: each <widget class="X" name="n"> is an instance of the registered view class X, made with
// initWithFrame: from its "geometry" and added to its parent widget. Properties: geometry, text, alignment,
// font (point size, bold), toolTip, enabled, currentIndex, <item>s of a pop-up (text, toolTip), and the
// dynamic properties minValue, maxValue, increment, value, valueWraps (steppers), editable and numberFormat
// (text fields); others are ignored. Outlets: an object whose name is an outlet of its top-level object's
// class fills that outlet; a top-level object fills the owner's outlet of its name. Actions: each
// <connection>'s sender gets the receiver as target and the slot, written "name(id)" or "name:", as action.
// Top-level objects come out with one reference, which the owner takes over through its outlet; a top-level
// object that no outlet of the owner takes is released when loading ends. On failure nothing is left behind
// and no outlet of the owner is set.
bool NSBundleLoadNibNamed(NSString* name, id owner);
// The same from a layout file given by its path.
bool NSBundleLoadNibFile(NSString* path, id owner);
