// SPDX-License-Identifier: MIT
// The window system going away under a run's window (the X server ended, the compositor died) as one more
// ending of the run: while this lives, it ends as every other ending does, the preset and the kept settings
// saved, the run's temporary folder removed and the display's line ended, then one line saying why, and
// exit status 1. Made and destroyed [main-thread]; the ending runs where Qt reports the loss.
#pragma once

class TunerDisplay;
class TunerHost;

class WindowSystemLoss {
  public:
    WindowSystemLoss(TunerHost& host, TunerDisplay& display);
    ~WindowSystemLoss();
    WindowSystemLoss(const WindowSystemLoss&) = delete;
    WindowSystemLoss& operator=(const WindowSystemLoss&) = delete;
};
