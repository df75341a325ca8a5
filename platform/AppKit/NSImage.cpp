// SPDX-License-Identifier: MIT
// NSImage over QImage: any format Qt's image plug-ins read (TIFF through qt6-image-formats-plugins).
// [main-thread]
#include "AppKit/AppKitPrivate.h"

#include <QImage>
#include <QImageReader>

// Decodes an image file into a QImage, then serves its pixel size and the pointer that NSImageView
// draws from.
QL_CLASS(NSImage, NSObject)

struct NSImage::Impl {
    QImage image;
};

NSImage::~NSImage() = default;

NSImage* NSImage::newWithContentsOfFile(NSString* path) {
    if (!path || path->stdString().empty()) return nullptr;
    QImageReader reader(ql::appkit::toQString(path));
    QImage image = reader.read();
    // Qt returns a null image for a missing or undecodable file.
    if (image.isNull()) return nullptr;
    auto* result = new NSImage();
    result->impl_ = std::make_unique<Impl>(Impl{std::move(image)});
    return result;
}

NSSize NSImage::size() const {
    if (!impl_) return {};
    return NSSize{static_cast<CGFloat>(impl_->image.width()), static_cast<CGFloat>(impl_->image.height())};
}

// Borrowed: it points into impl_ and must not outlive this object.
const void* NSImage::qtImage() const {
    return impl_ ? &impl_->image : nullptr;
}
