// SPDX-License-Identifier: MIT
// Views, controls, images, windows and layout (nib) loading of the view side, each a thin layer over the
// matching Qt widget. [main-thread] for everything here, as in AppKit.
#pragma once

#include "Foundation/Foundation.h"

class QObject;
class QWidget;
class NSMenuItem;

class NSImage : public NSObject {
    QL_DECLARE_CLASS(NSImage)
  public:
    NSImage() = default;
    ~NSImage() override;
    // A new image (one reference, owned by the caller) from a file Qt can read (TIFF, PNG, ...), or null when
    // the file is missing or unreadable.
    static NSImage* newWithContentsOfFile(NSString* path);
    NSSize size() const;
    const void* qtImage() const; // the QImage behind it

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The base of every view: a frame in its superview (origin at the top left, as Qt has it) and subviews.
// Views are owned by their superview (and a window by the application) like Qt widgets; a view that is no
// subview is owned by whoever holds its reference.
class NSView : public NSObject {
    QL_DECLARE_CLASS(NSView)
  public:
    NSView();
    ~NSView() override;
    // Returns this or null; subclasses override and call their superclass's initWithFrame first. A failing
    // initWithFrame returns null and leaves the object to its caller, who releases it. A frame that is not
    // finite fails.
    virtual NSView* initWithFrame(NSRect frame);
    NSRect frame() const;
    void setFrame(NSRect frame);
    void addSubview(NSView* view); // retains the subview; a view that has a superview moves
    void removeFromSuperview();    // the superview releases it
    NSArray* subviews() const;
    NSView* superview() const { return superview_; }
    void setHidden(bool hidden);
    bool isHidden() const; // hidden by setHidden, whether or not it is on screen
    void setToolTip(NSString* toolTip);
    NSString* toolTip() const;

    // Draws the view and its subviews off screen into a PNG file; false when the file cannot be written.
    bool writePNGToFile(NSString* path);
    QWidget* qtWidget() const { return widget_; }

  protected:
    // Subclasses that stand for another Qt widget create it here before initWithFrame runs.
    explicit NSView(QWidget* widget);
    void dealloc() override;
    // The receiver of every Qt connection the view makes: deleted first in dealloc, so that no Qt signal
    // reaches a view that is being destroyed.
    QObject* signalContext() const { return context_; }

  private:
    QWidget* widget_ = nullptr;
    QObject* context_ = nullptr;
    NSView* superview_ = nullptr;
    std::vector<NSView*> subviews_;
    NSRect frame_;
    bool hidden_ = false;
};

// A control sends its action to its target when the user changes it, never when code sets its value or
// selection.
class NSControl : public NSView {
    QL_DECLARE_CLASS(NSControl)
  public:
    using NSView::NSView;
    void setTarget(id target) { target_ = target; } // not retained, as in AppKit
    id target() const { return target_; }
    void setAction(SEL action) { action_ = action ? action : ""; }
    const char* action() const { return action_.c_str(); }
    // Sends the action to the target now (what a user's change does); false without target or action.
    bool sendAction();

    virtual void setEnabled(bool enabled);
    bool isEnabled() const;
    virtual float floatValue() const { return 0; }
    virtual void setFloatValue(float) {}
    virtual double doubleValue() const { return floatValue(); }
    virtual void setDoubleValue(double v) { setFloatValue(static_cast<float>(v)); }
    virtual int intValue() const { return static_cast<int>(floatValue()); }
    virtual void setIntValue(int v) { setFloatValue(static_cast<float>(v)); }
    virtual NSString* stringValue() const;
    virtual void setStringValue(NSString*) {}

  private:
    id target_ = nullptr;
    std::string action_;
};

// A label or an editable field. An editable field with a number format shows its value with that format and
// sends its action when the user ends editing (Return or leaving the field).
class NSTextField : public NSControl {
    QL_DECLARE_CLASS(NSTextField)
  public:
    NSTextField();
    NSTextField* initWithFrame(NSRect frame) override;
    void setEditable(bool editable);
    bool isEditable() const;
    // printf-style format for a number shown in the field, such as "%.1f" or "%d Hz": one conversion of
    // d, i, f, F, e, E, g, G, a or A, with flags, width and precision. Empty for plain text. A format that is
    // not of that kind is refused (false, a line on standard error) and the field keeps its format.
    bool setNumberFormat(const std::string& format);
    const std::string& numberFormat() const { return numberFormat_; }
    void setAlignment(int qtAlignment);
    void setFontPointSize(double points, bool bold = false);

    float floatValue() const override; // the text's leading number, 0 when there is none
    void setFloatValue(float v) override;
    double doubleValue() const override;
    int intValue() const override;
    void setIntValue(int v) override; // shows the integer
    NSString* stringValue() const override;
    void setStringValue(NSString* s) override;

    // What a user's edit does: replaces the text and sends the action (tests and the host's key handling).
    // A field that is not editable or not enabled takes no user input.
    void userEnteredText(NSString* text);

  private:
    void showText(const std::string& text);
    void showNumber(double v, bool isFloat);
    std::string numberFormat_;
    // The number last set by code and the text it was shown as: while the text is unchanged, the value is
    // the number itself (a format that rounds does not change it), as a cell's object value is.
    double number_ = 0;
    std::string numberText_;
    bool hasNumber_ = false, numberIsFloat_ = false;
};

class NSImageView : public NSControl {
    QL_DECLARE_CLASS(NSImageView)
  public:
    NSImageView();
    NSImageView* initWithFrame(NSRect frame) override;
    void setImage(NSImage* image); // retains; null shows nothing
    NSImage* image() const { return image_.get(); }

  private:
    NSRef<NSImage> image_;
};

class NSMenuItem : public NSObject {
    QL_DECLARE_CLASS(NSMenuItem)
  public:
    NSMenuItem() = default;
    NSString* title() const { return title_.get(); }
    void setTitle(NSString* title);
    NSString* toolTip() const { return toolTip_.get(); }
    void setToolTip(NSString* toolTip); // registered as "setToolTip:" so that respondsToSelector finds it

  private:
    friend class NSPopUpButton;
    NSRef<NSString> title_, toolTip_;
    class NSPopUpButton* owner_ = nullptr;
};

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

class NSStepper : public NSControl {
    QL_DECLARE_CLASS(NSStepper)
  public:
    NSStepper();
    NSStepper* initWithFrame(NSRect frame) override;
    double minValue() const { return min_; }
    void setMinValue(double v);
    double maxValue() const { return max_; }
    void setMaxValue(double v);
    double increment() const { return increment_; }
    void setIncrement(double v);
    float floatValue() const override { return static_cast<float>(value_); }
    void setFloatValue(float v) override;
    double doubleValue() const override { return value_; }
    void setDoubleValue(double v) override; // kept within the limits
    // Whether stepping past one limit continues from the other; off by default (the value stops there).
    void setValueWraps(bool wraps) { wraps_ = wraps; }
    bool valueWraps() const { return wraps_; }

    // What a click on an arrow does: steps by the increment within the limits and sends the action when the
    // value changed. A disabled stepper takes no clicks.
    void userClickedUp();
    void userClickedDown();

  private:
    void step(double delta);
    double min_ = 0, max_ = 100, increment_ = 1, value_ = 0;
    bool wraps_ = false;
};

class NSWindow : public NSObject {
    QL_DECLARE_CLASS(NSWindow)
  public:
    NSWindow() = default;
    ~NSWindow() override;
    NSWindow* initWithContentRect(NSRect rect, NSString* title);
    void setContentView(NSView* view); // retains
    NSView* contentView() const { return content_.get(); }
    void makeKeyAndOrderFront();
    void close();
    QWidget* qtWidget() const { return window_; }

  private:
    QWidget* window_ = nullptr;
    NSRef<NSView> content_;
};

class NSApplication : public NSObject {
    QL_DECLARE_CLASS(NSApplication)
  public:
    NSApplication() = default;
    // Creates the Qt application on first use (offscreen when QT_QPA_PLATFORM says so or no display exists).
    static NSApplication* sharedApplication();
    void run(); // the main run loop in the default mode until terminate()
    bool isRunning() const { return running_; }
    void terminate(); // ends run() (and a modal panel running inside it); the process goes on
    // Runs a modal panel: the main run loop runs in NSModalPanelRunLoopMode until stopModal(), or until the
    // window is closed.
    void runModalForWindow(NSWindow* window);
    void stopModal();
    // Whether closing the last visible window ends run(); on by default.
    void setTerminatesAfterLastWindowClosed(bool terminates) {
        terminatesAfterLastWindowClosed_ = terminates;
    }
    bool terminatesAfterLastWindowClosed() const { return terminatesAfterLastWindowClosed_; }
    NSWindow* modalWindow() const { return modalWindow_; }

  private:
    NSWindow* modalWindow_ = nullptr;
    bool modalStopped_ = false, terminated_ = false, running_ = false,
         terminatesAfterLastWindowClosed_ = true;
};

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
