// SPDX-License-Identifier: MIT
// Drawing quillane report's pictures. [main-thread]
// The fonts are DejaVu Sans first (it holds U+266F and U+266D, which the note names use), then whatever
// sans-serif font the system offers.
#include "host/report/ReportPlots.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>

namespace {

// Distinct colours for neighbouring notes, dark enough to read on white.
const QColor kPalette[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
                           QColor(0x94, 0x67, 0xbd), QColor(0xff, 0x7f, 0x0e), QColor(0x8c, 0x56, 0x4b),
                           QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf)};
const QColor kBand(0x2c, 0xa0, 0x2c, 40);
const QColor kGrid(0xdd, 0xdd, 0xdd);
const QColor kAxis(0x44, 0x44, 0x44);

QFont plotFont(double pixels, bool bold = false) {
    QFont font;
    font.setFamilies({"DejaVu Sans", "Noto Sans", "Liberation Sans", "sans-serif"});
    font.setPixelSize(static_cast<int>(pixels));
    font.setBold(bold);
    return font;
}

// A step for axis ticks of 1, 2 or 5 times a power of ten that gives at most `most` ticks over `span`.
double tickStep(double span, int most) {
    if (!(span > 0)) return 1;
    const double raw = span / most;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) return m * power;
    return 10 * power;
}

QString number(double v, int digits) {
    return QString::number(v, 'f', digits);
}

// The cents the vertical axis shows either way: the deviations drawn, at least the band twice, at most a
// quarter tone beyond the half semitone a readout can show.
double centsRange(const IntonationReport& r) {
    double most = 2 * ReportPlots::kBandCents;
    for (const NoteFigures& n : r.notes)
        if (n.cents.count) most = std::max({most, std::abs(n.cents.minimum), std::abs(n.cents.maximum)});
    return std::min(std::ceil(most * 1.1 / 5.0) * 5.0, 75.0); // a margin, so a line never runs on the frame
}

// A file name as picture text: bytes that are not UTF-8 read as U+FFFD, and so do the characters an SVG
// document may not hold (control characters but tab and line ends, U+FFFE, U+FFFF) and the C1 controls the
// page it is inlined in may not: Qt's generator writes text as it is given, and a parser refuses the file.
QString pictureText(const std::string& name) {
    QString text = QString::fromStdString(name);
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || (u >= 0x7F && u < 0xA0) || u == 0xFFFE ||
            u == 0xFFFF)
            c = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

void drawTitle(QPainter& p, const QRectF& frame, const QString& title) {
    p.setPen(kAxis);
    p.setFont(plotFont(14, true));
    p.drawText(QRectF(frame.left(), frame.top(), frame.width(), 22), Qt::AlignLeft | Qt::AlignVCenter, title);
}

} // namespace

void ReportPlots::drawTimeline(QPainter& p, const QRectF& frame, const IntonationReport& r) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(frame, Qt::white);
    drawTitle(p, frame.adjusted(10, 4, -10, 0), pictureText(r.file) + QStringLiteral(": deviation in cents"));
    const QRectF plot = frame.adjusted(58, 34, -16, -40);
    const double seconds = std::max(r.seconds, 0.1);
    const double range = centsRange(r);
    const auto x = [&](double t) { return plot.left() + plot.width() * std::clamp(t / seconds, 0.0, 1.0); };
    const auto y = [&](double c) {
        return plot.center().y() - plot.height() / 2 * std::clamp(c / range, -1.0, 1.0);
    };

    // The in-tune band, the grid and the axes with their labels.
    p.fillRect(QRectF(QPointF(plot.left(), y(kBandCents)), QPointF(plot.right(), y(-kBandCents))), kBand);
    p.setFont(plotFont(11));
    const double centsStep = tickStep(2 * range, 8);
    for (double c = -std::floor(range / centsStep) * centsStep; c <= range + 1e-9; c += centsStep) {
        p.setPen(QPen(std::abs(c) < 1e-9 ? kAxis : kGrid, std::abs(c) < 1e-9 ? 1.2 : 1.0));
        p.drawLine(QPointF(plot.left(), y(c)), QPointF(plot.right(), y(c)));
        p.setPen(kAxis);
        p.drawText(QRectF(frame.left(), y(c) - 8, plot.left() - frame.left() - 6, 16),
                   Qt::AlignRight | Qt::AlignVCenter,
                   (c > 0 ? QStringLiteral("+") : QString()) + number(c, centsStep < 1 ? 1 : 0));
    }
    const double timeStep = tickStep(seconds, 12);
    for (double t = 0; t <= seconds + 1e-9; t += timeStep) {
        p.setPen(kGrid);
        p.drawLine(QPointF(x(t), plot.top()), QPointF(x(t), plot.bottom()));
        p.setPen(kAxis);
        p.drawText(QRectF(x(t) - 30, plot.bottom() + 4, 60, 16), Qt::AlignHCenter | Qt::AlignTop,
                   number(t, timeStep < 1 ? 1 : 0));
    }
    p.drawText(QRectF(plot.left(), plot.bottom() + 20, plot.width(), 16), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("time (s)"));
    p.setPen(QPen(kAxis, 1));
    p.drawRect(plot);

    // Each note: its figure blocks joined, in its colour, its name above where it starts.
    const NoteSegmenter segmenter(r.blockSeconds);
    for (std::size_t k = 0; k < r.notes.size(); ++k) {
        const NoteFigures& n = r.notes[k];
        const QColor colour = kPalette[k % std::size(kPalette)];
        p.fillRect(QRectF(QPointF(x(n.span.start), plot.bottom() - 4), QPointF(x(n.span.end), plot.bottom())),
                   colour);
        QPainterPath path;
        bool started = false;
        for (std::size_t i : segmenter.figureBlocks(r.log, n.span)) {
            const QPointF point(x(r.log[i].time - r.blockSeconds / 2), y(r.log[i].deviation));
            if (started)
                path.lineTo(point);
            else
                path.moveTo(point);
            started = true;
        }
        p.setPen(QPen(colour, 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        if (n.cents.count == 1) p.drawEllipse(path.currentPosition(), 2.0, 2.0);
        p.setFont(plotFont(12, true));
        const double labelY = n.cents.count ? y(n.cents.median) - 22 : plot.top() + 4;
        p.drawText(QRectF(x(n.span.start), std::max(labelY, plot.top() + 2), 80, 18),
                   Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(n.name));
    }
    p.restore();
}

void ReportPlots::drawPitchClasses(QPainter& p, const QRectF& frame, const IntonationReport& r) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(frame, Qt::white);
    drawTitle(p, frame.adjusted(10, 4, -10, 0),
              pictureText(r.file) + QStringLiteral(": median deviation per pitch class (whiskers: spread)"));
    const QRectF plot = frame.adjusted(58, 34, -16, -30);
    double range = 2 * kBandCents;
    for (const PitchClassFigures& c : r.pitchClasses)
        range = std::max({range, std::abs(c.cents.lowerQuartile), std::abs(c.cents.upperQuartile)});
    range = std::min(std::ceil(range * 1.1 / 5.0) * 5.0, 75.0);
    const auto y = [&](double c) {
        return plot.center().y() - plot.height() / 2 * std::clamp(c / range, -1.0, 1.0);
    };

    p.fillRect(QRectF(QPointF(plot.left(), y(kBandCents)), QPointF(plot.right(), y(-kBandCents))), kBand);
    p.setFont(plotFont(11));
    const double step = tickStep(2 * range, 8);
    for (double c = -std::floor(range / step) * step; c <= range + 1e-9; c += step) {
        p.setPen(QPen(std::abs(c) < 1e-9 ? kAxis : kGrid, 1.0));
        p.drawLine(QPointF(plot.left(), y(c)), QPointF(plot.right(), y(c)));
        p.setPen(kAxis);
        p.drawText(QRectF(frame.left(), y(c) - 8, plot.left() - frame.left() - 6, 16),
                   Qt::AlignRight | Qt::AlignVCenter,
                   (c > 0 ? QStringLiteral("+") : QString()) + number(c, step < 1 ? 1 : 0));
    }
    // All twelve classes, C first, so that pictures of different takes line up.
    const double slot = plot.width() / 12;
    for (int pc = 0; pc < 12; ++pc) {
        const double centre = plot.left() + slot * (pc + 0.5);
        p.setPen(kAxis);
        p.setFont(plotFont(12, true));
        p.drawText(QRectF(centre - slot / 2, plot.bottom() + 4, slot, 18), Qt::AlignHCenter | Qt::AlignTop,
                   QString::fromStdString(IntonationReport::pitchClassName(pc)));
        const auto it = std::find_if(r.pitchClasses.begin(), r.pitchClasses.end(),
                                     [&](const PitchClassFigures& c) { return c.pitchClass == pc; });
        if (it == r.pitchClasses.end()) continue;
        const QColor colour = std::abs(it->cents.median) <= kBandCents ? kPalette[2] : kPalette[1];
        p.fillRect(
            QRectF(QPointF(centre - slot * 0.3, y(0)), QPointF(centre + slot * 0.3, y(it->cents.median)))
                .normalized(),
            colour);
        p.setPen(QPen(kAxis, 1.5));
        p.drawLine(QPointF(centre, y(it->cents.lowerQuartile)), QPointF(centre, y(it->cents.upperQuartile)));
        for (double c : {it->cents.lowerQuartile, it->cents.upperQuartile})
            p.drawLine(QPointF(centre - slot * 0.15, y(c)), QPointF(centre + slot * 0.15, y(c)));
    }
    p.setPen(QPen(kAxis, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);
    p.restore();
}

namespace {

template <typename Draw> QByteArray svgOf(int width, int height, const QString& title, Draw draw) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(width, height));
    generator.setViewBox(QRect(0, 0, width, height));
    generator.setTitle(title);
    {
        QPainter painter(&generator);
        draw(painter);
    }
    return buffer.data();
}

} // namespace

QByteArray ReportPlots::timelineSvg(const std::vector<IntonationReport>& reports) {
    const int height = kTimelineHeight * static_cast<int>(std::max<std::size_t>(reports.size(), 1));
    return svgOf(kWidth, height, QStringLiteral("Deviation over time"), [&](QPainter& p) {
        for (std::size_t f = 0; f < reports.size(); ++f)
            drawTimeline(p, QRectF(0, kTimelineHeight * static_cast<double>(f), kWidth, kTimelineHeight),
                         reports[f]);
    });
}

QByteArray ReportPlots::pitchClassesSvg(const IntonationReport& report) {
    return svgOf(kWidth, kBarsHeight, QStringLiteral("Median deviation per pitch class"),
                 [&](QPainter& p) { drawPitchClasses(p, QRectF(0, 0, kWidth, kBarsHeight), report); });
}

QByteArray ReportPlots::timelinePng(const std::vector<IntonationReport>& reports) {
    const int height = kTimelineHeight * static_cast<int>(std::max<std::size_t>(reports.size(), 1));
    QImage image(kWidth, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        for (std::size_t f = 0; f < reports.size(); ++f)
            drawTimeline(painter,
                         QRectF(0, kTimelineHeight * static_cast<double>(f), kWidth, kTimelineHeight),
                         reports[f]);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
