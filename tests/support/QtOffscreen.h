// SPDX-License-Identifier: MIT
// The QApplication of a test program, on Qt's offscreen platform unless QT_QPA_PLATFORM names another.
// [main-thread] Call it before making any view or Qt widget.
#pragma once

class QApplication;

namespace quillane::test {

// Made on the first call and kept until the process ends; later calls return the same application.
QApplication* qtOffscreenApplication();

} // namespace quillane::test
