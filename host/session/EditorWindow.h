// SPDX-License-Identifier: MIT
// The editor window tune --gui, live --gui and listen --gui show: the unit's editor view in a window titled
// after the view and what it hears, optionally with room beneath the view for a command's own controls, and
// the run loop until the window is closed or the run's look says it is over. [main-thread]
#pragma once

#include "host/session/TunerHost.h"

#include <functional>
#include <string>

class EditorWindow {
  public:
    // The window for host's editor view, titled "VIEW — subtitle"; extraHeight points of room under the view
    // go to content(), where a command adds its controls.
    EditorWindow(TunerHost& host, const std::string& subtitle, double extraHeight = 0);
    // Takes the editor view out again (the editor keeps it) and closes the window.
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    // The window's content: the editor view at the top, the extra room under it (the view's height on).
    NSView* content() const;
    double editorHeight() const { return editorHeight_; }
    double extraHeight() const { return extraHeight_; }
    NSWindow* window() const { return window_.get(); }

    // Shows the window, calls shown(), then runs the application until the window is closed, something
    // terminates the application, or look() answers false. look is a message of the run loop in the default,
    // modal-panel and event-tracking modes, so that it goes on while a modal panel or a pop-up's menu is
    // open or the mouse is held in a control. showWindow false: the window stays hidden until someone shows
    // it (the stage view is shown instead).
    void run(const std::function<bool()>& look, const std::function<void()>& shown = {},
             bool showWindow = true);

  private:
    NSView* editorView_;
    double editorHeight_, extraHeight_;
    NSRef<NSView> container_; // null when the editor view is the content itself
    NSRef<NSWindow> window_;
};
