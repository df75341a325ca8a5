// SPDX-License-Identifier: MIT
// The stage view's window: its state and wiring, content from the model, the layout and the reference tone
// (painting in StageWindowPaint.cpp, keys and mouse in StageWindowInput.cpp). A frame timer at the screen's
// refresh rate moves the model's strobe and repaints; the layout is made again only when the window's size or
// a text changes. [main-thread]
#include "host/stage/StageWindow.h"

#include "host/stage/NoteName.h"
#include "host/stage/StageKeys.h"

#include <QCloseEvent>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A screen that names no refresh rate is taken to draw at 60 Hz.
constexpr double kDefaultRefreshRate = 60.0;

// A value of -0.0 equals 0.0 and so takes the plus-minus sign too. The sign comes first in the
// formatted text, so replacing one character turns the hyphen of "-3.4 cents" into a true minus.
QString centsText(double cents) {
    if (cents == 0.0) return QStringLiteral("\u00B10.0 cents");
    QString text = QString::asprintf("%+.1f cents", cents);
    if (cents < 0) text.replace(0, 1, QChar(0x2212));
    return text;
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

StageWindow::StageWindow(StageModel& model, std::function<double()> clock)
    : model_(model), clock_(std::move(clock)) {
    setWindowTitle(title_);
    setMinimumSize(kSmallestWidth, kSmallestHeight);
    resize(kDefaultWidth, kDefaultHeight);
    setFocusPolicy(Qt::StrongFocus);
    // Every pixel is painted each frame: nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    timer_.setTimerType(Qt::PreciseTimer);
    const QScreen* screen = this->screen();
    const double rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : kDefaultRefreshRate;
    // Rounded down, so that the timer is not slower than the screen: 60 Hz gives 16.67 and an
    // interval of 16 ms, 144 Hz gives 6 ms. The test above keeps a rate of zero out of the
    // division.
    timer_.setInterval(static_cast<int>(std::floor(1000.0 / rate)));
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { frame(); });
    timer_.start();
}

StageWindow::~StageWindow() {
    timer_.stop();
    tone_.stop();
}

void StageWindow::setSettingsInForce(const SettingsInForce& settings) {
    ++revision_;
    settings_ = settings;
    update();
}

void StageWindow::setTitle(const QString& title) {
    title_ = title;
    refreshTitle();
}

void StageWindow::refreshTitle() {
    // Before the first layout there is no laidOut_ to read, so the content is made here. The
    // reference holds a temporary in both cases and keeps it alive.
    const StageContent& c = laidOutValid_ ? laidOut_ : content();
    // content() leaves the cents empty when there is no note, and writes "no signal" for the
    // silent state; that literal must stay the same in both places, or a silent window would keep
    // a note in its title.
    const bool note = !c.cents.isEmpty() && c.status != QStringLiteral("no signal");
    const QString title = title_ + QStringLiteral(" \u2014 ") +
                          (note ? c.letter + c.accidental + c.octave + QChar(' ') + c.cents : c.status);
    if (title != windowTitle()) setWindowTitle(title);
}

void StageWindow::setFeedbackCheck(std::function<bool(const std::string&)> check) {
    feedbackCheck_ = std::move(check);
}

void StageWindow::setSwitchAction(std::function<void()> action) {
    ++revision_;
    switchAction_ = std::move(action);
    update();
}

void StageWindow::setInput(StageInput input) {
    ++revision_;
    input_ = std::move(input);
    update();
}

// Follows the order of the menu in chooseInputFromList(). One channel gives "Channel 1" alone; two
// give the mix, "Channel 1" and "Channel 2". Without a valid current device the list ends after
// the devices.
std::vector<std::string> StageWindow::inputChoices() const {
    std::vector<std::string> choices;
    if (!input_.devices) return choices;
    const std::vector<StageInput::Device> devices = input_.devices();
    for (const StageInput::Device& d : devices)
        choices.push_back(d.name);
    const int current = input_.current ? input_.current() : -1;
    if (current >= 0 && static_cast<std::size_t>(current) < devices.size()) {
        const int channels = devices[static_cast<std::size_t>(current)].channels;
        choices.push_back(channels == 1 ? "Channel 1" : "Mix of all channels");
        for (int c = 1; c <= channels && channels > 1; ++c)
            choices.push_back("Channel " + std::to_string(c));
    }
    return choices;
}

void StageWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (closedAction_) closedAction_();
}

// content() does not depend on the theme, so frame() may find nothing changed; update() is what
// repaints. The cached texts follow because paintText() compares their colour.
void StageWindow::setDark(bool dark) {
    ++revision_;
    dark_ = dark;
    update();
}

void StageWindow::showHelp(bool shown) {
    ++revision_;
    help_ = shown;
    update();
}

// The -1 tells paintEvent() that there is no earlier paint, so the time across the reset is not
// measured as an interval.
void StageWindow::resetFrameCount() {
    frames_ = 0;
    lastPaint_ = -1;
    longestInterval_ = 0;
}

std::int64_t StageWindow::toneNote() const {
    const TargetNote& target = model_.target();
    if (target.mode() == TargetNote::Mode::Locked) return target.lockedNote();
    if (model_.reading().hasNote) return model_.reading().note;
    return 57; // A4, the reference itself
}

bool StageWindow::playTone() {
    const double pitch = model_.pitchOf(toneNote());
    std::string error;
    // Written as not greater than zero so that a NaN pitch is refused too. start() is then not
    // called, error stays empty and the message about the missing pitch is printed.
    if (!(pitch > 0) || !tone_.start(pitch, &error)) {
        std::fprintf(stderr, "quillane: %s\n",
                     error.empty() ? "the reference tone has no pitch" : error.c_str());
        return false;
    }
    ++revision_;
    toneFeedsInput_ = feedbackCheck_ && feedbackCheck_(ReferenceTonePlayer::outputId());
    if (toneFeedsInput_)
        std::fprintf(
            stderr,
            "quillane: the reference tone plays into \"%s\", which the input being tuned records: the "
            "tuner hears the tone, not the instrument\n",
            ReferenceTonePlayer::outputName().c_str());
    update();
    return true;
}

void StageWindow::stopTone() {
    ++revision_;
    tone_.stop();
    toneFeedsInput_ = false;
    update();
}

// The order matters: the model moves first, the tone follows it, the texts are compared, and last
// a repaint of what differs is requested. paintEvent() later records what it drew in drawnSignal_
// and drawnPhase_, which the next frame compares with.
void StageWindow::frame() {
    model_.frame(clock_());
    if (tone_.playing()) {
        const double pitch = model_.pitchOf(toneNote());
        // A playing tone follows a new target without a restart; a pitch that is not positive
        // leaves it at its last frequency.
        if (pitch > 0 && pitch != tone_.frequency()) {
            tone_.setFrequency(pitch);
            ++revision_;
        }
    }
    // Large glyphs are filled as paths, so the note is drawn again only when it changes.
    const bool stale = !laidOutValid_ || laidOutSize_ != size() || laidOutModel_ != model_.revision() ||
                       laidOutWindow_ != revision_;
    StageContent c = stale ? content() : StageContent{};
    // The model's revision can move while the texts stay equal, because shownReading() holds a
    // reading for up to kTextSeconds. The old layout then stays, but the revisions are still
    // recorded, so the next frame need not compare again.
    const bool changed = stale && (!laidOutValid_ || laidOutSize_ != size() || laidOut_ != c);
    laidOutModel_ = model_.revision();
    laidOutWindow_ = revision_;
    StageLayout before;
    // laidOutModel_ cannot tell whether a block came since the last frame: it was overwritten
    // above, and layout() moves it too.
    const std::uint64_t framedModel = framedModel_;
    framedModel_ = model_.revision();
    // Kept for comparison only at the same size. After a resize before stays empty, and its text
    // count of zero leads to the full repaint below.
    if (changed && laidOutValid_ && laidOutSize_ == size()) before = std::move(layout_);
    if (changed) {
        layout_ = StageLayout::make(QSizeF(size()), c);
        laidOut_ = std::move(c);
        laidOutSize_ = size();
        laidOutValid_ = true;
    }
    const StageLayout& now = layout_;
    if (changed) refreshTitle();
    if (model_.reading().signal != drawnSignal_ || (changed && before.texts.size() != now.texts.size())) {
        update();
    } else if (changed) {
        // Both lists have the same length here, or the branch above would have run. A changed text
        // marks its old and its new rectangle, so that nothing of the old one stays behind.
        QRegion dirty;
        for (std::size_t i = 0; i < now.texts.size(); ++i) {
            const StageText &a = before.texts[i], &b = now.texts[i];
            if (a.text != b.text || a.font != b.font || a.rect != b.rect)
                dirty += a.rect.toAlignedRect().united(b.rect.toAlignedRect());
        }
        for (const QRectF& part : {now.scale, now.strobe, now.history})
            dirty += part.toAlignedRect();
        update(dirty);
    } else if (model_.revision() != framedModel) {
        // A block: the needle and the strobe's colour follow it; the numbers and the history, redrawn
        // with them, wait their turn.
        update(QRegion(now.scale.toAlignedRect()) + now.strobe.toAlignedRect());
    } else if (model_.strobePhase() != drawnPhase_) {
        update(now.strobe.toAlignedRect());
    }
}

StageContent StageWindow::content() const {
    StageContent c;
    const StageReading& r = shownReading();
    const quillane::TunerParameters& p = model_.parameters();
    c.settings = q(settings_.text());
    c.target = QStringLiteral("target: ") + q(model_.target().text(p.transpose));
    if (tone_.playing()) {
        // The note is named as written: 57 with a transpose of -2 is shown as 59. The volume is
        // rounded, not cut: eight steps of 0.1 from 0 add up to just under 0.8, which a cast alone
        // would show as 79.
        c.tone = QString::asprintf("tone %s %.1f Hz, %s, %d %%",
                                   NoteName::of(toneNote() - p.transpose).whole().c_str(), tone_.frequency(),
                                   tone_.timbre() == ToneSynth::Timbre::Sine ? "sine" : "plucked",
                                   static_cast<int>(std::lround(tone_.volume() * 100)));
        if (toneFeedsInput_) {
            c.tone += QStringLiteral(" \u2014 feeds the input!");
            c.toneWarning = true;
        }
    } else {
        c.tone = QStringLiteral("tone off (R plays it)");
    }
    if (r.hasNote) {
        const NoteName name = NoteName::of(r.writtenNote);
        c.letter = q(name.letter);
        c.accidental = q(name.accidental);
        c.octave = q(name.octave);
        c.cents = centsText(r.shownCents);
        c.detail = QString::asprintf("%.2f Hz \u2192 %.2f Hz", static_cast<double>(r.frequency),
                                     static_cast<double>(r.targetFrequency));
    }
    switch (r.signal) {
    case StageReading::Signal::Listening:
        c.status = QStringLiteral("listening\u2026");
        break;
    case StageReading::Signal::Silent:
        c.status = QStringLiteral("no signal");
        break;
    case StageReading::Signal::Heard:
        // The arrow shows which way to tune, so it points against the deviation: up when flat.
        c.status = r.inTune           ? QStringLiteral("in tune")
                   : r.shownCents < 0 ? QStringLiteral("flat \u2191")
                                      : QStringLiteral("sharp \u2193");
        break;
    }
    double median = 0;
    c.history = QStringLiteral("last 10 s");
    // Rounded to 0.1 before formatting: a median of -0.04 becomes -0.0, which centsText() shows as
    // plus-minus zero instead of a negative zero.
    if (model_.history().median(model_.lastHeard(), &median) && r.signal == StageReading::Signal::Heard)
        c.history += QStringLiteral(", median of 1 s: ") + centsText(std::round(median * 10) / 10);
    c.hint =
        QString::asprintf("F1 keys \u00B7 F11 full screen \u00B7 in tune \u00B1%.1f", model_.inTuneCents());
    if (switchAction_) c.switchLabel = QStringLiteral("Editor view (V)");
    if (help_) c.help = StageKeys::helpLines();
    return c;
}

// Makes the same comparison as frame() for callers between frames, such as paintEvent() after a
// key. Whichever runs first takes the new content, and frame() may then see no change; that is why
// the setters call update() themselves.
const StageLayout& StageWindow::layout() const {
    if (laidOutValid_ && laidOutSize_ == size() && laidOutModel_ == model_.revision() &&
        laidOutWindow_ == revision_)
        return layout_;
    laidOutModel_ = model_.revision();
    laidOutWindow_ = revision_;
    StageContent c = content();
    if (!laidOutValid_ || laidOutSize_ != size() || c != laidOut_) {
        layout_ = StageLayout::make(QSizeF(size()), c);
        laidOut_ = std::move(c);
        laidOutSize_ = size();
        laidOutValid_ = true;
    }
    return layout_;
}

void StageWindow::retarget() {
    model_.retarget();
    update();
}

// Without a lock the step starts from the note in the reading: with 40 heard, a step of +1 locks
// 41. The start is read before lock() changes the target it comes from.
void StageWindow::stepLock(int semitones) {
    const TargetNote& target = model_.target();
    const std::int64_t from = target.mode() == TargetNote::Mode::Locked ? target.lockedNote()
                              : model_.reading().hasNote                ? model_.reading().note
                                                                        : 57;
    model_.target().lock(from + semitones);
    retarget();
}

void StageWindow::setFullScreen(bool full) {
    // Without this, a second call with true would store the full-screen geometry as the normal
    // one, and the way back would be lost.
    if (full == fullScreen_) return;
    fullScreen_ = full;
    if (full) {
        normalGeometry_ = geometry();
        // Where no window manager answers the request (a bare X server), the window takes the screen
        // itself; under one, the geometry asked for is the one it gives anyway.
        if (const QScreen* s = screen()) setGeometry(s->geometry());
        showFullScreen();
    } else {
        showNormal();
        // The window was given the screen's geometry before it went full, so showNormal() alone
        // could bring that size back.
        if (normalGeometry_.isValid()) setGeometry(normalGeometry_);
    }
}
