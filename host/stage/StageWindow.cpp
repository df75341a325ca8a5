// SPDX-License-Identifier: MIT
// The stage view's window: content from the model, the layout's texts and the drawn parts (scale, strobe,
// history), the keys. A frame timer at the screen's refresh rate moves the model's strobe and repaints; the
// layout is made again only when the window's size or a text changes. [main-thread]
#include "host/stage/StageWindow.h"

#include "host/stage/NoteName.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The strobe shows this many bars across its width; the phase moves them by one bar per period.
constexpr int kStrobeBars = 12;
// A screen that names no refresh rate is taken to draw at 60 Hz.
constexpr double kDefaultRefreshRate = 60.0;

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
    setWindowTitle(QStringLiteral("Quillane \u2014 stage"));
    setMinimumSize(kSmallestWidth, kSmallestHeight);
    resize(kDefaultWidth, kDefaultHeight);
    setFocusPolicy(Qt::StrongFocus);
    // Every pixel is painted each frame: nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    timer_.setTimerType(Qt::PreciseTimer);
    const QScreen* screen = this->screen();
    const double rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : kDefaultRefreshRate;
    timer_.setInterval(static_cast<int>(std::floor(1000.0 / rate)));
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { frame(); });
    timer_.start();
}

StageWindow::~StageWindow() {
    timer_.stop();
    tone_.stop();
}

void StageWindow::setSettingsInForce(const SettingsInForce& settings) {
    settings_ = settings;
    update();
}

void StageWindow::setFeedbackCheck(std::function<bool(const std::string&)> check) {
    feedbackCheck_ = std::move(check);
}

void StageWindow::setSwitchAction(std::function<void()> action) {
    switchAction_ = std::move(action);
    update();
}

void StageWindow::setDark(bool dark) {
    dark_ = dark;
    update();
}

void StageWindow::showHelp(bool shown) {
    help_ = shown;
    update();
}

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
    if (!(pitch > 0) || !tone_.start(pitch, &error)) {
        std::fprintf(stderr, "quillane: %s\n",
                     error.empty() ? "the reference tone has no pitch" : error.c_str());
        return false;
    }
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
    tone_.stop();
    toneFeedsInput_ = false;
    update();
}

void StageWindow::frame() {
    model_.frame(clock_());
    if (tone_.playing()) {
        const double pitch = model_.pitchOf(toneNote());
        if (pitch > 0 && pitch != tone_.frequency()) tone_.setFrequency(pitch);
    }
    update();
}

StageContent StageWindow::content() const {
    StageContent c;
    const StageReading& r = model_.reading();
    const quillane::TunerParameters& p = model_.parameters();
    c.settings = q(settings_.text());
    c.target = QStringLiteral("target: ") + q(model_.target().text(p.transpose));
    if (tone_.playing()) {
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
        c.status = r.inTune           ? QStringLiteral("in tune")
                   : r.shownCents < 0 ? QStringLiteral("flat \u2191")
                                      : QStringLiteral("sharp \u2193");
        break;
    }
    double median = 0;
    c.history = QStringLiteral("last 10 s");
    if (model_.history().median(model_.lastHeard(), &median) && r.signal == StageReading::Signal::Heard)
        c.history += QStringLiteral(", median of 1 s: ") + centsText(std::round(median * 10) / 10);
    c.hint =
        QString::asprintf("F1 keys \u00B7 F11 full screen \u00B7 in tune \u00B1%.1f", model_.inTuneCents());
    if (switchAction_) c.switchLabel = QStringLiteral("Editor view (V)");
    if (help_)
        c.help = {QStringLiteral("F1, H  this help                    F11  full screen (Esc leaves)"),
                  QStringLiteral("T  light or dark theme               V  the editor view"),
                  QStringLiteral("A  target: automatic, the nearest note"),
                  QStringLiteral("N  target from the list (right click too): presets, strings"),
                  QStringLiteral("L  lock to the note shown       \u2190 \u2192  lock a semitone down, up"),
                  QStringLiteral("PgUp PgDn  lock an octave up, down"),
                  QStringLiteral("P  next instrument preset     1 \u2026 6  lock to that string of it"),
                  QStringLiteral("R  reference tone on, off        W  sine or plucked"),
                  QStringLiteral("+ \u2212  tone louder, softer"),
                  QStringLiteral("[ ]  in-tune band narrower, wider (\u00B10.5 to \u00B110 cents)"),
                  QStringLiteral(", .  \"no signal\" sooner, later (0.1 to 3 s)"),
                  QStringLiteral("Q, Ctrl+W  close")};
    return c;
}

StageLayout StageWindow::layout() const {
    return StageLayout::make(QSizeF(size()), content());
}

void StageWindow::paintEvent(QPaintEvent*) {
    const double now = clock_();
    if (lastPaint_ >= 0) longestInterval_ = std::max(longestInterval_, now - lastPaint_);
    lastPaint_ = now;
    ++frames_;

    const StageTheme theme = dark_ ? StageTheme::dark() : StageTheme::light();
    const StageReading& r = model_.reading();
    const bool heard = r.signal == StageReading::Signal::Heard;
    const QColor state = !heard             ? theme.dim
                         : r.inTune         ? theme.inTune
                         : r.shownCents < 0 ? theme.flat
                                            : theme.sharp;
    const StageLayout l = layout();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), theme.background);

    // The scale: the in-tune zone, ticks every 5 cents, the needle (an arrow at the end beyond 50 cents).
    p.fillRect(l.band, theme.panel);
    const double band = model_.inTuneCents();
    const QRectF zone(l.xOfCents(-band), l.band.top(), l.xOfCents(band) - l.xOfCents(-band), l.band.height());
    QColor zoneColour = theme.inTune;
    zoneColour.setAlpha(heard && r.inTune ? 200 : 70);
    p.fillRect(zone, zoneColour);
    for (int cents = -50; cents <= 50; cents += 5) {
        const double x = l.xOfCents(cents);
        const double length = cents % 25 == 0 ? 1.0 : cents % 10 == 0 ? 0.55 : 0.3;
        p.setPen(QPen(theme.grid, cents == 0 ? 2.0 : 1.0));
        p.drawLine(QPointF(x, l.band.bottom()), QPointF(x, l.band.bottom() - l.band.height() * length));
    }
    if (r.hasNote) {
        const double x = l.xOfCents(r.shownCents);
        const double needle = std::max(3.0, l.band.width() / 160);
        if (std::abs(r.shownCents) > StageLayout::kScaleCents) {
            const double dir = r.shownCents < 0 ? -1 : 1, tip = x + dir * needle * 3;
            QPainterPath arrow;
            arrow.moveTo(tip, l.band.center().y());
            arrow.lineTo(x - dir * needle * 2, l.band.top());
            arrow.lineTo(x - dir * needle * 2, l.band.bottom());
            arrow.closeSubpath();
            p.fillPath(arrow, state);
        } else {
            p.fillRect(QRectF(x - needle / 2, l.band.top() - 2, needle, l.band.height() + 4), state);
        }
    }

    // The strobe: bars moved by the phase, still in tune; dim when nothing is heard.
    p.save();
    p.setClipRect(l.strobe);
    p.fillRect(l.strobe, theme.panel);
    const double bar = l.strobe.width() / kStrobeBars;
    const double offset = model_.strobePhase() * bar;
    const QColor strobe = heard ? (r.inTune ? theme.inTune : theme.text) : theme.grid;
    for (int i = -1; i <= kStrobeBars; ++i)
        p.fillRect(QRectF(l.strobe.left() + i * bar + offset, l.strobe.top(), bar / 2, l.strobe.height()),
                   strobe);
    p.restore();

    // The history: +-50 cents over the last ten seconds, the in-tune zone, the running median.
    p.fillRect(l.history, theme.panel);
    const double span = DeviationHistory::kSpanSeconds, end = std::max(now, model_.lastHeard());
    const auto yOf = [&](double cents) {
        const double c = std::clamp(cents, -StageLayout::kScaleCents, StageLayout::kScaleCents);
        return l.history.center().y() - c / StageLayout::kScaleCents * l.history.height() / 2;
    };
    const auto xOf = [&](double time) { return l.history.right() - (end - time) / span * l.history.width(); };
    QColor historyZone = theme.inTune;
    historyZone.setAlpha(50);
    p.fillRect(QRectF(l.history.left(), yOf(band), l.history.width(), yOf(-band) - yOf(band)), historyZone);
    p.setPen(QPen(theme.grid, 1.0));
    p.drawLine(QPointF(l.history.left(), yOf(0)), QPointF(l.history.right(), yOf(0)));
    const DeviationHistory& history = model_.history();
    p.setPen(QPen(heard ? theme.text : theme.dim, std::max(1.5, l.history.height() / 80)));
    QPainterPath trace;
    bool drawing = false;
    for (std::size_t i = 0; i < history.size(); ++i) {
        const DeviationHistory::Point& point = history.at(i);
        if (!point.heard() || point.time < end - span) {
            drawing = false;
            continue;
        }
        const QPointF at(xOf(point.time), yOf(point.cents));
        if (drawing)
            trace.lineTo(at);
        else
            trace.moveTo(at);
        drawing = true;
    }
    p.drawPath(trace);
    double median = 0;
    if (heard && history.median(model_.lastHeard(), &median)) {
        p.setPen(QPen(state, std::max(2.0, l.history.height() / 40), Qt::DashLine));
        p.drawLine(QPointF(xOf(end - DeviationHistory::kMedianSeconds), yOf(median)),
                   QPointF(l.history.right(), yOf(median)));
    }

    // The switch control's frame, under its label.
    if (!l.control.isEmpty()) {
        p.setPen(QPen(theme.grid, 1.5));
        p.setBrush(theme.panel);
        p.drawRoundedRect(l.control, 6, 6);
        p.setBrush(Qt::NoBrush);
    }
    if (!l.helpPanel.isEmpty()) {
        QColor panel = theme.panel;
        panel.setAlpha(240);
        p.setPen(QPen(theme.grid, 2.0));
        p.setBrush(panel);
        p.drawRoundedRect(l.helpPanel, 10, 10);
        p.setBrush(Qt::NoBrush);
    }

    for (const StageText& t : l.texts) {
        QColor colour = theme.text;
        switch (t.role) {
        case StageText::Role::Note:
            colour = heard ? theme.text : theme.dim;
            if (std::string_view(t.name) == "cents" && heard) colour = state;
            break;
        case StageText::Role::Status:
            colour = heard ? state : r.signal == StageReading::Signal::Silent ? theme.warn : theme.dim;
            break;
        case StageText::Role::Tone:
            colour = content().toneWarning ? theme.warn : tone_.playing() ? theme.text : theme.dim;
            break;
        case StageText::Role::Scale:
        case StageText::Role::Hint:
            colour = theme.dim;
            break;
        case StageText::Role::Plain:
        case StageText::Role::Control:
        case StageText::Role::Help:
            break;
        }
        // Text under the help overlay is not drawn through it.
        if (!l.helpPanel.isEmpty() && t.role != StageText::Role::Help && l.helpPanel.intersects(t.rect))
            continue;
        p.setPen(colour);
        p.setFont(t.font);
        if (t.ink) {
            const QRectF drawn = StageLayout::drawnRect(t);
            const QRectF tight = QFontMetricsF(t.font).tightBoundingRect(t.text);
            p.drawText(drawn.topLeft() - tight.topLeft(), t.text);
        } else {
            p.drawText(t.rect, t.alignment, t.text);
        }
    }
}

void StageWindow::retarget() {
    model_.retarget();
    update();
}

void StageWindow::stepLock(int semitones) {
    const TargetNote& target = model_.target();
    const std::int64_t from = target.mode() == TargetNote::Mode::Locked ? target.lockedNote()
                              : model_.reading().hasNote                ? model_.reading().note
                                                                        : 57;
    model_.target().lock(from + semitones);
    retarget();
}

void StageWindow::setFullScreen(bool full) {
    if (full == fullScreen_) return;
    fullScreen_ = full;
    if (full) {
        normalGeometry_ = geometry();
        // Where no window manager answers the request (a bare X server), the window takes the screen itself;
        // under one, the geometry asked for is the one it gives anyway.
        if (const QScreen* s = screen()) setGeometry(s->geometry());
        showFullScreen();
    } else {
        showNormal();
        if (normalGeometry_.isValid()) setGeometry(normalGeometry_);
    }
}

void StageWindow::keyPressEvent(QKeyEvent* event) {
    TargetNote& target = model_.target();
    if ((event->modifiers() & Qt::ControlModifier) && event->key() == Qt::Key_W) {
        close();
        return;
    }
    switch (event->key()) {
    case Qt::Key_F1:
    case Qt::Key_H:
    case Qt::Key_Question:
        showHelp(!help_);
        break;
    case Qt::Key_Escape:
        if (help_)
            showHelp(false);
        else
            setFullScreen(false);
        break;
    case Qt::Key_F11:
        setFullScreen(!fullScreen_);
        break;
    case Qt::Key_T:
        setDark(!dark_);
        break;
    case Qt::Key_V:
        if (switchAction_) switchAction_();
        break;
    case Qt::Key_A:
        target.automatic();
        retarget();
        break;
    case Qt::Key_N:
        chooseTargetFromList(mapToGlobal(rect().center()));
        break;
    case Qt::Key_L:
        if (model_.reading().hasNote) {
            target.lock(model_.reading().note);
            retarget();
        }
        break;
    case Qt::Key_Left:
        stepLock(-1);
        break;
    case Qt::Key_Right:
        stepLock(1);
        break;
    case Qt::Key_PageUp:
        stepLock(12);
        break;
    case Qt::Key_PageDown:
        stepLock(-12);
        break;
    case Qt::Key_P:
        target.strings(target.mode() == TargetNote::Mode::Strings ? target.preset() + 1 : target.preset());
        retarget();
        break;
    case Qt::Key_R:
        if (tone_.playing())
            stopTone();
        else
            playTone();
        break;
    case Qt::Key_W:
        tone_.setTimbre(tone_.timbre() == ToneSynth::Timbre::Sine ? ToneSynth::Timbre::Plucked
                                                                  : ToneSynth::Timbre::Sine);
        update();
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        tone_.setVolume(tone_.volume() + kVolumeStep);
        update();
        break;
    case Qt::Key_Minus:
        tone_.setVolume(tone_.volume() - kVolumeStep);
        update();
        break;
    case Qt::Key_BracketLeft:
        model_.setInTuneCents(model_.inTuneCents() - kBandStep);
        update();
        break;
    case Qt::Key_BracketRight:
        model_.setInTuneCents(model_.inTuneCents() + kBandStep);
        update();
        break;
    case Qt::Key_Comma:
        model_.setSignalTimeout(model_.signalTimeout() - kTimeoutStep);
        break;
    case Qt::Key_Period:
        model_.setSignalTimeout(model_.signalTimeout() + kTimeoutStep);
        break;
    case Qt::Key_Q:
        close();
        break;
    default:
        if (event->key() >= Qt::Key_1 && event->key() <= Qt::Key_9) {
            const auto strings = target.instrument().strings;
            const auto n = static_cast<std::size_t>(event->key() - Qt::Key_1);
            if (n < strings.size()) {
                target.lock(strings[n]);
                retarget();
            }
            break;
        }
        QWidget::keyPressEvent(event);
    }
}

void StageWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && switchAction_ && layout().control.contains(event->position())) {
        switchAction_();
        return;
    }
    QWidget::mousePressEvent(event);
}

void StageWindow::contextMenuEvent(QContextMenuEvent* event) {
    chooseTargetFromList(event->globalPos());
}

void StageWindow::chooseTargetFromList(QPoint where) {
    QMenu menu(this);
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
