// SPDX-License-Identifier: MIT
// What tune, analyze and snapshot share: the unit opened on the audio's rate and channel count, its editor
// view, the preset and the settings made as a host makes them, and the render session, torn down in the
// order a host must keep (rendering stopped, then the view, then the unit). [main-thread]
#pragma once

#include "host/engine/AudioSource.h"
#include "host/engine/HostEngine.h"
#include "host/engine/HostOptions.h"
#include "host/engine/KeptSettings.h"
#include "host/engine/UnitSettings.h"
#include "host/session/Editor.h"
#include "host/session/RenderSession.h"

#include <memory>

// Qt's platform for what the command does: offscreen unless a window is wanted (QT_QPA_PLATFORM decides
// then); a window without a display throws HostError saying so. Call before anything starts Qt.
void choosePlatform(bool window);

// The audio a command's options name: the file, or the demo when there is none.
std::unique_ptr<AudioSource> openSource(const HostOptions& options);

class TunerHost {
  public:
    // stopFrame: render no further than this frame (-1: to the end). Without a source there is no render
    // session and the unit is left uninitialized, for a host that renders it on a thread of its own (live).
    TunerHost(const HostOptions& options, std::unique_ptr<AudioSource> source, std::int64_t stopFrame = -1);
    ~TunerHost();
    TunerHost(const TunerHost&) = delete;
    TunerHost& operator=(const TunerHost&) = delete;

    AudioSource& source() { return *source_; }
    HostEngine& engine() { return *engine_; }
    Editor& editor() { return *editor_; }
    RenderSession& session() { return *session_; }

    // Writes the unit's class info to --save-preset's file, if one was named.
    void savePresetIfAsked();
    // The kept settings (tune, live and listen without --no-settings), restored at construction and written
    // again by the destructor, on every ending; null when the command keeps none.
    KeptSettings* keptSettings() { return store_.get(); }
    // The estimator the terminal line follows: --estimator, else the kept one, else the faithful one (the
    // view always shows the faithful one).
    quillane::EstimatorChoice::Kind estimator() const { return estimator_; }
    // What the destructor does for the kept settings and the run's temporary files, done now and once, for
    // a program that is about to end without unwinding (the window system gone under its window).
    void saveKeptSettings();
    void removeRunFiles();

  private:
    // Runs the main loop until the view's parameter copies show the unit's values.
    void waitForTheViewToFollow();

    HostOptions options_;
    std::unique_ptr<AudioSource> source_;
    std::unique_ptr<HostEngine> engine_;
    std::unique_ptr<RenderSession> session_;
    std::unique_ptr<Editor> editor_;
    std::unique_ptr<KeptSettings> store_;
    quillane::EstimatorChoice::Kind estimator_ = quillane::EstimatorChoice::Kind::Faithful;
    bool keptSaved_ = false;
};
