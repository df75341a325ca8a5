// SPDX-License-Identifier: MIT
// PreciseLine: the terminal line of tune and listen under --estimator precise. The view's state, with the
// readout, the tuning meter and the held frequency taken from the view's own cycle (OfflineView) run on the
// precise estimator's estimates of the same blocks; the level meters and the transposition stay the view's,
// which do not depend on the estimator. [main-thread]
#pragma once

#include "host/analysis/AnalysisRecord.h"
#include "host/analysis/OfflineView.h"
#include "host/session/Editor.h"
#include "host/session/TunerHost.h"

class PreciseLine {
  public:
    PreciseLine(TunerHost& host, double sampleRate);

    // One block the view was given too, at `seconds` of media time.
    void analyse(const Float32* samples, UInt32 frames, double seconds);
    // What the line shows: `shown`, the view's state, with the precise readout in place of the view's.
    ViewState state(const ViewState& shown);
    double sampleRate() const { return sampleRate_; }

  private:
    void followParameters();

    HostEngine& engine_;
    double sampleRate_;
    OfflineView view_;
    AnalysisRecord record_;
    Float32 parameters_[4];
};
