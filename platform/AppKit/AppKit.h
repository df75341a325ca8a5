// SPDX-License-Identifier: MIT
// Everything of our AppKit stand-in in one include: views, controls, images, windows and layout (nib) loading
// of the view side, each a thin layer over the matching Qt widget, each class in a header of its own.
// [main-thread] for everything here, as in AppKit.
#pragma once

#include "AppKit/NSApplication.h"
#include "AppKit/NSControl.h"
#include "AppKit/NSImage.h"
#include "AppKit/NSImageView.h"
#include "AppKit/NSMenuItem.h"
#include "AppKit/NSNibLoading.h"
#include "AppKit/NSPopUpButton.h"
#include "AppKit/NSStepper.h"
#include "AppKit/NSTextField.h"
#include "AppKit/NSView.h"
#include "AppKit/NSWindow.h"
#include "Foundation/Foundation.h"
