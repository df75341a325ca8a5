// SPDX-License-Identifier: MIT
// The module of quillane report's pictures (ReportPictures.h): the application Qt needs for its fonts, off
// screen, then the page or the plot drawn. [main-thread]
#include "host/commands/ReportPictures.h"

#include "host/report/ReportHtml.h"
#include "host/report/ReportPlots.h"
#include "host/session/QtMessages.h"

#include "AppKit/NSApplication.h"

extern "C" __attribute__((visibility("default"))) void
quillaneDrawReportPicture(ReportPicture picture, const std::vector<IntonationReport>& reports,
                          std::string& bytes) {
    // Qt comes with this module: its messages are routed before it starts.
    routeQtMessages();
    NSApplication::sharedApplication();
    QByteArray drawn;
    switch (picture) {
    case ReportPicture::Html:
        bytes = ReportHtml::page(reports);
        return;
    case ReportPicture::Svg:
        drawn = ReportPlots::timelineSvg(reports);
        break;
    case ReportPicture::Png:
        drawn = ReportPlots::timelinePng(reports);
        break;
    }
    bytes.assign(drawn.constData(), static_cast<std::size_t>(drawn.size()));
}
