// SPDX-License-Identifier: MIT
// The stage view's window on an X server of the test's own (Xvfb, 1920 x 1080, no window manager): at
// 480 x 320, 1280 x 800 and full screen, in every state, each text fits its rectangle in a legible size,
// no two overlap and the note's letter stands at least a third of the window high; screenshots of each go
// to the build tree. And the keys: each does what the help overlay says, and the overlay names every key
// the window takes and no other. [test-thread]
#include "host/stage/StageWindow.h"

#include "core/Interval.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPixmap>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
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
        // R, pressed with every other key, finds no sound server to play the tone on: none is started here,
        // and the one of the session must not be reached.
        const std::string nowhere = std::string(QUILLANE_BINARY_DIR) + "/stage-window-test-no-sound-server";
        setenv("PULSE_SERVER", ("unix:" + nowhere + "/native").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", nowhere.c_str(), 1);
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

// Reads each list a window opens (a QMenu, modal) and closes it again, as a user would dismiss it.
class ListCloser {
  public:
    ListCloser() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                std::vector<std::string> entries;
                for (const QAction* action : menu->actions())
                    if (!action->isSeparator()) entries.push_back(action->text().toStdString());
                menus.push_back(std::move(entries));
                menu->close();
            }
        });
        timer_.start();
    }

    // Whether an entry of the lists opened so far is `text`.
    bool listed(const std::string& text) const {
        for (const std::vector<std::string>& menu : menus)
            if (std::find(menu.begin(), menu.end(), text) != menu.end()) return true;
        return false;
    }

    std::vector<std::vector<std::string>> menus;

  private:
    QTimer timer_;
};

// A window that hears A4 10 cents sharp, switches to an editor that counts its calls and lists one input
// device of two channels.
struct KeyProbe {
    KeyProbe() {
        window.resize(800, 500);
        window.setSwitchAction([this] { ++switches; });
        window.setClosedAction([this] { closed = true; });
        StageInput input;
        input.devices = [] { return std::vector<StageInput::Device>{{"Stage Test Input", 2}}; };
        input.current = [] { return 0; };
        input.channel = [] { return 0; };
        window.setInput(std::move(input));
        for (int i = 0; i < 10; ++i)
            model.advance(static_cast<float>(equalPitch(57) * quillane::Interval::ratioOfCents(10)), 80,
                          now += 3.0 / 55.0);
    }

    StageModel model;
    double now = 0;
    StageWindow window{model, [this] { return now; }};
    int switches = 0;
    bool closed = false;
    ListCloser lists;
};

struct KeyCase {
    const char* label;
    std::vector<QKeyCombination> keys;
    std::function<bool(KeyProbe&)> holds;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.label;
}

class StageWindowKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(StageWindowKeyTest, EachKeyDoesWhatTheHelpSays) {
    KeyProbe probe;
    StageWindow& window = probe.window;
    window.show();
    ASSERT_TRUE(waitFor([&] { return window.isVisible(); }));
    for (const QKeyCombination key : GetParam().keys) {
        QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
        QApplication::sendEvent(&window, &press);
    }
    waitFor([] { return false; }, 200ms); // the window manager's part, such as it is
    EXPECT_TRUE(GetParam().holds(probe))
        << "full screen " << window.fullScreen() << ", " << window.width() << " x " << window.height()
        << ", help " << window.helpShown() << ", target " << probe.model.target().text(0) << ", "
        << probe.lists.menus.size() << " lists opened";
}

// Presses of `key` `times` times.
std::vector<QKeyCombination> times(int times, QKeyCombination key) {
    return std::vector<QKeyCombination>(static_cast<std::size_t>(times), key);
}

bool locked(const StageModel& m, std::int64_t note) {
    return m.target().mode() == TargetNote::Mode::Locked && m.target().lockedNote() == note;
}

// The tone's volume before any key: the synthesiser's own default.
const double kVolume = ToneSynth(48000).volume();

INSTANTIATE_TEST_SUITE_P(
    Keys, StageWindowKeyTest,
    testing::Values(
        KeyCase{"F11FullScreen",
                {Qt::Key_F11},
                [](KeyProbe& p) {
                    return p.window.fullScreen() && p.window.width() == 1920 && p.window.height() == 1080;
                }},
        KeyCase{"F11TwiceBack",
                {Qt::Key_F11, Qt::Key_F11},
                [](KeyProbe& p) { return !p.window.fullScreen() && p.window.width() == 800; }},
        KeyCase{"EscapeLeavesTheHelpFirst",
                {Qt::Key_F11, Qt::Key_F1, Qt::Key_Escape},
                [](KeyProbe& p) { return !p.window.helpShown() && p.window.fullScreen(); }},
        KeyCase{"EscapeThenLeavesFullScreen",
                {Qt::Key_F11, Qt::Key_F1, Qt::Key_Escape, Qt::Key_Escape},
                [](KeyProbe& p) {
                    return !p.window.helpShown() && !p.window.fullScreen() && p.window.width() == 800;
                }},
        KeyCase{"ThemeLight", {Qt::Key_T}, [](KeyProbe& p) { return !p.window.dark(); }},
        // Modifiers beside those a key asks for are not looked at: ? comes with Shift on most keyboards.
        KeyCase{"ThemeWithCtrlHeld",
                {Qt::ControlModifier | Qt::Key_T},
                [](KeyProbe& p) { return !p.window.dark(); }},
        KeyCase{"HelpF1",
                {Qt::Key_F1},
                [](KeyProbe& p) { return p.window.helpShown() && !p.window.layout().helpPanel.isEmpty(); }},
        KeyCase{"HelpH", {Qt::Key_H}, [](KeyProbe& p) { return p.window.helpShown(); }},
        KeyCase{"HelpQuestionWithShift",
                {Qt::ShiftModifier | Qt::Key_Question},
                [](KeyProbe& p) { return p.window.helpShown(); }},
        KeyCase{"HelpOnThenOff", {Qt::Key_F1, Qt::Key_H}, [](KeyProbe& p) { return !p.window.helpShown(); }},
        KeyCase{"EditorViewV", {Qt::Key_V}, [](KeyProbe& p) { return p.switches == 1; }},
        KeyCase{"EditorViewF2", {Qt::Key_F2}, [](KeyProbe& p) { return p.switches == 1; }},
        KeyCase{"TargetsListed",
                {Qt::Key_N},
                [](KeyProbe& p) {
                    return p.lists.menus.size() == 1 && p.lists.listed("Automatic: the nearest note") &&
                           p.lists.listed("Lock to A4") && p.lists.listed("guitar, standard");
                }},
        KeyCase{"InputsListed",
                {Qt::Key_I},
                [](KeyProbe& p) {
                    return p.lists.menus.size() == 1 && p.lists.listed("Stage Test Input") &&
                           p.lists.listed("Mix of all channels") && p.lists.listed("Channel 2");
                }},
        KeyCase{"LockTheNoteShownThenAWholeToneUp",
                {Qt::Key_L, Qt::Key_Right, Qt::Key_Right},
                [](KeyProbe& p) {
                    // A4 locked, then B4: the A reads 190 cents flat.
                    return locked(p.model, 59) && p.model.reading().note == 59 &&
                           std::abs(p.model.reading().cents + 190.0) < 0.01;
                }},
        KeyCase{"SemitoneDown", {Qt::Key_L, Qt::Key_Left}, [](KeyProbe& p) { return locked(p.model, 56); }},
        KeyCase{"OctaveUp", {Qt::Key_L, Qt::Key_PageUp}, [](KeyProbe& p) { return locked(p.model, 69); }},
        KeyCase{"OctaveDown",
                {Qt::Key_L, Qt::Key_PageDown},
                [](KeyProbe& p) {
                    return p.model.reading().note == 45 && std::abs(p.model.reading().cents - 1210.0) < 0.01;
                }},
        KeyCase{"BackToAutomatic",
                {Qt::Key_L, Qt::Key_Left, Qt::Key_A},
                [](KeyProbe& p) {
                    return p.model.target().mode() == TargetNote::Mode::Automatic &&
                           p.model.reading().note == 57;
                }},
        KeyCase{"PresetNearestString",
                {Qt::Key_P},
                [](KeyProbe& p) {
                    return p.model.target().mode() == TargetNote::Mode::Strings &&
                           p.model.target().preset() == 0;
                }},
        KeyCase{"StringOfThePreset",
                {Qt::Key_P, Qt::Key_P, Qt::Key_1},
                // Drop D's lowest string.
                [](KeyProbe& p) { return locked(p.model, 26); }},
        KeyCase{"StringFromTheKeypad",
                {Qt::Key_P, Qt::Key_P, Qt::KeypadModifier | Qt::Key_6},
                [](KeyProbe& p) { return locked(p.model, 52); }},
        KeyCase{"TheLastStringOfAViolin",
                [] {
                    std::vector<QKeyCombination> keys = times(9, Qt::Key_P);
                    keys.push_back(Qt::Key_4);
                    return keys;
                }(),
                [](KeyProbe& p) { return locked(p.model, 64); }},
        // A digit past the preset's strings leaves the target as it was.
        KeyCase{"NoFifthStringOnAViolin",
                [] {
                    std::vector<QKeyCombination> keys = times(9, Qt::Key_P);
                    keys.push_back(Qt::Key_5);
                    return keys;
                }(),
                [](KeyProbe& p) {
                    return p.model.target().mode() == TargetNote::Mode::Strings &&
                           p.model.target().preset() == 8;
                }},
        KeyCase{"NoNinthStringOnAGuitar",
                {Qt::Key_L, Qt::Key_9},
                [](KeyProbe& p) { return locked(p.model, 57); }},
        KeyCase{"Plucked",
                {Qt::Key_W},
                [](KeyProbe& p) {
                    return p.window.tone().timbre() == ToneSynth::Timbre::Plucked && p.window.isVisible();
                }},
        KeyCase{"LouderOnPlusAndEqual",
                {Qt::Key_Plus, Qt::Key_Equal},
                [](KeyProbe& p) { return std::abs(p.window.tone().volume() - (kVolume + 0.2)) < 1e-9; }},
        KeyCase{"Softer",
                {Qt::Key_Minus},
                [](KeyProbe& p) { return std::abs(p.window.tone().volume() - (kVolume - 0.1)) < 1e-9; }},
        KeyCase{"BandWider",
                {Qt::Key_BracketRight, Qt::Key_BracketRight, Qt::Key_BracketRight},
                [](KeyProbe& p) { return p.model.inTuneCents() == 3.5; }},
        KeyCase{"BandNarrowerStopsAtItsEnd", times(4, Qt::Key_BracketLeft),
                [](KeyProbe& p) { return p.model.inTuneCents() == 0.5; }},
        KeyCase{"NoSignalLater",
                {Qt::Key_Period},
                [](KeyProbe& p) { return std::abs(p.model.signalTimeout() - 0.5) < 1e-9; }},
        KeyCase{"NoSignalSooner",
                {Qt::Key_Comma},
                [](KeyProbe& p) { return std::abs(p.model.signalTimeout() - 0.3) < 1e-9; }},
        KeyCase{"Close", {Qt::Key_Q}, [](KeyProbe& p) { return !p.window.isVisible(); }},
        // Not the timbre, as W alone.
        KeyCase{"CloseCtrlW",
                {Qt::ControlModifier | Qt::Key_W},
                [](KeyProbe& p) {
                    return !p.window.isVisible() && p.window.tone().timbre() == ToneSynth::Timbre::Sine;
                }}),
    [](const auto& p) { return std::string(p.param.label); });

// A window whose own key handler can be asked directly: Qt's dispatch in front of it takes Tab for focus.
class ProbedWindow : public StageWindow {
  public:
    using StageWindow::StageWindow;
    bool takes(QKeyCombination key) {
        QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
        press.accept();
        keyPressEvent(&press);
        return press.isAccepted();
    }
};

// A key as a reader finds it on the keyboard, and so as the help must name it.
QString spelled(int key) {
    switch (key) {
    case Qt::Key_Escape:
        return QStringLiteral("Esc");
    case Qt::Key_Left:
        return QStringLiteral("\u2190");
    case Qt::Key_Right:
        return QStringLiteral("\u2192");
    case Qt::Key_Up:
        return QStringLiteral("\u2191");
    case Qt::Key_Down:
        return QStringLiteral("\u2193");
    case Qt::Key_PageUp:
        return QStringLiteral("PgUp");
    case Qt::Key_PageDown:
        return QStringLiteral("PgDn");
    case Qt::Key_Minus:
        return QStringLiteral("\u2212");
    default:
        break;
    }
    if (key > Qt::Key_Space && key <= Qt::Key_AsciiTilde) return QChar(key);
    return QKeySequence(key).toString(QKeySequence::PortableText);
}

// Every key code a keyboard sends: the printable ones, Latin-1's and the named ones (Esc, arrows, F1 ...).
std::vector<int> everyKey() {
    std::vector<int> keys;
    for (int k = Qt::Key_Space; k <= Qt::Key_AsciiTilde; ++k)
        keys.push_back(k);
    for (int k = Qt::Key_nobreakspace; k <= Qt::Key_ydiaeresis; ++k)
        keys.push_back(k);
    for (int k = Qt::Key_Escape; k <= Qt::Key_Escape + 0xff; ++k)
        keys.push_back(k);
    return keys;
}

// The keys the help overlay names, read as a reader does: each line one or two entries (at least three
// spaces apart), each entry its keys' names before two spaces; a name "Ctrl+X" is X with Ctrl held, and
// "a … b" every key from a to b.
std::vector<QKeyCombination> keysNamedIn(const std::vector<QString>& lines,
                                         std::vector<std::string>* unknown) {
    std::map<QString, int> byName;
    for (const int key : everyKey())
        byName.emplace(spelled(key), key);
    const auto parse = [&](QString name) -> std::optional<QKeyCombination> {
        Qt::KeyboardModifiers held;
        if (name.startsWith(QStringLiteral("Ctrl+")) && name.size() > 5) {
            held = Qt::ControlModifier;
            name = name.mid(5);
        }
        const auto found = byName.find(name);
        if (found == byName.end()) {
            unknown->push_back(name.toStdString());
            return std::nullopt;
        }
        return QKeyCombination(held, static_cast<Qt::Key>(found->second));
    };
    std::vector<QKeyCombination> named;
    for (const QString& line : lines)
        for (const QString& entry : line.split(QRegularExpression(QStringLiteral(" {3,}")))) {
            const QStringList names = entry.section(QStringLiteral("  "), 0, 0).split(QChar(' '));
            for (qsizetype i = 0; i < names.size(); ++i) {
                if (i + 2 < names.size() && names[i + 1] == QStringLiteral("\u2026")) {
                    const auto from = parse(names[i]), to = parse(names[i + 2]);
                    if (from && to)
                        for (int k = from->key(); k <= to->key(); ++k)
                            named.push_back(
                                QKeyCombination(from->keyboardModifiers(), static_cast<Qt::Key>(k)));
                    i += 2;
                } else if (const auto key = parse(names[i])) {
                    named.push_back(*key);
                }
            }
        }
    return named;
}

// What a key pressed once does to a KeyProbe's window, as far as it shows.
struct KeyEffect {
    bool closed, dark, help, fullScreen;
    std::string target;
    double band, timeout, volume;
    ToneSynth::Timbre timbre;
    int switches;
    std::size_t lists;
    bool operator==(const KeyEffect&) const = default;
};

void PrintTo(const KeyEffect& e, std::ostream* os) {
    *os << (e.closed ? "closed" : "open") << ", " << (e.dark ? "dark" : "light") << ", help " << e.help
        << ", full screen " << e.fullScreen << ", target " << e.target << ", band " << e.band << ", timeout "
        << e.timeout << ", volume " << e.volume << ", "
        << (e.timbre == ToneSynth::Timbre::Sine ? "sine" : "plucked") << ", " << e.switches << " switches, "
        << e.lists << " lists";
}

KeyEffect effectOf(QKeyCombination key) {
    KeyProbe p;
    QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
    QApplication::sendEvent(&p.window, &press);
    return {p.closed,
            p.window.dark(),
            p.window.helpShown(),
            p.window.fullScreen(),
            p.model.target().text(0),
            p.model.inTuneCents(),
            p.model.signalTimeout(),
            p.window.tone().volume(),
            p.window.tone().timbre(),
            p.switches,
            p.lists.menus.size()};
}

// Every key the window's handler takes is named on its help overlay and every key named there is taken:
// found by pressing every key a keyboard has, with and without Ctrl, and by reading the overlay's text. A
// key with Ctrl held counts as named when the key alone is and does the same.
TEST(StageWindowHelpTest, NamesEveryKeyTheWindowTakesAndNoOther) {
    const ListCloser lists; // N's and I's
    StageModel model;
    ProbedWindow window(model, [] { return 0.0; });
    window.showHelp(true);
    const std::vector<QString> help = window.content().help;
    ASSERT_FALSE(help.empty());
    std::vector<std::string> unknown;
    const std::vector<QKeyCombination> named = keysNamedIn(help, &unknown);
    EXPECT_TRUE(unknown.empty()) << "the help names keys no keyboard has: "
                                 << testing::PrintToString(unknown);
    const auto isNamed = [&](QKeyCombination key) {
        return std::find(named.begin(), named.end(), key) != named.end();
    };
    std::string helpText;
    for (const QString& line : help)
        helpText += line.toStdString() + "\n";
    for (const int key : everyKey())
        for (const Qt::KeyboardModifiers held :
             {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
            const QKeyCombination pressed(held, static_cast<Qt::Key>(key));
            const QKeyCombination alone(static_cast<Qt::Key>(key));
            if (!window.takes(pressed) || isNamed(pressed)) continue;
            if (held == Qt::NoModifier || !isNamed(alone))
                ADD_FAILURE() << "the window takes " << QKeySequence(pressed).toString().toStdString()
                              << ", which its help does not name:\n"
                              << helpText;
            else
                EXPECT_EQ(effectOf(pressed), effectOf(alone))
                    << QKeySequence(pressed).toString().toStdString() << " does other than "
                    << QKeySequence(alone).toString().toStdString() << ", and the help names only the one:\n"
                    << helpText;
        }
    for (const QKeyCombination key : named)
        EXPECT_TRUE(window.takes(key)) << "the help names " << QKeySequence(key).toString().toStdString()
                                       << ", which the window does not take";
}

} // namespace
