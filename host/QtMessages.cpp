// SPDX-License-Identifier: MIT
// The program's handler of Qt's messages. [any-thread]: Qt calls it on the thread that logs.
#include "host/QtMessages.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool gShowQtMessages = false;

void handleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (gShowQtMessages) {
        std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
    } else if (type == QtFatalMsg) {
        // Qt explains in several lines; the first says what failed.
        const QString first = message.section(QLatin1Char('\n'), 0, 0).trimmed();
        std::fprintf(stderr, "quillane: the window system cannot be used: %s\n",
                     first.toLocal8Bit().constData());
    }
    if (type == QtFatalMsg) {
        std::fflush(stderr);
        std::_Exit(1);
    }
}

} // namespace

void routeQtMessages() {
    const char* show = std::getenv("QUILLANE_QT_MESSAGES");
    gShowQtMessages = show != nullptr && *show != '\0' && std::strcmp(show, "0") != 0;
    qInstallMessageHandler(handleQtMessage);
}
