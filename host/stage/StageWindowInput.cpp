// SPDX-License-Identifier: MIT
// The stage window's input: the keys (as StageKeys lists them), the mouse and the choosers it opens (input
// device, target note). Kept apart from the window's wiring and painting. [main-thread]
#include "host/stage/StageWindow.h"

#include "host/stage/NoteName.h"
#include "host/stage/StageKeys.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

void StageWindow::keyPressEvent(QKeyEvent* event) {
    // Counted before the key is looked up, so for unbound keys too. Timbre, volume and band change
    // shown texts without counting themselves and rely on this; shownReading() also takes a fresh
    // reading for it.
    ++revision_;
    const StageKeys::Binding* binding = StageKeys::find(event->key(), event->modifiers());
    if (!binding) {
        QWidget::keyPressEvent(event);
        return;
    }
    TargetNote& target = model_.target();
    switch (binding->action) {
    case StageKeys::Action::Help:
        showHelp(!help_);
        break;
    // Leaves one thing at a time: the help first, full screen with the next press.
    case StageKeys::Action::Escape:
        if (help_)
            showHelp(false);
        else
            setFullScreen(false);
        break;
    case StageKeys::Action::FullScreen:
        setFullScreen(!fullScreen_);
        break;
    case StageKeys::Action::Theme:
        setDark(!dark_);
        break;
    case StageKeys::Action::SwitchView:
        if (switchAction_) switchAction_();
        break;
    case StageKeys::Action::Automatic:
        target.automatic();
        retarget();
        break;
    case StageKeys::Action::ChooseTarget:
        chooseTargetFromList(mapToGlobal(rect().center()));
        break;
    case StageKeys::Action::LockShown:
        if (model_.reading().hasNote) {
            // The sounding note, not writtenNote: a lock is kept free of the transpose.
            target.lock(model_.reading().note);
            retarget();
        }
        break;
    case StageKeys::Action::StepLock:
        stepLock(binding->value);
        break;
    case StageKeys::Action::NextPreset:
        // From another mode the first press returns to the preset the target holds, and further
        // presses step on. The sum is not wrapped here.
        target.strings(target.mode() == TargetNote::Mode::Strings ? target.preset() + 1 : target.preset());
        retarget();
        break;
    case StageKeys::Action::String:
        // The number of strings depends on the tuning: with four strings a value of 4 does
        // nothing. A negative value would become a huge size_t and fail the same test.
        if (const auto strings = target.instrument().strings;
            static_cast<std::size_t>(binding->value) < strings.size()) {
            target.lock(strings[static_cast<std::size_t>(binding->value)]);
            retarget();
        }
        break;
    case StageKeys::Action::Tone:
        if (tone_.playing())
            stopTone();
        else
            playTone();
        break;
    case StageKeys::Action::Timbre:
        tone_.setTimbre(tone_.timbre() == ToneSynth::Timbre::Sine ? ToneSynth::Timbre::Plucked
                                                                  : ToneSynth::Timbre::Sine);
        update();
        break;
    case StageKeys::Action::Volume:
        tone_.setVolume(tone_.volume() + binding->value * kVolumeStep);
        update();
        break;
    case StageKeys::Action::Band:
        model_.setInTuneCents(model_.inTuneCents() + binding->value * kBandStep);
        update();
        break;
    case StageKeys::Action::Timeout:
        // content() does not show the timeout, so no repaint is asked for.
        model_.setSignalTimeout(model_.signalTimeout() + binding->value * kTimeoutStep);
        break;
    case StageKeys::Action::ChooseInput:
        chooseInputFromList(mapToGlobal(rect().center()));
        break;
    case StageKeys::Action::Close:
        close();
        break;
    }
}

void StageWindow::mousePressEvent(QMouseEvent* event) {
    // Calls layout() rather than reading layout_, so that the test uses the window's present size
    // and texts even before the next frame. Without a switch action the click goes on to the base
    // class.
    if (event->button() == Qt::LeftButton && switchAction_ && layout().control.contains(event->position())) {
        switchAction_();
        return;
    }
    QWidget::mousePressEvent(event);
}

void StageWindow::contextMenuEvent(QContextMenuEvent* event) {
    chooseTargetFromList(event->globalPos());
}

// exec() runs an event loop of its own, so frames go on while the menu is open and use up the
// revision the key counted. The actions therefore count again after the choice.
void StageWindow::chooseInputFromList(QPoint where) {
    if (!input_.devices) return;
    QMenu menu(this);
    const std::vector<StageInput::Device> devices = input_.devices();
    // With -1 no device is checked and the channels are left out.
    const int current = input_.current ? input_.current() : -1;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        QAction* action = menu.addAction(q(devices[i].name), [this, i] {
            if (input_.chooseDevice) input_.chooseDevice(i);
            ++revision_;
        });
        action->setCheckable(true);
        action->setChecked(static_cast<int>(i) == current);
    }
    if (current >= 0 && static_cast<std::size_t>(current) < devices.size()) {
        menu.addSeparator();
        const int channels = devices[static_cast<std::size_t>(current)].channels;
        const int channel = input_.channel ? input_.channel() : 0;
        // Channel 0 is the mix. Two channels give 0, 1 and 2; a single one gives 0 alone, labelled
        // "Channel 1", as a mix of one channel is that channel. inputChoices() must list the same.
        for (int c = 0; c <= channels && (c == 0 || channels > 1); ++c) {
            const QString title =
                c == 0 ? (channels == 1 ? QStringLiteral("Channel 1") : QStringLiteral("Mix of all channels"))
                       : QStringLiteral("Channel %1").arg(c);
            QAction* action = menu.addAction(title, [this, c] {
                if (input_.chooseChannel) input_.chooseChannel(c);
                ++revision_;
            });
            action->setCheckable(true);
            action->setChecked(c == channel);
        }
    }
    menu.exec(where);
}

void StageWindow::chooseTargetFromList(QPoint where) {
    QMenu menu(this);
    // The string labels show written notes while their actions lock sounding ones: string 40 with
    // a transpose of -2 is labelled as note 42 but locks 40.
    const std::int32_t transpose = model_.parameters().transpose;
    menu.addAction(QStringLiteral("Automatic: the nearest note"), [this] {
        model_.target().automatic();
        retarget();
    });
    if (model_.reading().hasNote)
        menu.addAction(QStringLiteral("Lock to ") + q(NoteName::of(model_.reading().writtenNote).whole()),
                       [this] {
                           model_.target().lock(model_.reading().note);
                           retarget();
                       });
    menu.addSeparator();
    const auto tunings = InstrumentTuning::all();
    // The index in all() is what strings() takes as the preset. The actions capture i and string
    // by value, since the loop is over by the time one of them runs.
    for (std::size_t i = 0; i < tunings.size(); ++i) {
        QMenu* sub = menu.addMenu(q(tunings[i].name));
        sub->addAction(QStringLiteral("Nearest string"), [this, i] {
            model_.target().strings(i);
            retarget();
        });
        for (const std::int64_t string : tunings[i].strings)
            sub->addAction(q(NoteName::of(string - transpose).whole()), [this, string] {
                model_.target().lock(string);
                retarget();
            });
    }
    menu.exec(where);
}
