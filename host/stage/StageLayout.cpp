// SPDX-License-Identifier: MIT
// The stage view's geometry, in fractions of the window so that it reads the same at every size; fonts are
// found by halving the range of pixel sizes between the legible minimum and the size the row asks for.
// [main-thread]
#include "host/stage/StageLayout.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace {

// The family the packages bring (fonts-dejavu-core), bold for what must read from afar.
constexpr const char* kFamily = "DejaVu Sans";
// A line of text is this much of its row; the rest is air between rows.
constexpr double kLineOfRow = 0.72;
// The ink of a capital is about this much of the font's pixel size: the note's letter is asked for at its
// row's height over it, then fitted.
constexpr double kCapOfPixelSize = 0.73;
// A drawn text may overhang its rectangle by rounding alone.
constexpr double kTolerance = 0.5;

QRectF drawn(const QString& text, const QFont& font, const QRectF& rect, int alignment, bool ink) {
    const QFontMetricsF metrics(font);
    if (!ink) return metrics.boundingRect(rect, alignment, text);
    const QRectF tight = metrics.tightBoundingRect(text);
    double x = rect.left() - tight.left();
    if (alignment & Qt::AlignHCenter) x = rect.center().x() - tight.center().x();
    if (alignment & Qt::AlignRight) x = rect.right() - tight.right();
    const double y = rect.center().y() - tight.center().y();
    return tight.translated(x, y);
}

bool fits(const QString& text, const QFont& font, const QRectF& rect, int alignment, bool ink) {
    const QRectF r = drawn(text, font, rect, alignment, ink);
    return r.width() <= rect.width() + kTolerance && r.height() <= rect.height() + kTolerance;
}

// The largest font up to `preferred` pixels in which the text fits; at the legible minimum the text is cut
// with an ellipsis rather than drawn over its neighbours.
StageText fitted(const char* name, StageText::Role role, QString text, const QRectF& rect, int alignment,
                 double preferred, bool bold, bool ink = false) {
    QFont font(kFamily);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    bool cut = false;
    int low = StageLayout::kSmallestLegiblePixels, high = std::max(low, static_cast<int>(preferred));
    font.setPixelSize(high);
    if (!fits(text, font, rect, alignment, ink)) {
        while (high - low > 1) {
            const int middle = (low + high) / 2;
            font.setPixelSize(middle);
            (fits(text, font, rect, alignment, ink) ? low : high) = middle;
        }
        font.setPixelSize(low);
        if (!fits(text, font, rect, alignment, ink)) {
            text = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
            cut = true;
        }
    }
    return {name, role, text, rect, font, alignment, ink, cut};
}

} // namespace

namespace {

using Role = StageText::Role;
constexpr int kLeft = Qt::AlignLeft | Qt::AlignVCenter, kRight = Qt::AlignRight | Qt::AlignVCenter,
              kCentre = Qt::AlignCenter;

// The measures every part is placed by, derived once from the window's size.
struct Grid {
    double w, h, m, gap, row, line, width;
};

Grid gridFor(QSizeF size) {
    Grid g{};
    g.w = size.width();
    g.h = size.height();
    g.m = std::max(6.0, std::round(0.02 * std::min(g.w, g.h)));
    g.gap = std::max(4.0, 0.012 * g.h);
    g.row = std::clamp(0.055 * g.h, 17.0, 44.0);
    g.line = g.row * kLineOfRow;
    g.width = g.w - 2 * g.m;
    return g;
}

// The settings in force, on two lines where one is too narrow; then the target and the reference tone.
double placeHeader(StageLayout& l, const Grid& g, const StageContent& c, double y) {
    QFont settingsFont(kFamily);
    settingsFont.setPixelSize(static_cast<int>(g.line));
    const double settingsRows =
        fits(c.settings, settingsFont, {g.m, y, g.width, g.row}, kLeft, false) ? 1 : 2;
    l.texts.push_back(fitted("settings", Role::Plain, c.settings, {g.m, y, g.width, settingsRows * g.row},
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, g.line, false));
    y += settingsRows * g.row;
    l.texts.push_back(
        fitted("target", Role::Plain, c.target, {g.m, y, g.width * 0.48, g.row}, kLeft, g.line, false));
    l.texts.push_back(fitted("tone", Role::Tone, c.tone, {g.m + g.width * 0.5, y, g.width * 0.5, g.row},
                             kRight, g.line, c.toneWarning));
    return y + (g.row + g.gap);
}

// The note: its letter as large as the room allows, the accidental above the octave beside it; the
// deviation, the pitches and the state to the right.
double placeNote(StageLayout& l, const Grid& g, const StageContent& c, double y) {
    const double noteHeight = 0.42 * g.h;
    const double letterWidth = g.width * 0.32, markWidth = g.width * 0.12;
    l.texts.push_back(fitted("note", Role::Note, c.letter, {g.m, y, letterWidth, noteHeight}, kCentre,
                             noteHeight / kCapOfPixelSize, true, true));
    l.texts.push_back(fitted("accidental", Role::Note, c.accidental,
                             {g.m + letterWidth, y, markWidth, noteHeight * 0.5}, kLeft, noteHeight * 0.4,
                             true));
    l.texts.push_back(fitted("octave", Role::Note, c.octave,
                             {g.m + letterWidth, y + noteHeight * 0.5, markWidth, noteHeight * 0.5}, kLeft,
                             noteHeight * 0.4, true));
    const double rx = g.m + letterWidth + markWidth + g.gap, rw = g.w - g.m - rx;
    l.texts.push_back(fitted("cents", Role::Note, c.cents, {rx, y, rw, noteHeight * 0.5}, kRight,
                             noteHeight * 0.5 * kLineOfRow, true));
    l.texts.push_back(fitted("status", Role::Status, c.status,
                             {rx, y + noteHeight * 0.5, rw, noteHeight * 0.25}, kRight,
                             noteHeight * 0.25 * kLineOfRow, true));
    l.texts.push_back(fitted("detail", Role::Note, c.detail,
                             {rx, y + noteHeight * 0.75, rw, noteHeight * 0.25}, kRight,
                             std::min(noteHeight * 0.25 * kLineOfRow, g.line), false));
    return y + (noteHeight + g.gap);
}

// The linear scale of +-50 cents: the band with the in-tune zone and the needle, its labels beneath.
double placeScale(StageLayout& l, const Grid& g, double y) {
    const double scaleHeight = 0.12 * g.h;
    l.scale = {g.m, y, g.width, scaleHeight};
    l.band = {g.m + g.width * 0.04, y, g.width * 0.92, scaleHeight * 0.58};
    const double labelHeight = scaleHeight * 0.42, labelWidth = g.width * 0.12;
    for (const int cents : StageLayout::kScaleLabels) {
        QString text = cents == 0 ? QStringLiteral("0") : QString::asprintf("%+d", cents);
        if (cents < 0) text.replace(0, 1, QChar(0x2212));
        const double x = std::clamp(l.xOfCents(cents) - labelWidth / 2, g.m, g.w - g.m - labelWidth);
        l.texts.push_back(fitted("scale", Role::Scale, text,
                                 {x, y + scaleHeight * 0.58, labelWidth, labelHeight}, kCentre,
                                 labelHeight * kLineOfRow, false));
    }
    return y + (scaleHeight + g.gap);
}

// The strobe, then the history down to the footer; the footer: the keys, and the control that switches to
// the editor.
void placeStrobeHistoryAndFooter(StageLayout& l, const Grid& g, const StageContent& c, double y) {
    l.strobe = {g.m + g.width * 0.04, y, g.width * 0.92, 0.06 * g.h};
    y += 0.06 * g.h + g.gap;
    const double footer = g.h - g.m - g.row;
    l.history = {g.m, y, g.width, std::max(g.row, footer - g.gap - y)};
    l.texts.push_back(fitted("history", Role::Hint, c.history, {g.m + 4, y, g.width * 0.6, g.row * 0.8},
                             kLeft, g.line * 0.85, false));
    l.texts.push_back(
        fitted("hint", Role::Hint, c.hint, {g.m, footer, g.width * 0.62, g.row}, kLeft, g.line, false));
    if (!c.switchLabel.isEmpty()) {
        l.control = {g.m + g.width * 0.66, footer, g.width * 0.34, g.row};
        l.texts.push_back(fitted("control", Role::Control, c.switchLabel, l.control.adjusted(6, 1, -6, -1),
                                 kCentre, g.line * 0.9, true));
    }
}

// The help overlay, one row per key over the middle of the window.
void placeHelp(StageLayout& l, const Grid& g, const StageContent& c) {
    if (c.help.empty()) return;
    l.helpPanel = QRectF(g.w * 0.08, g.h * 0.06, g.w * 0.84, g.h * 0.88);
    const double helpRow =
        std::min(g.row, (l.helpPanel.height() - 2 * g.gap) / static_cast<double>(c.help.size()));
    double hy = l.helpPanel.top() + g.gap;
    for (const QString& text : c.help) {
        l.texts.push_back(
            fitted("help", Role::Help, text,
                   {l.helpPanel.left() + 2 * g.gap, hy, l.helpPanel.width() - 4 * g.gap, helpRow}, kLeft,
                   helpRow * kLineOfRow, false));
        hy += helpRow;
    }
}

} // namespace

StageLayout StageLayout::make(QSizeF size, const StageContent& c) {
    StageLayout l;
    const Grid g = gridFor(size);
    double y = g.m;
    y = placeHeader(l, g, c, y);
    y = placeNote(l, g, c, y);
    y = placeScale(l, g, y);
    placeStrobeHistoryAndFooter(l, g, c, y);
    placeHelp(l, g, c);
    return l;
}

double StageLayout::xOfCents(double cents) const {
    const double clamped = std::clamp(cents, -kScaleCents, kScaleCents);
    return band.left() + band.width() * (clamped + kScaleCents) / (2 * kScaleCents);
}

QRectF StageLayout::drawnRect(const StageText& t) {
    return drawn(t.text, t.font, t.rect, t.alignment, t.ink);
}
