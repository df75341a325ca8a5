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

StageLayout StageLayout::make(QSizeF size, const StageContent& c) {
    StageLayout l;
    const double w = size.width(), h = size.height();
    const double m = std::max(6.0, std::round(0.02 * std::min(w, h)));
    const double gap = std::max(4.0, 0.012 * h);
    const double row = std::clamp(0.055 * h, 17.0, 44.0);
    const double line = row * kLineOfRow;
    const double width = w - 2 * m;
    const int left = Qt::AlignLeft | Qt::AlignVCenter, right = Qt::AlignRight | Qt::AlignVCenter,
              centre = Qt::AlignCenter;
    using Role = StageText::Role;
    double y = m;

    // The settings in force, on two lines where one is too narrow; then the target and the reference tone.
    QFont settingsFont(kFamily);
    settingsFont.setPixelSize(static_cast<int>(line));
    const double settingsRows = fits(c.settings, settingsFont, {m, y, width, row}, left, false) ? 1 : 2;
    l.texts.push_back(fitted("settings", Role::Plain, c.settings, {m, y, width, settingsRows * row},
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, line, false));
    y += settingsRows * row;
    l.texts.push_back(fitted("target", Role::Plain, c.target, {m, y, width * 0.48, row}, left, line, false));
    l.texts.push_back(fitted("tone", Role::Tone, c.tone, {m + width * 0.5, y, width * 0.5, row}, right, line,
                             c.toneWarning));
    y += row + gap;

    // The note: its letter as large as the room allows, the accidental above the octave beside it; the
    // deviation, the pitches and the state to the right.
    const double noteHeight = 0.42 * h;
    const double letterWidth = width * 0.32, markWidth = width * 0.12;
    l.texts.push_back(fitted("note", Role::Note, c.letter, {m, y, letterWidth, noteHeight}, centre,
                             noteHeight / kCapOfPixelSize, true, true));
    l.texts.push_back(fitted("accidental", Role::Note, c.accidental,
                             {m + letterWidth, y, markWidth, noteHeight * 0.5}, left, noteHeight * 0.4,
                             true));
    l.texts.push_back(fitted("octave", Role::Note, c.octave,
                             {m + letterWidth, y + noteHeight * 0.5, markWidth, noteHeight * 0.5}, left,
                             noteHeight * 0.4, true));
    const double rx = m + letterWidth + markWidth + gap, rw = w - m - rx;
    l.texts.push_back(fitted("cents", Role::Note, c.cents, {rx, y, rw, noteHeight * 0.5}, right,
                             noteHeight * 0.5 * kLineOfRow, true));
    l.texts.push_back(fitted("status", Role::Status, c.status,
                             {rx, y + noteHeight * 0.5, rw, noteHeight * 0.25}, right,
                             noteHeight * 0.25 * kLineOfRow, true));
    l.texts.push_back(fitted("detail", Role::Note, c.detail,
                             {rx, y + noteHeight * 0.75, rw, noteHeight * 0.25}, right,
                             std::min(noteHeight * 0.25 * kLineOfRow, line), false));
    y += noteHeight + gap;

    // The linear scale of +-50 cents: the band with the in-tune zone and the needle, its labels beneath.
    const double scaleHeight = 0.12 * h;
    l.scale = {m, y, width, scaleHeight};
    l.band = {m + width * 0.04, y, width * 0.92, scaleHeight * 0.58};
    const double labelHeight = scaleHeight * 0.42, labelWidth = width * 0.12;
    for (const int cents : kScaleLabels) {
        QString text = cents == 0 ? QStringLiteral("0") : QString::asprintf("%+d", cents);
        if (cents < 0) text.replace(0, 1, QChar(0x2212));
        const double x = std::clamp(l.xOfCents(cents) - labelWidth / 2, m, w - m - labelWidth);
        l.texts.push_back(fitted("scale", Role::Scale, text,
                                 {x, y + scaleHeight * 0.58, labelWidth, labelHeight}, centre,
                                 labelHeight * kLineOfRow, false));
    }
    y += scaleHeight + gap;

    // The strobe, then the history down to the footer.
    l.strobe = {m + width * 0.04, y, width * 0.92, 0.06 * h};
    y += 0.06 * h + gap;
    const double footer = h - m - row;
    l.history = {m, y, width, std::max(row, footer - gap - y)};
    l.texts.push_back(fitted("history", Role::Hint, c.history, {m + 4, y, width * 0.6, row * 0.8}, left,
                             line * 0.85, false));

    // The footer: the keys, and the control that switches to the editor.
    l.texts.push_back(fitted("hint", Role::Hint, c.hint, {m, footer, width * 0.62, row}, left, line, false));
    if (!c.switchLabel.isEmpty()) {
        l.control = {m + width * 0.66, footer, width * 0.34, row};
        l.texts.push_back(fitted("control", Role::Control, c.switchLabel, l.control.adjusted(6, 1, -6, -1),
                                 centre, line * 0.9, true));
    }

    // The help overlay, one row per key over the middle of the window.
    if (!c.help.empty()) {
        l.helpPanel = QRectF(w * 0.08, h * 0.06, w * 0.84, h * 0.88);
        const double helpRow =
            std::min(row, (l.helpPanel.height() - 2 * gap) / static_cast<double>(c.help.size()));
        double hy = l.helpPanel.top() + gap;
        for (const QString& text : c.help) {
            l.texts.push_back(
                fitted("help", Role::Help, text,
                       {l.helpPanel.left() + 2 * gap, hy, l.helpPanel.width() - 4 * gap, helpRow}, left,
                       helpRow * kLineOfRow, false));
            hy += helpRow;
        }
    }
    return l;
}

double StageLayout::xOfCents(double cents) const {
    const double clamped = std::clamp(cents, -kScaleCents, kScaleCents);
    return band.left() + band.width() * (clamped + kScaleCents) / (2 * kScaleCents);
}

QRectF StageLayout::drawnRect(const StageText& t) {
    return drawn(t.text, t.font, t.rect, t.alignment, t.ink);
}
