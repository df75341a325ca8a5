// SPDX-License-Identifier: MIT
// NSImageView: a QLabel showing an image's pixmap, centred, scaled down when the image is larger than the
// view. [main-thread]
#include "AppKit/AppKitPrivate.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

// Shows an NSImage in a label. setImage() retains the image and passes its QImage to the widget,
// which keeps the unscaled original and makes a fresh pixmap from it on each new image and each
// resize.
QL_CLASS(NSImageView, NSControl)

namespace {

class ImageWidget : public QLabel {
  public:
    ImageWidget() { setAlignment(Qt::AlignCenter); }
    void showImage(const QImage* image) {
        image_ = image ? *image : QImage();
        refresh();
    }

  protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        refresh();
    }

  private:
    void refresh() {
        if (image_.isNull()) {
            clear();
            return;
        }
        QImage shown = image_;
        // Only shrinks: a 400x200 image in a 100x100 view is shown at 100x50, a 50x50 one as it
        // is. Starting from image_ rather than the last pixmap lets detail return when the view
        // grows.
        if (width() > 0 && height() > 0 && (shown.width() > width() || shown.height() > height()))
            shown = shown.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        setPixmap(QPixmap::fromImage(shown));
    }
    QImage image_; // shares the NSImage's pixels
};

} // namespace

NSImageView::NSImageView() : NSControl(ql::appkit::makeWidget<ImageWidget>()) {}

NSImageView* NSImageView::initWithFrame(NSRect frame) {
    return NSControl::initWithFrame(frame) ? this : nullptr;
}

void NSImageView::setImage(NSImage* image) {
    if (image == image_.get()) return;
    image_ = NSRef<NSImage>::retain(image);
    if (auto* w = static_cast<ImageWidget*>(qtWidget()))
        w->showImage(image ? static_cast<const QImage*>(image->qtImage()) : nullptr);
}
