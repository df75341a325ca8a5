// SPDX-License-Identifier: MIT
// NSControl: target and action by selector through the class registry, and the enabled state. [main-thread]
#include "AppKit/AppKitPrivate.h"
#include "text/NumberText.h"

#include <QWidget>

QL_CLASS(NSControl, NSView)

bool NSControl::sendAction() {
    if (!target_ || action_.empty() || !target_->respondsToSelector(action_.c_str())) return false;
    target_->performSelector(action_.c_str(), this);
    return true;
}

void NSControl::setEnabled(bool enabled) {
    if (QWidget* w = qtWidget()) w->setEnabled(enabled);
}

// The control's own state, as AppKit keeps it, not whether a disabled superview greys it out.
bool NSControl::isEnabled() const {
    const QWidget* w = qtWidget();
    return w && !w->testAttribute(Qt::WA_ForceDisabled);
}

NSString* NSControl::stringValue() const {
    return NSString::stringWithStdString(quillane::text::shortestNumberText(floatValue()));
}
