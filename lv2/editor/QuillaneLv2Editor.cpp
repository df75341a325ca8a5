// SPDX-License-Identifier: MIT
// quillane-lv2-editor: the process the LV2 user interface starts. It opens the tuner unit from its bundle as
// our host does, opens the unit's real editor view on it, and shows the view embedded in the host's window
// (an X11 foreign window) or in a window of its own. It takes the lines of lv2/protocol over the socket it is
// given: parameters as host automation would set them, the plug-in's rate, analysis blocks rendered through
// the unit driver so that the view receives them exactly as in our host, show, hide and quit; the socket's
// end or the end of the host that started it ends the process too. Main thread only.
#include "AppKit/AppKit.h"
#include "AudioToolbox/AudioToolbox.h"
#include "driver/UnitDriver.h"
#include "host/engine/HostEngine.h"
#include "host/engine/ProgramLayout.h"
#include "host/session/Editor.h"
#include "lv2/plugin/QuillaneLv2Parameters.h"
#include "lv2/protocol/EditorProtocol.h"
#include "unit/TunerUnitProperties.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

namespace protocol = quillane::lv2::protocol;

struct Session {
    int socket = -1;
    HostEngine* engine = nullptr;
    UnitDriver* driver = nullptr;
    double rate = 0; // the blocks' rate as the host or the plug-in told it
    std::string pending;
    std::vector<float> block;
    std::size_t blockWanted = 0;
    float fromHost[protocol::kParameterCount] = {NAN, NAN, NAN, NAN};
    std::size_t temperaments = 0; // the view's named temperaments: how far the temperament port reaches
    QWidget* window = nullptr;
    QSocketNotifier* notifier = nullptr;
    bool embedded = false;
};

void send(Session& s, const std::string& line) {
    const std::string l = line + "\n";
    ssize_t ignored = ::send(s.socket, l.data(), l.size(), MSG_NOSIGNAL);
    (void)ignored;
}

// How often the editor looks whether its host is still there: an orphan lingers at most this long.
constexpr int kHostWatchMs = 250;
// The longest block the editor takes: the unit's block at the highest rate the plug-in runs at.
constexpr UInt32 kMaxBlockFrames = kTunerLongestBlockFrames;

void prepareUnit(Session& s, double rate) {
    // Mono at the plug-in's rate, one block per call at most. The sample time runs on.
    s.driver->prepare(rate, 1, kMaxBlockFrames);
    s.rate = rate;
}

void renderBlock(Session& s) {
    std::vector<float> out(s.block.size());
    const float* const input[] = {s.block.data()};
    float* const output[] = {out.data()};
    s.driver->render(input, output, UInt32(out.size()));
}

void setParameter(Session& s, unsigned index, float port) {
    // The port's value as the plug-in gives it to its unit, so that the view shows what the outputs read.
    const float value = quillane::lv2::parameterFromPort(
        port, quillane::lv2::portRange(AudioUnitParameterID(index), s.temperaments));
    s.fromHost[index] = value;
    AudioUnitParameter p{s.engine->unit(), AudioUnitParameterID(index), kAudioUnitScope_Global, 0};
    // No sending listener: the view's listener hears of it as of any host change.
    AUParameterSet(nullptr, nullptr, &p, value, 0);
}

// Leaves the event loop for good. QApplication::quit() would first ask every window to close, and an
// embedded one (whose parent is the host's) refuses, so the loop ran on; exit() only ends the loop. The
// socket's notifier stops too: an ended socket is readable for ever and would fire until the loop returns.
void endSession(Session& s) {
    if (s.notifier) s.notifier->setEnabled(false);
    QCoreApplication::exit(0);
}

void readSocket(Session& s) {
    char buffer[65536];
    const ssize_t n = recv(s.socket, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        endSession(s);
        return;
    }
    if (n < 0) return;
    s.pending.append(buffer, std::size_t(n));
    for (;;) {
        if (s.blockWanted) {
            const std::size_t bytes = s.blockWanted * sizeof(float);
            if (s.pending.size() < bytes) return;
            s.block.resize(s.blockWanted);
            std::memcpy(s.block.data(), s.pending.data(), bytes);
            s.pending.erase(0, bytes);
            s.blockWanted = 0;
            renderBlock(s);
            continue;
        }
        const auto at = s.pending.find('\n');
        if (at == std::string::npos) return;
        const std::string line = s.pending.substr(0, at);
        s.pending.erase(0, at + 1);
        const auto parameter = protocol::readParameter(line);
        const auto rate = protocol::readRate(line);
        const auto frames = protocol::readBlock(line);
        if (parameter && parameter->index < protocol::kParameterCount) {
            setParameter(s, parameter->index, parameter->value);
        } else if (rate && *rate >= 1.0 && *rate <= 768000.0) {
            try {
                if (*rate != s.rate) prepareUnit(s, *rate);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "quillane-lv2-editor: %s\n", e.what());
                endSession(s);
                return;
            }
        } else if (frames && *frames > 0 && *frames <= kMaxBlockFrames) {
            s.blockWanted = *frames;
        } else if (line == protocol::kShow) {
            s.window->show();
            s.window->raise();
        } else if (line == protocol::kHide) {
            if (!s.embedded) s.window->hide();
        } else if (line == protocol::kQuit) {
            endSession(s);
            return;
        }
    }
}

void parameterChanged(void* context, void*, const AudioUnitParameter* p, AudioUnitParameterValue value) {
    auto& s = *static_cast<Session*>(context);
    if (p->mParameterID >= protocol::kParameterCount) return;
    // A change the host made itself needs no echo.
    if (s.fromHost[p->mParameterID] == value) return;
    s.fromHost[p->mParameterID] = value;
    send(s, protocol::parameterLine(p->mParameterID, value));
}

} // namespace

int main(int argc, char** argv) {
    Session s;
    unsigned long long parent = 0;
    // The host that started us: told, or our parent now. A host that dies without closing the socket (it
    // was killed, and a process it forked still holds its end) leaves us to another parent.
    pid_t host = getppid();
    // The user interface names the unit bundle of an installed LV2 bundle; the build tree's is found from
    // here.
    std::string unitPath = programFolder() + "/" QUILLANE_LV2_BUILD_UNIT_BUNDLE;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == protocol::kArgSocket)
            s.socket = std::atoi(argv[i + 1]);
        else if (key == protocol::kArgParent)
            parent = std::strtoull(argv[i + 1], nullptr, 10);
        else if (key == protocol::kArgRate)
            s.rate = std::atof(argv[i + 1]);
        else if (key == protocol::kArgUnit)
            unitPath = argv[i + 1];
        else if (key == protocol::kArgHost)
            host = pid_t(std::atol(argv[i + 1]));
    }
    if (s.socket < 0) {
        std::fprintf(stderr, "quillane-lv2-editor: started by the tuner's LV2 user interface only\n");
        return 2;
    }
    if (getppid() != host) return 0; // the host ended before we started
    // The editor lives in an X11 window (the host's, or its own): whatever platform the host was told to use
    // for itself, this process uses X11's.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    NSAutoreleasePool pool;
    try {
        NSApplication::sharedApplication();
        NSApplication::sharedApplication()->setTerminatesAfterLastWindowClosed(false);
        HostEngine engine({unitPath, false});
        UnitDriver driver(engine);
        s.engine = &engine;
        s.driver = &driver;
        // The host's rate when it told one; else a common one until the plug-in's first block says its own.
        prepareUnit(s, s.rate > 0 ? s.rate : 44100.0);
        Editor editor(engine);
        const std::size_t items =
            editor.tuningTitles().size(); // equal temperament, the item that is none, ...
        s.temperaments = items > 2 ? items - 2 : 0;
        QWidget* view = editor.view()->qtWidget();
        s.window = view;
        view->setAttribute(Qt::WA_NativeWindow);
        view->setWindowTitle(QString::fromStdString(editor.title()));
        // The view's controls sit where its layout puts them: a host's window must not shrink it. Qt writes
        // this as the window's size hints, which the hosts' embedding widgets take as their minimum.
        view->setMinimumSize(view->size());
        const WId id = view->winId();
        if (parent != 0) {
            s.embedded = true;
            view->windowHandle()->setParent(QWindow::fromWinId(WId(parent)));
            view->move(0, 0);
            view->show();
        }
        AUParameterListenerRef listener = nullptr;
        if (AUListenerCreate(&parameterChanged, &s, nullptr, nullptr, 0.0f, &listener) == noErr) {
            for (AudioUnitParameterID p = 0; p < protocol::kParameterCount; ++p) {
                AudioUnitParameter param{engine.unit(), p, kAudioUnitScope_Global, 0};
                AUListenerAddParameter(listener, nullptr, &param);
            }
        }
        QSocketNotifier notifier(s.socket, QSocketNotifier::Read);
        s.notifier = &notifier;
        QObject::connect(&notifier, &QSocketNotifier::activated, [&s] { readSocket(s); });
        // The host's end is watched by asking for our parent: PR_SET_PDEATHSIG would follow the thread
        // that started us, and a host may instantiate its editors on a thread that ends before it does.
        QTimer hostWatch;
        QObject::connect(&hostWatch, &QTimer::timeout, [&s, host] {
            if (getppid() != host) endSession(s);
        });
        hostWatch.start(kHostWatchMs);
        send(s, protocol::windowLine(static_cast<unsigned long long>(id), view->width(), view->height()));
        QApplication::exec();
        if (listener) AUListenerDispose(listener);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillane-lv2-editor: %s\n", e.what());
        return 1;
    }
    return 0;
}
