// SPDX-License-Identifier: MIT
// NSPopUpButton over QComboBox, with NSMenuItem items whose tool tips show on the combo box's items. The
// action fires on QComboBox::activated, which only a user's choice emits. [main-thread]
#include "AppKit/AppKitPrivate.h"

#include <QComboBox>

// Keeps a list of menu items and the rows of a combo box in step, so that one index serves both.
// The button holds a reference to its items, and they point back to it through owner_, by which a
// changed title or tool tip reaches its row. Selecting by program sends no action; a choice by the
// user, or userSelectedItemAtIndex(), does.
QL_CLASS(NSMenuItem, NSObject, ql::method("setToolTip:", &NSMenuItem::setToolTip),
         ql::method("setTitle:", &NSMenuItem::setTitle))
QL_CLASS(NSPopUpButton, NSControl)

void NSMenuItem::setTitle(NSString* title) {
    title_ = NSRef<NSString>::retain(title);
    if (owner_) owner_->itemChanged(this);
}

void NSMenuItem::setToolTip(NSString* toolTip) {
    toolTip_ = NSRef<NSString>::retain(toolTip);
    if (owner_) owner_->itemChanged(this);
}

namespace {
QComboBox* combo(const NSPopUpButton* b) {
    return static_cast<QComboBox*>(b->qtWidget());
}
} // namespace

NSPopUpButton::NSPopUpButton() : NSControl(ql::appkit::makeWidget<QComboBox>()) {
    QObject::connect(combo(this), &QComboBox::activated, signalContext(), [this](int index) {
        if (index >= 0 && index < static_cast<int>(items_.size())) ql::appkit::deliverUserAction(this);
    });
}

NSPopUpButton::~NSPopUpButton() {
    for (NSMenuItem* item : items_) {
        // Someone else may still hold the item; without the null owner_, a later setTitle() would
        // call into a destroyed button.
        item->owner_ = nullptr;
        item->release();
    }
}

NSPopUpButton* NSPopUpButton::initWithFrame(NSRect frame) {
    return NSControl::initWithFrame(frame) ? this : nullptr;
}

// Every title is appended, even one that an item has already: the view pairs items with tables by position.
void NSPopUpButton::addItemWithTitle(NSString* title) {
    auto* item = new NSMenuItem();
    item->title_ = NSRef<NSString>::retain(title);
    item->owner_ = this;
    // The reference from new belongs to items_ until removeAllItems() or the destructor releases
    // it.
    items_.push_back(item);
    if (QComboBox* c = combo(this)) c->addItem(ql::appkit::toQString(title));
}

void NSPopUpButton::removeAllItems() {
    if (QComboBox* c = combo(this)) c->clear();
    std::vector<NSMenuItem*> gone;
    // The list is emptied before any release, so code run by an item's destruction would find no
    // item that is about to go.
    gone.swap(items_);
    for (NSMenuItem* item : gone) {
        item->owner_ = nullptr;
        item->release();
    }
}

NSInteger NSPopUpButton::numberOfItems() const {
    return static_cast<NSInteger>(items_.size());
}

NSMenuItem* NSPopUpButton::itemAtIndex(NSInteger index) const {
    return index >= 0 && index < numberOfItems() ? items_[index] : nullptr;
}

NSString* NSPopUpButton::itemTitleAtIndex(NSInteger index) const {
    NSMenuItem* item = itemAtIndex(index);
    return item ? item->title() : nullptr;
}

void NSPopUpButton::selectItemAtIndex(NSInteger index) {
    QComboBox* c = combo(this);
    if (!c) return;
    // An index out of range becomes -1, QComboBox's value for no selection.
    c->setCurrentIndex(index >= 0 && index < numberOfItems() ? static_cast<int>(index) : -1);
}

NSInteger NSPopUpButton::indexOfSelectedItem() const {
    QComboBox* c = combo(this);
    return c ? c->currentIndex() : -1;
}

NSString* NSPopUpButton::titleOfSelectedItem() const {
    return itemTitleAtIndex(indexOfSelectedItem());
}

void NSPopUpButton::userSelectedItemAtIndex(NSInteger index) {
    QComboBox* c = combo(this);
    if (!c || !c->isEnabled() || index < 0 || index >= numberOfItems()) return;
    // This does not emit activated, so the action is delivered by hand below, once, even when the
    // row was already the current one.
    c->setCurrentIndex(static_cast<int>(index));
    ql::appkit::deliverUserAction(this);
}

void NSPopUpButton::itemChanged(NSMenuItem* item) {
    QComboBox* c = combo(this);
    for (size_t i = 0; c && i < items_.size(); ++i) {
        if (items_[i] != item) continue;
        c->setItemText(static_cast<int>(i), ql::appkit::toQString(item->title()));
        // An invalid QVariant takes a former tool tip off the row.
        c->setItemData(static_cast<int>(i),
                       item->toolTip() ? QVariant(ql::appkit::toQString(item->toolTip())) : QVariant(),
                       Qt::ToolTipRole);
    }
}
