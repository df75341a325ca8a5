// SPDX-License-Identifier: MIT
// The stage view's window: content from the model, the layout's texts and the drawn parts (scale, strobe,
// history), the keys. A frame timer at the screen's refresh rate moves the model's strobe and repaints; the
// layout is made again only when the window's size or a text changes. [main-thread]
#include "host/stage/StageWindow.h"

#include "host/stage/NoteName.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The strobe shows this many bars across its width; the phase moves them by one bar per period.
constexpr int kStrobeBars = 12;
// A text's picture reaches this far beyond its rectangle, for the antialiased edges of its glyphs.
constexpr double kTextMargin = 2.0;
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
    setWindowTitle(title_);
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
    ++revision_;
    settings_ = settings;
    update();
}

void StageWindow::setTitle(const QString& title) {
    title_ = title;
    refreshTitle();
}

void StageWindow::refreshTitle() {
    const StageContent& c = laidOutValid_ ? laidOut_ : content();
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

void StageWindow::frame() {
    model_.frame(clock_());
    if (tone_.playing()) {
        const double pitch = model_.pitchOf(toneNote());
        if (pitch > 0 && pitch != tone_.frequency()) {
            tone_.setFrequency(pitch);
            ++revision_;
        }
    }
    // Large glyphs are filled as paths, so the note is drawn again only when it changes.
    const bool stale = !laidOutValid_ || laidOutSize_ != size() || laidOutModel_ != model_.revision() ||
                       laidOutWindow_ != revision_;
    StageContent c = stale ? content() : StageContent{};
    const bool changed = stale && (!laidOutValid_ || laidOutSize_ != size() || laidOut_ != c);
    laidOutModel_ = model_.revision();
    laidOutWindow_ = revision_;
    StageLayout before;
    const std::uint64_t framedModel = framedModel_;
    framedModel_ = model_.revision();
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
                  QStringLiteral("T  light or dark theme          V, F2  the editor view (F2 back)"),
                  QStringLiteral("A  target: automatic, the nearest note"),
                  QStringLiteral("N  target from the list (right click too): presets, strings"),
                  QStringLiteral("L  lock to the note shown       \u2190 \u2192  lock a semitone down, up"),
                  QStringLiteral("PgUp PgDn  lock an octave up, down"),
                  QStringLiteral("P  next instrument preset     1 \u2026 6  lock to that string of it"),
                  QStringLiteral("R  reference tone on, off        W  sine or plucked"),
                  QStringLiteral("+ \u2212  tone louder, softer"),
                  QStringLiteral("[ ]  in-tune band narrower, wider (\u00B10.5 to \u00B110 cents)"),
                  QStringLiteral(", .  \"no signal\" sooner, later (0.1 to 3 s)"),
                  QStringLiteral("I  the input device and channel (listen)        Q, Ctrl+W  close")};
    return c;
}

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

void StageWindow::paintEvent(QPaintEvent* event) {
    const double now = clock_();
    if (lastPaint_ >= 0) longestInterval_ = std::max(longestInterval_, now - lastPaint_);
    lastPaint_ = now;
    ++frames_;
    const QRegion& dirty = event->region();
    const auto needs = [&dirty](const QRectF& part) { return dirty.intersects(part.toAlignedRect()); };

    const StageTheme theme = dark_ ? StageTheme::dark() : StageTheme::light();
    const StageReading& r = model_.reading();
    const StageLayout& l = layout();
    const DeviationHistory& history = model_.history();
    drawnSignal_ = r.signal;
    drawnPhase_ = model_.strobePhase();
    drawnHistory_ = history.size() > 0 ? history.at(history.size() - 1).time : -1;

    QPainter p(this);
    p.setClipRegion(dirty);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(event->rect(), theme.background);
    if (needs(l.scale)) paintScale(p, l, theme);
    if (needs(l.strobe)) paintStrobe(p, l, theme);
    if (needs(l.history)) paintHistory(p, l, theme);
    if (!l.control.isEmpty() && needs(l.control)) {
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
    textCache_.resize(l.texts.size());
    for (std::size_t i = 0; i < l.texts.size(); ++i)
        if (needs(l.texts[i].rect)) paintText(p, l, theme, l.texts[i], textCache_[i]);
}

const StageReading& StageWindow::shownReading() const {
    const StageReading& r = model_.reading();
    const double now = clock_();
    if (shownWindow_ != revision_ || r.signal != shown_.signal || r.hasNote != shown_.hasNote ||
        r.note != shown_.note || r.targetFrequency != shown_.targetFrequency || now < shownAt_ ||
        now - shownAt_ >= kTextSeconds) {
        shown_ = r;
        shownAt_ = now;
        shownWindow_ = revision_;
    }
    return shown_;
}

QColor StageWindow::stateColour(const StageTheme& theme, const StageReading& r) {
    if (r.signal != StageReading::Signal::Heard) return theme.dim;
    return r.inTune ? theme.inTune : r.shownCents < 0 ? theme.flat : theme.sharp;
}

void StageWindow::paintScale(QPainter& p, const StageLayout& l, const StageTheme& theme) const {
    // The in-tune zone, ticks every 5 cents, the needle (an arrow at the end beyond 50 cents).
    const StageReading& r = model_.reading();
    const bool heard = r.signal == StageReading::Signal::Heard;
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
    if (!r.hasNote) return;
    const QColor state = stateColour(theme, r);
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

void StageWindow::paintStrobe(QPainter& p, const StageLayout& l, const StageTheme& theme) const {
    // Bars moved by the phase, still in tune; dim when nothing is heard.
    const StageReading& r = model_.reading();
    const bool heard = r.signal == StageReading::Signal::Heard;
    p.save();
    p.setClipRect(l.strobe, Qt::IntersectClip);
    p.fillRect(l.strobe, theme.panel);
    const double bar = l.strobe.width() / kStrobeBars;
    const double offset = model_.strobePhase() * bar;
    const QColor strobe = heard ? (r.inTune ? theme.inTune : theme.text) : theme.grid;
    for (int i = -1; i <= kStrobeBars; ++i)
        p.fillRect(QRectF(l.strobe.left() + i * bar + offset, l.strobe.top(), bar / 2, l.strobe.height()),
                   strobe);
    p.restore();
}

void StageWindow::paintHistory(QPainter& p, const StageLayout& l, const StageTheme& theme) const {
    // +-50 cents over the ten seconds up to the latest block, the in-tune zone, the running median.
    const StageReading& r = model_.reading();
    const bool heard = r.signal == StageReading::Signal::Heard;
    const DeviationHistory& history = model_.history();
    p.fillRect(l.history, theme.panel);
    const double span = DeviationHistory::kSpanSeconds, end = drawnHistory_, band = model_.inTuneCents();
    const auto yOf = [&](double cents) {
        const double c = std::clamp(cents, -StageLayout::kScaleCents, StageLayout::kScaleCents);
        return l.history.center().y() - c / StageLayout::kScaleCents * l.history.height() / 2;
    };
    const auto xOf = [&](double time) { return l.history.right() - (end - time) / span * l.history.width(); };
    QColor zone = theme.inTune;
    zone.setAlpha(50);
    p.fillRect(QRectF(l.history.left(), yOf(band), l.history.width(), yOf(-band) - yOf(band)), zone);
    p.setPen(QPen(theme.grid, 1.0));
    p.drawLine(QPointF(l.history.left(), yOf(0)), QPointF(l.history.right(), yOf(0)));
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
    // Unsmoothed: a trace of a few hundred points costs several times as much antialiased, and its steps
    // are a pixel high.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.drawPath(trace);
    p.setRenderHint(QPainter::Antialiasing, true);
    double median = 0;
    if (heard && history.median(model_.lastHeard(), &median)) {
        p.setPen(QPen(stateColour(theme, r), std::max(2.0, l.history.height() / 40), Qt::DashLine));
        p.drawLine(QPointF(xOf(end - DeviationHistory::kMedianSeconds), yOf(median)),
                   QPointF(l.history.right(), yOf(median)));
    }
}

void StageWindow::paintText(QPainter& p, const StageLayout& l, const StageTheme& theme, const StageText& t,
                            CachedText& cache) const {
    const StageReading& r = shown_;
    const bool heard = r.signal == StageReading::Signal::Heard;
    QColor colour = theme.text;
    switch (t.role) {
    case StageText::Role::Note:
        colour = heard ? theme.text : theme.dim;
        if (std::string_view(t.name) == "cents" && heard) colour = stateColour(theme, r);
        break;
    case StageText::Role::Status:
        colour = heard                                      ? stateColour(theme, r)
                 : r.signal == StageReading::Signal::Silent ? theme.warn
                                                            : theme.dim;
        break;
    case StageText::Role::Tone:
        colour = laidOut_.toneWarning ? theme.warn : tone_.playing() ? theme.text : theme.dim;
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
    if (!l.helpPanel.isEmpty() && t.role != StageText::Role::Help && l.helpPanel.intersects(t.rect)) return;
    // Each text is drawn once into a picture of its own and copied from there until it changes: glyphs as
    // large as the note's are filled as paths, which costs more than the rest of a frame.
    if (cache.text != t.text || cache.font != t.font || cache.colour != colour || cache.rect != t.rect) {
        const qreal ratio = devicePixelRatioF();
        const QSizeF size = t.rect.size() + QSizeF(2 * kTextMargin, 2 * kTextMargin);
        // The same size again reuses the picture's memory: a new one every time costs page faults.
        const QSize pixels = (size * ratio).toSize();
        if (cache.picture.size() != pixels) cache.picture = QPixmap(pixels);
        cache.picture.setDevicePixelRatio(ratio);
        cache.picture.fill(Qt::transparent);
        QPainter q(&cache.picture);
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(colour);
        q.setFont(t.font);
        q.translate(kTextMargin - t.rect.left(), kTextMargin - t.rect.top());
        if (t.ink) {
            const QRectF drawn = StageLayout::drawnRect(t);
            const QRectF tight = QFontMetricsF(t.font).tightBoundingRect(t.text);
            q.drawText(drawn.topLeft() - tight.topLeft(), t.text);
        } else {
            q.drawText(t.rect, t.alignment, t.text);
        }
        cache.text = t.text;
        cache.font = t.font;
        cache.colour = colour;
        cache.rect = t.rect;
    }
    p.drawPixmap(t.rect.topLeft() - QPointF(kTextMargin, kTextMargin), cache.picture);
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
        // Where no window manager answers the request (a bare X server), the window takes the screen
        // itself; under one, the geometry asked for is the one it gives anyway.
        if (const QScreen* s = screen()) setGeometry(s->geometry());
        showFullScreen();
    } else {
        showNormal();
        if (normalGeometry_.isValid()) setGeometry(normalGeometry_);
    }
}

void StageWindow::keyPressEvent(QKeyEvent* event) {
    ++revision_;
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
    case Qt::Key_I:
        chooseInputFromList(mapToGlobal(rect().center()));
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

void StageWindow::chooseInputFromList(QPoint where) {
    if (!input_.devices) return;
    QMenu menu(this);
    const std::vector<StageInput::Device> devices = input_.devices();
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
