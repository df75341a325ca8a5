// SPDX-License-Identifier: MIT
// NSWindow: a top-level QWidget holding the content view, which fills it. Closing the last window ends the
// application's run; closing a modal window ends its modal run; Esc, Ctrl+W and Ctrl+Q close it.
// [main-thread]
#include "AppKit/AppKitPrivate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QWidget>

#include <cmath>

// Puts a view into a top-level Qt widget and ties closing it to the application's run state.
// initWithContentRect creates the widget and has to come first, because the other calls touch it
// only if it exists. Resizes arrive from Qt through the widget subclass and become the content
// view's frame. A close goes on to the shared application object, where it may end a modal run or
// the whole run.
QL_CLASS(NSWindow, NSObject)

namespace {

// Dialogs, pop-ups and tool tips have other window types and do not count, nor does a hidden
// top-level widget such as that of a detached view.
bool anyWindowVisible() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Window) return true;
    return false;
}

class WindowWidget : public QWidget {
  public:
    explicit WindowWidget(NSWindow* owner) : owner_(owner) {}

  protected:
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        NSApplication* app = NSApplication::sharedApplication();
        if (app->modalWindow() == owner_) app->stopModal();
        // Looked at once the window is hidden, which happens after this handler.
        QMetaObject::invokeMethod(
            qApp,
            [] {
                NSApplication* a = NSApplication::sharedApplication();
                if (a->isRunning() && a->terminatesAfterLastWindowClosed() && !anyWindowVisible())
                    a->terminate();
            },
            Qt::QueuedConnection);
    }
    // Esc, Ctrl+W and Ctrl+Q close the window, as a user expects of a tool window; they reach it when the
    // control that has the focus leaves them alone.
    void keyPressEvent(QKeyEvent* event) override {
        const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
        const bool closes =
            (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) ||
            ((event->key() == Qt::Key_W || event->key() == Qt::Key_Q) && modifiers == Qt::ControlModifier);
        if (!closes) return QWidget::keyPressEvent(event);
        event->accept();
        close();
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (NSView* content = owner_->contentView()) content->setFrame(NSMakeRect(0, 0, width(), height()));
    }

  private:
    NSWindow* owner_;
};

} // namespace

NSWindow::~NSWindow() {
    // Qt deletes child widgets with their parent, so the content widget is detached first; its
    // view deletes it itself and may still be held elsewhere.
    if (content_ && content_->qtWidget()) content_->qtWidget()->setParent(nullptr);
    delete window_;
}

NSWindow* NSWindow::initWithContentRect(NSRect rect, NSString* title) {
    if (!std::isfinite(rect.origin.x) || !std::isfinite(rect.origin.y) || !std::isfinite(rect.size.width) ||
        !std::isfinite(rect.size.height))
        return nullptr;
    ql::appkit::ensureApplication();
    if (!window_) window_ = new WindowWidget(this);
    window_->setWindowTitle(ql::appkit::toQString(title));
    window_->move(static_cast<int>(std::lround(rect.origin.x)), static_cast<int>(std::lround(rect.origin.y)));
    // A width of 0.4 rounds to 0 and becomes 1; 40000 becomes 32768.
    window_->resize(std::clamp(static_cast<int>(std::lround(rect.size.width)), 1, 1 << 15),
                    std::clamp(static_cast<int>(std::lround(rect.size.height)), 1, 1 << 15));
    return this;
}

void NSWindow::setContentView(NSView* view) {
    if (view == content_.get()) return;
    // Leaving a superview drops that superview's reference, which may be the last one, so the view
    // is retained before removeFromSuperview below.
    NSRef<NSView> hold = NSRef<NSView>::retain(view);
    if (content_ && content_->qtWidget()) content_->qtWidget()->setParent(nullptr);
    content_ = hold;
    if (!view) return;
    view->removeFromSuperview();
    if (QWidget* w = view->qtWidget(); w && window_) {
        w->setParent(window_);
        view->setFrame(NSMakeRect(0, 0, window_->width(), window_->height()));
        if (!view->isHidden()) w->show();
    }
}

void NSWindow::makeKeyAndOrderFront() {
    if (!window_) return;
    window_->show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) { // which cannot stack windows
        window_->raise();
        window_->activateWindow();
    }
}

void NSWindow::close() {
    if (window_) window_->close();
}
