// SPDX-License-Identifier: MIT
// What the AppKit classes share inside the library: the Qt application, the map from Qt widgets back to our
// views, user-action delivery and number formats. [main-thread]
#pragma once

#include "AppKit/AppKit.h"

#include <QString>

#include <string>

class QApplication;

namespace ql::appkit {

// The Qt application, created on first use (offscreen when there is no display). A Qt core application
// that is no widget application cannot host views: that is reported and the process aborts.
QApplication* ensureApplication();

// A new widget of type W, made after the application exists (for the base-class initialisers of views).
template <class W> W* makeWidget() {
    ensureApplication();
    return new W();
}

// The view that a widget (or the nearest of its ancestors) stands for, or null.
NSView* viewForWidget(const QWidget* widget);
// Marks a widget as the widget of `view`.
void bindWidget(QWidget* widget, NSView* view);

// What a user's change does once the control holds its new value: sends the action. An exception raised by
// the action method is reported on standard error and goes no further, as an application's event loop does
// with exceptions raised in actions.
void deliverUserAction(NSControl* control);

QString toQString(NSString* s);
NSString* fromQString(const QString& s); // autoreleased

// A printf-style number format with exactly one numeric conversion (see NSTextField::setNumberFormat).
struct NumberFormat {
    std::string format;    // as given
    std::string rewritten; // integer conversions widened to long long
    bool integer = false;
};
// The checked format, or an empty `format` with the reason in *why.
NumberFormat parseNumberFormat(const std::string& format, std::string* why);
std::string formatNumber(const NumberFormat& f, double value);

} // namespace ql::appkit
