// SPDX-License-Identifier: MIT
// Pop-up buttons: a menu of items of which one is selected, over a Qt combo box. [main-thread]
#pragma once

#include "AppKit/NSControl.h"
#include "AppKit/NSMenuItem.h"

#include <vector>

class NSPopUpButton : public NSControl {
    QL_DECLARE_CLASS(NSPopUpButton)
  public:
    NSPopUpButton();
    ~NSPopUpButton() override;
    NSPopUpButton* initWithFrame(NSRect frame) override;
    void addItemWithTitle(NSString* title);
    void removeAllItems();
    NSInteger numberOfItems() const;
    NSMenuItem* itemAtIndex(NSInteger index) const; // null outside 0 … numberOfItems() - 1
    NSString* itemTitleAtIndex(NSInteger index) const;
    void selectItemAtIndex(NSInteger index); // -1 or out of range: no selection
    NSInteger indexOfSelectedItem() const;   // -1 when nothing is selected
    NSString* titleOfSelectedItem() const;
    float floatValue() const override { return static_cast<float>(indexOfSelectedItem()); }

    // What a user's choice does: selects the item and sends the action (even when it was selected already,
    // as a menu does). Out of range, or a disabled pop-up: nothing happens.
    void userSelectedItemAtIndex(NSInteger index);

  private:
    friend class NSMenuItem;
    void itemChanged(NSMenuItem* item);
    std::vector<NSMenuItem*> items_;
};
