// SPDX-License-Identifier: MIT
// The application: the Qt application, the main run loop and modal panels. [main-thread]
#pragma once

#include "AppKit/NSWindow.h"
#include "Foundation/NSObject.h"

class NSApplication : public NSObject {
    QL_DECLARE_CLASS(NSApplication)
  public:
    NSApplication() = default;
    // Creates the Qt application on first use (offscreen when QT_QPA_PLATFORM says so or no display exists).
    static NSApplication* sharedApplication();
    void run(); // the main run loop in the default mode until terminate()
    bool isRunning() const { return running_; }
    void terminate(); // ends run() (and a modal panel running inside it); the process goes on
    // Runs a modal panel: the main run loop runs in NSModalPanelRunLoopMode until stopModal(), or until the
    // window is closed.
    void runModalForWindow(NSWindow* window);
    void stopModal();
    // Whether closing the last visible window ends run(); on by default.
    void setTerminatesAfterLastWindowClosed(bool terminates) {
        terminatesAfterLastWindowClosed_ = terminates;
    }
    bool terminatesAfterLastWindowClosed() const { return terminatesAfterLastWindowClosed_; }
    NSWindow* modalWindow() const { return modalWindow_; }

  private:
    NSWindow* modalWindow_ = nullptr;
    bool modalStopped_ = false, terminated_ = false, running_ = false,
         terminatesAfterLastWindowClosed_ = true;
};
