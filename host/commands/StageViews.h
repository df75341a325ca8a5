// SPDX-License-Identifier: MIT
// The stage view in a run of tune, live or listen: its model fed with the unit's blocks and following the
// unit's parameters as the editor's copies show them, the settings in force with what was kept, and with
// --gui the stage window beside the unit's editor window, one of them shown and the other a key (V) or a
// click away. The terminal readout reads the model's signal too. [main-thread], but post() [any-thread].
#pragma once

#include "host/engine/HostOptions.h"
#include "host/session/EditorWindow.h"
#include "host/session/TunerDisplay.h"
#include "host/session/TunerHost.h"
#include "host/stage/SettingsInForce.h"
#include "host/stage/StageModel.h"
#include "host/stage/StageWindow.h"

#include "core/Temperaments.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class StageViews {
  public:
    enum class View { Editor, Stage };
    // "stage", "editor"; nothing for any other text.
    static std::optional<View> parse(const std::string& text);
    static const char* name(View view);

    // clock: the run's seconds, for blocks and frames alike.
    StageViews(TunerHost& host, const HostOptions& options, std::function<double()> clock);
    ~StageViews();
    StageViews(const StageViews&) = delete;
    StageViews& operator=(const StageViews&) = delete;

    StageModel& model() { return model_; }
    const SettingsInForce& settingsInForce() const { return settings_; }
    // The stage window, made at the first call (the run shows windows).
    StageWindow& window();

    // One block, timed by the clock.
    void feed(const float* samples, std::uint32_t frames, float sampleRate);
    // A block from another thread: copied and fed on the main thread (dropped once this is gone).
    void post(const float* samples, std::uint32_t frames, float sampleRate);
    // The same as functions for a block tap that may outlive this: feeder() on the main thread, poster() on
    // any other, where it may run while this is destroyed on the main thread.
    std::function<void(const float*, std::uint32_t, float)> feeder();
    std::function<void(const float*, std::uint32_t, float)> poster();
    // One look of the run: the parameters the editor shows now, and a frame for a run without a window.
    void look();
    // The model's signal as the terminal readout says it.
    Hearing hearing() const;

    // The view kept with the settings, or `fallback`.
    View keptView(View fallback) const;
    // Shows `view` in front and runs the editor window's loop (EditorWindow::run) until the window shown is
    // closed, something terminates the application, or look() answers false. A view the user chooses (by
    // --view, a key or the control) goes with the settings when the run keeps them.
    void run(EditorWindow& editor, View view, const std::function<bool()>& look,
             const std::function<void()>& shown = {});
    View shown() const { return shown_; }
    // Ends the window's frames; the clock is not asked again.
    void stop();

    // The stage window as it looks now at the picture's size, drawn off screen into a PNG file replaced
    // whole; answers what it shows. Throws HostError naming the file.
    static constexpr int kPictureWidth = 960, kPictureHeight = 600;
    StageContent picture(const std::string& path);

  private:
    // keep: the user chose it (a key, the control, --view), so that the next run starts there too; a
    // command's own default is not kept.
    void show(View view, bool keep);
    void followParameters();

    TunerHost& host_;
    std::function<double()> clock_;
    double stoppedAt_ = -1;
    quillane::Temperaments temperaments_;
    StageModel model_;
    SettingsInForce settings_;
    std::unique_ptr<StageWindow> window_;
    EditorWindow* editor_ = nullptr;
    View shown_ = View::Editor;
    // Blocks queued from other threads are delivered through this; they die with it.
    QObject receiver_;
    std::shared_ptr<StageViews*> self_;
    struct Link {
        std::mutex lock;
        StageViews* target = nullptr;
    };
    std::shared_ptr<Link> link_;
    bool viewGiven_ = false;
    quillane::TunerParameters followed_{};
    bool followedOnce_ = false;
};
