// SPDX-License-Identifier: MIT
// The stage window's painting: the scale, the strobe, the history trace and the cached texts, drawn from the
// layout each frame. Kept apart from the window's wiring so the draw code reads on its own. [main-thread]
#include "host/stage/StageWindow.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The strobe shows this many bars across its width; the phase moves them by one bar per period.
constexpr int kStrobeBars = 12;
// A text's picture reaches this far beyond its rectangle, for the antialiased edges of its glyphs.
constexpr double kTextMargin = 2.0;

} // namespace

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
