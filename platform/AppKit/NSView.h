// SPDX-License-Identifier: MIT
// The base of every view, over a Qt widget. [main-thread]
#pragma once

#include "Foundation/NSArray.h"
#include "Foundation/NSGeometry.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"

#include <vector>

class QObject;
class QWidget;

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
