// SPDX-License-Identifier: MIT
// NSView over a QWidget: frame, subviews (owned by their superview), hiding, tool tips and off-screen
// drawing to PNG. [main-thread]
#include "AppKit/AppKitPrivate.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QPixmap>
#include <QWidget>

#include <cmath>

QL_CLASS(NSView, NSObject)

namespace {

QRect toQRect(NSRect r) {
    auto px = [](CGFloat v) { return static_cast<int>(std::lround(v)); };
    return QRect(px(r.origin.x), px(r.origin.y), std::max(0, px(r.size.width)),
                 std::max(0, px(r.size.height)));
}

bool isFinite(NSRect r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

// Geometry beyond what a widget can hold is a layout error, not a reason to overflow.
constexpr CGFloat kMaxCoordinate = 1 << 24;

} // namespace

NSView::NSView() : NSView(ql::appkit::makeWidget<QWidget>()) {}

NSView::NSView(QWidget* widget) : widget_(widget), context_(new QObject()) {
    ql::appkit::bindWidget(widget_, this);
    // Qt may delete a widget on its own (a parent widget of ours deleted by someone else); the view then
    // goes on without one instead of touching freed memory.
    QObject::connect(widget_, &QObject::destroyed, context_, [this] { widget_ = nullptr; });
}

NSView::~NSView() {
    delete widget_;
}

void NSView::dealloc() {
    delete context_;
    context_ = nullptr;
    for (NSView* view : subviews_) {
        view->superview_ = nullptr;
        // A subview that someone else still holds keeps its widget, now a hidden top-level one.
        if (view->widget_) view->widget_->setParent(nullptr);
        view->release();
    }
    subviews_.clear();
    NSObject::dealloc();
}

NSView* NSView::initWithFrame(NSRect frame) {
    if (!isFinite(frame) || std::fabs(frame.origin.x) > kMaxCoordinate ||
        std::fabs(frame.origin.y) > kMaxCoordinate || std::fabs(frame.size.width) > kMaxCoordinate ||
        std::fabs(frame.size.height) > kMaxCoordinate)
        return nullptr;
    setFrame(frame);
    return this;
}

NSRect NSView::frame() const {
    return frame_;
}

void NSView::setFrame(NSRect frame) {
    if (!isFinite(frame)) return;
    frame_ = frame;
    if (widget_) widget_->setGeometry(toQRect(frame));
}

void NSView::addSubview(NSView* view) {
    if (!view || view == this || !widget_) return;
    for (NSView* v = this; v; v = v->superview_)
        if (v == view) return; // a view cannot hold one of its ancestors
    view->retain();
    view->removeFromSuperview();
    view->superview_ = this;
    subviews_.push_back(view);
    if (QWidget* w = view->widget_) {
        w->setParent(widget_);
        w->setGeometry(toQRect(view->frame_));
        // A child widget is hidden until shown; showing it under a parent that is not on screen only marks it
        // visible, so that drawing off screen includes it.
        if (!view->hidden_) w->show();
    }
}

void NSView::removeFromSuperview() {
    NSView* parent = superview_;
    if (!parent) return;
    superview_ = nullptr;
    std::erase(parent->subviews_, this);
    if (widget_) widget_->setParent(nullptr);
    release();
}

NSArray* NSView::subviews() const {
    NSMutableArray* list = NSMutableArray::arrayWithCapacity(subviews_.size());
    for (NSView* v : subviews_)
        list->addObject(v);
    return list;
}

void NSView::setHidden(bool hidden) {
    hidden_ = hidden;
    if (!widget_) return;
    // A view without a superview is not on screen; a window shows it as its content view.
    if (hidden)
        widget_->hide();
    else if (superview_)
        widget_->show();
}

bool NSView::isHidden() const {
    return hidden_;
}

void NSView::setToolTip(NSString* toolTip) {
    if (widget_) widget_->setToolTip(ql::appkit::toQString(toolTip));
}

NSString* NSView::toolTip() const {
    return widget_ && !widget_->toolTip().isEmpty() ? ql::appkit::fromQString(widget_->toolTip()) : nullptr;
}

bool NSView::writePNGToFile(NSString* path) {
    if (!path || !widget_ || path->stdString().empty()) return false;
    QPixmap picture = widget_->grab();
    if (picture.isNull()) return false;
    // Encoded in memory, then written: the image writer's own failure path on a short write (a full disk,
    // a file-size limit) loses memory, and a plain write leaves errno saying why it failed.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG")) return false;
    QFile file(ql::appkit::toQString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool written = file.write(png) == png.size() && file.flush();
    file.close();
    return written;
}
