// SPDX-License-Identifier: MIT
// NSStepper: two small arrow buttons that step a value by its increment within its limits; the action goes
// out on the user's clicks only (held down, the buttons repeat). [main-thread]
#include "AppKit/AppKitPrivate.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

QL_CLASS(NSStepper, NSControl)

namespace {

class StepperWidget : public QWidget {
  public:
    StepperWidget() : up(new QToolButton()), down(new QToolButton()) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (auto [button, arrow, name] :
             {std::tuple{up, Qt::UpArrow, "up"}, std::tuple{down, Qt::DownArrow, "down"}}) {
            button->setArrowType(arrow);
            button->setObjectName(name);
            button->setAutoRepeat(true);
            button->setFocusPolicy(Qt::NoFocus);
            button->setMinimumSize(0, 0);
            button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
            column->addWidget(button);
        }
    }
    QToolButton* up;
    QToolButton* down;
};

} // namespace

NSStepper::NSStepper() : NSControl(ql::appkit::makeWidget<StepperWidget>()) {
    auto* w = static_cast<StepperWidget*>(qtWidget());
    QObject::connect(w->up, &QToolButton::clicked, signalContext(), [this] { userClickedUp(); });
    QObject::connect(w->down, &QToolButton::clicked, signalContext(), [this] { userClickedDown(); });
}

NSStepper* NSStepper::initWithFrame(NSRect frame) {
    return NSControl::initWithFrame(frame) ? this : nullptr;
}

// A limit set past the other one moves that one along, so that limits can be set in either order; the value
// follows limits that move past it. Limits that are not finite numbers are not taken.
void NSStepper::setMinValue(double v) {
    if (!std::isfinite(v)) return;
    min_ = v;
    max_ = std::max(max_, min_);
    value_ = std::clamp(value_, min_, max_);
}

void NSStepper::setMaxValue(double v) {
    if (!std::isfinite(v)) return;
    max_ = v;
    min_ = std::min(min_, max_);
    value_ = std::clamp(value_, min_, max_);
}

void NSStepper::setIncrement(double v) {
    if (std::isfinite(v) && v > 0) increment_ = v;
}

void NSStepper::setFloatValue(float v) {
    setDoubleValue(v);
}

void NSStepper::setDoubleValue(double v) {
    if (std::isnan(v)) return;
    value_ = std::clamp(v, min_, max_);
}

void NSStepper::step(double delta) {
    const QWidget* w = qtWidget();
    if (!w || !w->isEnabled()) return;
    double next = value_ + delta;
    if (next > max_)
        next = wraps_ ? min_ : max_;
    else if (next < min_)
        next = wraps_ ? max_ : min_;
    if (next == value_) return;
    value_ = next;
    ql::appkit::deliverUserAction(this);
}

void NSStepper::userClickedUp() {
    step(increment_);
}

void NSStepper::userClickedDown() {
    step(-increment_);
}
