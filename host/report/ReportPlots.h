// SPDX-License-Identifier: MIT
// quillane report's pictures, drawn with QPainter: the deviation over time (a coloured, labelled segment
// per note over the shaded in-tune band) and the median deviation per pitch class with the spread as
// whiskers; as SVG (Qt SVG's generator), as a PNG, or onto any painter. Off screen: no display is needed,
// but a QGuiApplication must exist. [main-thread]
#pragma once

#include "host/report/IntonationReport.h"

#include <QByteArray>
#include <QRectF>
#include <vector>

class QPainter;

struct ReportPlots {
    // The band around the ideal pitch that is shaded as in tune, cents either way.
    static constexpr double kBandCents = 5.0;
    // The size of one file's panel in the main plot, in pixels (SVG user units) at 1x.
    static constexpr int kWidth = 960, kTimelineHeight = 320, kBarsHeight = 260;

    static void drawTimeline(QPainter& painter, const QRectF& frame, const IntonationReport& report);
    static void drawPitchClasses(QPainter& painter, const QRectF& frame, const IntonationReport& report);

    // The main plot: every file's timeline, one under the other.
    static QByteArray timelineSvg(const std::vector<IntonationReport>& reports);
    static QByteArray timelinePng(const std::vector<IntonationReport>& reports);
    // One file's bar chart alone, as SVG.
    static QByteArray pitchClassesSvg(const IntonationReport& report);
};
