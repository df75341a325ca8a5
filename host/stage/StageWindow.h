// SPDX-License-Identifier: MIT
// The stage view: a window of the host's own that shows a StageModel across a room. The note as large as
// the window allows, the deviation to 0.1 cent on a linear scale with the in-tune band, the strobe, the
// history of the last ten seconds with its running median, the settings in force, the target and the
// reference tone; resizable, full screen with F11, dark or light, every action on a key (F1 shows them).
// It draws at the screen's refresh rate from a timer of its own. [main-thread]
#pragma once

#include "host/stage/ReferenceTonePlayer.h"
#include "host/stage/SettingsInForce.h"
#include "host/stage/StageInput.h"
#include "host/stage/StageLayout.h"
#include "host/stage/StageModel.h"
#include "host/stage/StageTheme.h"

#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class StageWindow : public QWidget {
  public:
    static constexpr int kDefaultWidth = 960, kDefaultHeight = 600;
    static constexpr int kSmallestWidth = 480, kSmallestHeight = 320;
    static constexpr double kVolumeStep = 0.1;
    static constexpr double kBandStep = 0.5;    // cents
    static constexpr double kTimeoutStep = 0.1; // seconds
    // The numbers change at most this often, seconds: ten times a second is as fast as they can be read,
    // while the needle, the strobe and the history follow every block. A new note or state shows at once.
    static constexpr double kTextSeconds = 0.1;

    // The model outlives the window. clock: seconds on the clock the model's blocks are timed by.
    StageWindow(StageModel& model, std::function<double()> clock);
    ~StageWindow() override;

    void setSettingsInForce(const SettingsInForce& settings);
    // The title's first part; the rest says what the window shows ("E2 -3.4 cents", "no signal"), for a
    // task bar across the room.
    void setTitle(const QString& title);
    // Whether the sound server's output `outputId` feeds the input being tuned (its monitor, or a source
    // over that): the tone then plays only with a warning on screen and on stderr.
    void setFeedbackCheck(std::function<bool(const std::string& outputId)> check);
    // Shows the control and takes the key (V) that switch to the unit's editor.
    void setSwitchAction(std::function<void()> action);
    // Called when the user closes the window (not when the program hides it).
    void setClosedAction(std::function<void()> action) { closedAction_ = std::move(action); }
    // The input chooser (key I, and the list of the right button): listen's devices and channels.
    void setInput(StageInput input);
    // The chooser's entries as it would list them now: each device, then the channels of the one heard.
    std::vector<std::string> inputChoices() const;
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

    // What this frame shows, and where, as the window paints it: the layout is made again only when the size
    // or a text has changed since it was last asked for.
    StageContent content() const;
    const StageLayout& layout() const;

    // Frames painted so far, and the longest interval between two of them since the last reset, seconds.
    std::uint64_t framesPainted() const { return frames_; }
    double longestFrameInterval() const { return longestInterval_; }
    void resetFrameCount();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // Moves the model on and repaints what changed: the strobe every frame it moves, the texts, scale and
    // history when the content does, everything when the size, the state or the theme does.
    void frame();
    void retarget();
    void refreshTitle();
    // The reading the texts show: the model's, taken again after kTextSeconds or when the note or the state
    // changes.
    const StageReading& shownReading() const;
    // Of the needle, the cents and the state, for a reading.
    static QColor stateColour(const StageTheme& theme, const StageReading& r);
    void paintScale(QPainter& p, const StageLayout& l, const StageTheme& theme) const;
    void paintStrobe(QPainter& p, const StageLayout& l, const StageTheme& theme) const;
    void paintHistory(QPainter& p, const StageLayout& l, const StageTheme& theme) const;
    // A text as last drawn, with its picture.
    struct CachedText {
        QString text;
        QFont font;
        QColor colour;
        QRectF rect;
        QPixmap picture;
    };
    void paintText(QPainter& p, const StageLayout& l, const StageTheme& theme, const StageText& t,
                   CachedText& cache) const;
    void chooseTargetFromList(QPoint where);
    void chooseInputFromList(QPoint where);
    void stepLock(int semitones);

    StageModel& model_;
    std::function<double()> clock_;
    std::function<bool(const std::string&)> feedbackCheck_;
    std::function<void()> switchAction_, closedAction_;
    StageInput input_;
    SettingsInForce settings_;
    ReferenceTonePlayer tone_;
    bool toneFeedsInput_ = false;
    bool dark_ = true, help_ = false, fullScreen_ = false;
    QRect normalGeometry_;
    QString title_ = QStringLiteral("Quillane");
    QTimer timer_;
    mutable std::vector<CachedText> textCache_;
    mutable StageLayout layout_;
    mutable StageContent laidOut_;
    mutable QSize laidOutSize_;
    mutable bool laidOutValid_ = false;
    // The model's revision and the window's own (a key, a setting, the tone) the layout was made for.
    mutable std::uint64_t laidOutModel_ = 0, laidOutWindow_ = 0;
    std::uint64_t revision_ = 1;
    mutable StageReading shown_;
    mutable double shownAt_ = 0;
    mutable std::uint64_t shownWindow_ = 0;
    std::uint64_t framedModel_ = 0;
    double drawnPhase_ = -1, drawnHistory_ = -1;
    StageReading::Signal drawnSignal_ = StageReading::Signal::Listening;
    std::uint64_t frames_ = 0;
    double lastPaint_ = -1, longestInterval_ = 0;
};
