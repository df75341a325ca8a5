// SPDX-License-Identifier: MIT
// The program's handler of Qt's messages. [any-thread]: Qt calls it on the thread that logs.
#include "host/session/QtMessages.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool gShowQtMessages = false;
std::function<void(const std::string&)> gEnding;

// Qt's xcb platform warns of a broken connection to the X server and then calls exit(1), with the run's
// threads still going; the Wayland platform says so in a fatal message.
bool windowSystemGone(const QString& message) {
    return message.startsWith(QLatin1String("The X11 connection broke")) ||
           message.contains(QLatin1String("Wayland connection broke"));
}

[[noreturn]] void endProgram(const std::string& reason) {
    if (gEnding) {
        auto ending = std::move(gEnding);
        gEnding = nullptr;
        ending(reason);
    } else {
        std::fprintf(stderr, "quillane: %s\n", reason.c_str());
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

void handleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (gShowQtMessages)
        std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
    // Qt explains in several lines; the first says what failed.
    const std::string first = message.section(QLatin1Char('\n'), 0, 0).trimmed().toLocal8Bit().toStdString();
    if (windowSystemGone(message)) endProgram("the window system has gone away: " + first);
    if (type == QtFatalMsg) {
        if (gShowQtMessages) {
            std::fflush(stderr);
            std::_Exit(1);
        }
        endProgram("the window system cannot be used: " + first);
    }
}

void install() {
    const char* show = std::getenv("QUILLANE_QT_MESSAGES");
    gShowQtMessages = show != nullptr && *show != '\0' && std::strcmp(show, "0") != 0;
    qInstallMessageHandler(handleQtMessage);
}

} // namespace

void routeQtMessages() {
    install();
}

void onWindowSystemLost(std::function<void(const std::string& reason)> ending) {
    if (ending) install();
    gEnding = std::move(ending);
}
