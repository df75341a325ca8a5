// SPDX-License-Identifier: MIT
// Image views: a control that shows an NSImage, over a Qt label. [main-thread]
#pragma once

#include "AppKit/NSControl.h"
#include "AppKit/NSImage.h"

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
