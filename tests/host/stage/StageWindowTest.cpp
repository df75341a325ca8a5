// SPDX-License-Identifier: MIT
// The stage view's window on an X server of the test's own (Xvfb, 1920 x 1080, no window manager): at
// 480 x 320, 1280 x 800 and full screen, in every state, each text fits its rectangle in a legible size,
// no two overlap and the note's letter stands at least a third of the window high; screenshots of each go
// to the build tree. And the keys. [test-thread]
#include "host/stage/StageWindow.h"

#include "core/Interval.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPixmap>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

namespace test = quillane::test;
using namespace std::chrono_literals;

// One X server and one application for the whole program: Qt connects to a display once.
class StageDisplay : public testing::Environment {
  public:
    void SetUp() override {
        if (!test::VirtualDisplay::installed())
            FAIL() << "Xvfb or xwininfo is not installed (Debian packages xvfb and x11-utils; scripts/deps "
                      "installs them)";
        ASSERT_TRUE(display_.start("1920x1080x24")) << display_.state();
        setenv("DISPLAY", display_.name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "QuillaneStageWindowTest";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override {
        app_.reset();
        display_.stop();
    }

  private:
    test::VirtualDisplay display_;
    std::unique_ptr<QApplication> app_;
};

const auto* const kDisplay = testing::AddGlobalTestEnvironment(new StageDisplay);

// Runs Qt's events until `done` or the time is up.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 3000ms) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

double equalPitch(std::int64_t note) {
    return 440.0 * quillane::Interval::ratioOfSemitones(static_cast<double>(note - 57));
}

// The states a window shows, each with the longest texts it has: the settings with every mark.
enum class State { Listening, Flat, LockedFarOff, NoSignal, Help };

struct Size {
    const char* label;
    int width, height;
    bool fullScreen;
};

struct LegibilityCase {
    Size size;
    State state;
    const char* stateLabel;
};

void PrintTo(const LegibilityCase& c, std::ostream* os) {
    *os << c.size.label << "_" << c.stateLabel;
}

class StageWindowLegibilityTest : public testing::TestWithParam<LegibilityCase> {
  protected:
    void SetUp() override {
        ASSERT_NE(QApplication::instance(), nullptr);
        window_ = std::make_unique<StageWindow>(model_, [this] { return now_; });
        window_->setSwitchAction([] {});
        SettingsInForce settings;
        settings.referencePitch = 445.0f;
        settings.temperament = "Werckmeister III";
        settings.tempered = true;
        settings.tonic = 10;
        settings.transpose = -11;
        settings.referenceKept = settings.temperamentKept = settings.transposeKept = true;
        window_->setSettingsInForce(settings);
    }

    // Blocks of a pitch `cents` off E flat 2 for a second.
    void hear(double cents) {
        for (int i = 0; i < 20; ++i) {
            now_ += 3.0 / 55.0;
            model_.advance(static_cast<float>(equalPitch(27) * quillane::Interval::ratioOfCents(cents)), 80,
                           now_);
        }
    }

    StageModel model_;
    double now_ = 0;
    std::unique_ptr<StageWindow> window_;
};

TEST_P(StageWindowLegibilityTest, EveryTextFitsItsRectangleLegiblyWithoutOverlap) {
    const LegibilityCase& c = GetParam();
    switch (c.state) {
    case State::Listening:
        break;
    case State::Flat:
        hear(-45.3);
        break;
    case State::LockedFarOff:
        model_.target().lock(30); // F sharp 2, 300 cents above the E flat
        hear(-3.0);
        break;
    case State::NoSignal:
        hear(12.0);
        now_ += 1.0;
        model_.frame(now_);
        break;
    case State::Help:
        hear(0.0);
        window_->showHelp(true);
        break;
    }
    if (c.size.fullScreen) {
        window_->setFullScreen(true);
    } else {
        window_->resize(c.size.width, c.size.height);
        window_->show();
    }
    ASSERT_TRUE(waitFor([&] {
        return window_->isVisible() && window_->width() == c.size.width && window_->height() == c.size.height;
    })) << "the window is "
        << window_->width() << " x " << window_->height();

    const StageLayout layout = window_->layout();
    std::vector<QRectF> drawn;
    for (const StageText& t : layout.texts) {
        const QRectF r = StageLayout::drawnRect(t);
        drawn.push_back(r);
        if (t.text.isEmpty()) continue;
        const QString where = QString("%1 \"%2\"").arg(t.name).arg(t.text);
        EXPECT_TRUE(t.rect.adjusted(-0.5, -0.5, 0.5, 0.5).contains(r))
            << where.toStdString() << ": drawn " << r.width() << " x " << r.height() << " in "
            << t.rect.width() << " x " << t.rect.height();
        EXPECT_GE(t.font.pixelSize(), StageLayout::kSmallestLegiblePixels) << where.toStdString();
        EXPECT_FALSE(t.cut) << where.toStdString() << ": cut short";
        // Nothing lies outside the window.
        EXPECT_TRUE(QRectF(window_->rect()).contains(r)) << where.toStdString();
    }
    // Beside the help overlay, which covers what lies beneath it, no two texts overlap.
    for (std::size_t i = 0; i < layout.texts.size(); ++i)
        for (std::size_t j = i + 1; j < layout.texts.size(); ++j) {
            const StageText &a = layout.texts[i], &b = layout.texts[j];
            if (a.text.isEmpty() || b.text.isEmpty()) continue;
            if ((a.role == StageText::Role::Help) != (b.role == StageText::Role::Help)) continue;
            EXPECT_FALSE(drawn[i].intersects(drawn[j]))
                << a.name << " \"" << a.text.toStdString() << "\" and " << b.name << " \""
                << b.text.toStdString() << "\"";
        }
    // The note's letter: at least a third of the window's height in ink.
    for (const StageText& t : layout.texts)
        if (std::string_view(t.name) == "note" && !t.text.isEmpty()) {
            EXPECT_GE(StageLayout::drawnRect(t).height(), c.size.height / 3.0) << t.text.toStdString();
        }

    const std::filesystem::path shots = std::filesystem::path(QUILLANE_BINARY_DIR) / "stage-screenshots";
    std::filesystem::create_directories(shots);
    const std::string file = (shots / (std::string(c.size.label) + "-" + c.stateLabel + ".png")).string();
    EXPECT_TRUE(window_->grab().save(QString::fromStdString(file))) << file;
}

constexpr Size kSizes[] = {{"Small480x320", 480, 320, false},
                           {"Laptop1280x800", 1280, 800, false},
                           {"FullScreen1920x1080", 1920, 1080, true}};

std::vector<LegibilityCase> legibilityCases() {
    std::vector<LegibilityCase> cases;
    const std::pair<State, const char*> states[] = {{State::Listening, "Listening"},
                                                    {State::Flat, "Flat"},
                                                    {State::LockedFarOff, "LockedFarOff"},
                                                    {State::NoSignal, "NoSignal"},
                                                    {State::Help, "Help"}};
    for (const Size& size : kSizes)
        for (const auto& [state, label] : states)
            cases.push_back({size, state, label});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(SizesAndStates, StageWindowLegibilityTest, testing::ValuesIn(legibilityCases()),
                         [](const auto& p) {
                             return std::string(p.param.size.label) + "_" + p.param.stateLabel;
                         });

TEST(StageWindowTextsTest, SayListeningThenTheNoteThenNoSignal) {
    StageModel model;
    double now = 0;
    StageWindow window(model, [&] { return now; });
    EXPECT_EQ(window.content().status.toStdString(), "listening\u2026");
    EXPECT_EQ(window.content().letter.toStdString(), ""); // no A4 made up
    for (int i = 0; i < 10; ++i)
        model.advance(static_cast<float>(equalPitch(27) * quillane::Interval::ratioOfCents(-45.26)), 80,
                      now += 3.0 / 55.0);
    StageContent c = window.content();
    EXPECT_EQ((c.letter + c.accidental + c.octave).toStdString(), "E\u266D2");
    EXPECT_EQ(c.cents.toStdString(), "\u221245.3 cents");
    EXPECT_EQ(c.status.toStdString(), "flat \u2191");
    model.frame(now += 0.5);
    c = window.content();
    EXPECT_EQ(c.status.toStdString(), "no signal");
    EXPECT_EQ(c.letter.toStdString(), "E"); // kept, greyed
}

struct KeyCase {
    const char* label;
    std::vector<int> keys;
    std::function<bool(const StageWindow&, const StageModel&)> holds;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.label;
}

class StageWindowKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(StageWindowKeyTest, EachKeyDoesWhatTheHelpSays) {
    StageModel model;
    double now = 0;
    StageWindow window(model, [&] { return now; });
    window.resize(800, 500);
    window.show();
    ASSERT_TRUE(waitFor([&] { return window.isVisible(); }));
    // A4 heard, 10 cents sharp.
    for (int i = 0; i < 10; ++i)
        model.advance(static_cast<float>(equalPitch(57) * quillane::Interval::ratioOfCents(10)), 80,
                      now += 3.0 / 55.0);
    for (const int key : GetParam().keys) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&window, &press);
    }
    waitFor([] { return false; }, 200ms); // the window manager's part, such as it is
    EXPECT_TRUE(GetParam().holds(window, model))
        << "full screen " << window.fullScreen() << ", " << window.width() << " x " << window.height();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, StageWindowKeyTest,
    testing::Values(
        KeyCase{"F11FullScreen",
                {Qt::Key_F11},
                [](const StageWindow& w, const StageModel&) {
                    return w.fullScreen() && w.width() == 1920 && w.height() == 1080;
                }},
        KeyCase{"F11TwiceBack",
                {Qt::Key_F11, Qt::Key_F11},
                [](const StageWindow& w, const StageModel&) { return !w.fullScreen() && w.width() == 800; }},
        KeyCase{"ThemeLight", {Qt::Key_T}, [](const StageWindow& w, const StageModel&) { return !w.dark(); }},
        KeyCase{"HelpAndEscape",
                {Qt::Key_F1},
                [](const StageWindow& w, const StageModel&) {
                    return w.helpShown() && !w.layout().helpPanel.isEmpty();
                }},
        KeyCase{"LockTheNoteShownThenAWholeToneUp",
                {Qt::Key_L, Qt::Key_Right, Qt::Key_Right},
                [](const StageWindow&, const StageModel& m) {
                    // A4 locked, then B4: the A reads 190 cents flat.
                    return m.target().mode() == TargetNote::Mode::Locked && m.reading().note == 59 &&
                           std::abs(m.reading().cents + 190.0) < 0.01;
                }},
        KeyCase{"OctaveDown",
                {Qt::Key_L, Qt::Key_PageDown},
                [](const StageWindow&, const StageModel& m) {
                    return m.reading().note == 45 && std::abs(m.reading().cents - 1210.0) < 0.01;
                }},
        KeyCase{"StringOfThePreset",
                {Qt::Key_P, Qt::Key_P, Qt::Key_1},
                [](const StageWindow&, const StageModel& m) {
                    // Drop D's lowest string.
                    return m.target().mode() == TargetNote::Mode::Locked && m.target().lockedNote() == 26;
                }},
        KeyCase{"BackToAutomatic",
                {Qt::Key_L, Qt::Key_Left, Qt::Key_A},
                [](const StageWindow&, const StageModel& m) {
                    return m.target().mode() == TargetNote::Mode::Automatic && m.reading().note == 57;
                }},
        KeyCase{"BandWider",
                {Qt::Key_BracketRight, Qt::Key_BracketRight, Qt::Key_BracketRight},
                [](const StageWindow&, const StageModel& m) { return m.inTuneCents() == 3.5; }},
        KeyCase{"BandNarrowerStopsAtItsEnd",
                {Qt::Key_BracketLeft, Qt::Key_BracketLeft, Qt::Key_BracketLeft, Qt::Key_BracketLeft},
                [](const StageWindow&, const StageModel& m) { return m.inTuneCents() == 0.5; }},
        KeyCase{
            "NoSignalLater",
            {Qt::Key_Period},
            [](const StageWindow&, const StageModel& m) { return std::abs(m.signalTimeout() - 0.5) < 1e-9; }},
        KeyCase{
            "Close", {Qt::Key_Q}, [](const StageWindow& w, const StageModel&) { return !w.isVisible(); }}),
    [](const auto& p) { return std::string(p.param.label); });

} // namespace
