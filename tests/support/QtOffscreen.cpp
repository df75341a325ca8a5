// SPDX-License-Identifier: MIT
// The QApplication of a test program, on Qt's offscreen platform. [main-thread]
#include "support/QtOffscreen.h"

#include <QApplication>

#include <cstdlib>

namespace quillane::test {

QApplication* qtOffscreenApplication() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
    // A developer may ask for a real platform to watch a test; otherwise tests never need a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char arg0[] = "quillane-test";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

} // namespace quillane::test
