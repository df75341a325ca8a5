// SPDX-License-Identifier: MIT
// The stage view: a window of the host's own that shows a StageModel across a room. The note as large as
// the window allows, the deviation to 0.1 cent on a linear scale with the in-tune band, the strobe, the
// history of the last ten seconds with its running median, the settings in force, the target and the
// reference tone; resizable, full screen with F11, dark or light, every action on a key (F1 shows them).
// It draws at the screen's refresh rate from a timer of its own. [main-thread]
#pragma once

#include "host/stage/ReferenceTonePlayer.h"
#include "host/stage/SettingsInForce.h"
#include "host/stage/StageLayout.h"
#include "host/stage/StageModel.h"
#include "host/stage/StageTheme.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class StageWindow : public QWidget {
  public:
    static constexpr int kDefaultWidth = 960, kDefaultHeight = 600;
    static constexpr int kSmallestWidth = 480, kSmallestHeight = 320;
    static constexpr double kVolumeStep = 0.1;
    static constexpr double kBandStep = 0.5;    // cents
    static constexpr double kTimeoutStep = 0.1; // seconds

    // The model outlives the window. clock: seconds on the clock the model's blocks are timed by.
    StageWindow(StageModel& model, std::function<double()> clock);
    ~StageWindow() override;

    void setSettingsInForce(const SettingsInForce& settings);
    // Whether the sound server's output `outputId` feeds the input being tuned (its monitor, or a source
    // over that): the tone then plays only with a warning on screen and on stderr.
    void setFeedbackCheck(std::function<bool(const std::string& outputId)> check);
    // Shows the control and takes the key (V) that switch to the unit's editor.
    void setSwitchAction(std::function<void()> action);
    void setDark(bool dark);
    bool dark() const { return dark_; }
    // Full screen on the window's screen (F11), and back to the size it had.
    void setFullScreen(bool full);
    bool fullScreen() const { return fullScreen_; }
    void showHelp(bool shown);
    bool helpShown() const { return help_; }

    // The reference tone: the target note's pitch under the settings in force.
    bool playTone();
    void stopTone();
    ReferenceTonePlayer& tone() { return tone_; }
    // The note the tone plays: the target's (the locked note, or the one last heard), else A4.
    std::int64_t toneNote() const;
    bool toneFeedsInput() const { return toneFeedsInput_; }

    // What this frame shows, as the window paints it.
    StageContent content() const;
    StageLayout layout() const;

    // Frames painted so far, and the longest interval between two of them since the last reset, seconds.
    std::uint64_t framesPainted() const { return frames_; }
    double longestFrameInterval() const { return longestInterval_; }
    void resetFrameCount();

  protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void frame();
    void retarget();
    void chooseTargetFromList(QPoint where);
    void stepLock(int semitones);

    StageModel& model_;
    std::function<double()> clock_;
    std::function<bool(const std::string&)> feedbackCheck_;
    std::function<void()> switchAction_;
    SettingsInForce settings_;
    ReferenceTonePlayer tone_;
    bool toneFeedsInput_ = false;
    bool dark_ = true, help_ = false, fullScreen_ = false;
    QRect normalGeometry_;
    QTimer timer_;
    std::uint64_t frames_ = 0;
    double lastPaint_ = -1, longestInterval_ = 0;
};
