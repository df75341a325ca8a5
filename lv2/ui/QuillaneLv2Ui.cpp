// SPDX-License-Identifier: MIT
// The LV2 user interface of the tuner: a small library with neither Qt nor the platform layer in it, so that
// no second toolkit enters the host's process (a Qt 5 or GTK host hangs or crashes with two). It starts the
// editor as a process of its own (quillane-lv2-editor, beside it in the bundle), which shows the real editor
// view embedded in the window the host gives, or in a window of its own through the show interface. They
// talk over a socket pair: port values and analysis blocks go to the editor, the values the view's controls
// set come back (the lines are lv2/protocol's). The idle interface reads what came back and reports a dead
// editor. While it lives the interface tells the plug-in that it is open, renewing that from the idle calls
// and the blocks it is sent, so that the plug-in sends blocks only to an interface that shows them. Host's
// UI thread.
#include "lv2/plugin/QuillaneLv2Ports.h"
#include "lv2/protocol/EditorProtocol.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace quillane::lv2;
namespace protocol = quillane::lv2::protocol;

// The parameters that travel over the socket are the control ports before the frequency output.
static_assert(protocol::kParameterCount == kFrequency);

struct Ui {
    pid_t editor = -1;
    int socket = -1;
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    std::uint32_t channels = 1;
    LV2_URID vectorType = 0, floatType = 0, doubleType = 0, eventTransfer = 0;
    LV2_URID objectType = 0, uiOpen = 0, uiClosed = 0;
    std::chrono::steady_clock::time_point renewed{}; // when the plug-in was last told the interface is open
    double rate = 0;     // the rate the plug-in last said its blocks come at, as the editor was told it
    std::string pending; // bytes from the editor not yet a whole line
    bool dead = false;
    bool reported = false; // the host has been told the editor is gone
    std::uintptr_t window = 0;
};

bool sendAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

bool sendLine(Ui& ui, const std::string& line) {
    if (ui.dead) return false;
    const std::string l = line + "\n";
    if (!sendAll(ui.socket, l.data(), l.size())) ui.dead = true;
    return !ui.dead;
}

// Reads what the editor sent, line by line; false when it has gone.
bool readLines(Ui& ui, std::vector<std::string>& lines, int timeoutMs) {
    pollfd p{ui.socket, POLLIN, 0};
    while (poll(&p, 1, timeoutMs) > 0) {
        char buffer[4096];
        const ssize_t n = recv(ui.socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) return false;
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) break;
            return false;
        }
        ui.pending.append(buffer, std::size_t(n));
        for (std::size_t at; (at = ui.pending.find('\n')) != std::string::npos;) {
            lines.push_back(ui.pending.substr(0, at));
            ui.pending.erase(0, at + 1);
        }
        timeoutMs = 0;
        if (!lines.empty()) break;
    }
    return true;
}

// Tells the plug-in, through its control port, that the interface is open (or closing).
void tellPlugin(Ui& ui, LV2_URID message) {
    const LV2_Atom_Object atom{{sizeof(LV2_Atom_Object_Body), ui.objectType}, {0, message}};
    ui.write(ui.controller, portIndex(ui.channels, kControl), sizeof atom, ui.eventTransfer, &atom);
}

// The opening again once a renewal is due: the plug-in's lease of kUiLeaseSeconds covers several of them.
void renewOpen(Ui& ui) {
    const auto now = std::chrono::steady_clock::now();
    if (now - ui.renewed < std::chrono::duration<double>(kUiRenewSeconds)) return;
    ui.renewed = now;
    tellPlugin(ui, ui.uiOpen);
}

void reapEditor(Ui& ui) {
    if (ui.editor <= 0) return;
    int status = 0;
    if (waitpid(ui.editor, &status, WNOHANG) == ui.editor) {
        ui.editor = -1;
        ui.dead = true;
    }
}

// The data of the host's feature `uri`, null when it offers none (the last, should it offer one twice).
void* featureData(const LV2_Feature* const* features, const char* uri) {
    void* data = nullptr;
    for (const LV2_Feature* const* f = features; f && *f; ++f)
        if (!std::strcmp((*f)->URI, uri)) data = (*f)->data;
    return data;
}

void mapUrids(Ui& ui, const LV2_URID_Map& map) {
    ui.vectorType = map.map(map.handle, LV2_ATOM__Vector);
    ui.floatType = map.map(map.handle, LV2_ATOM__Float);
    ui.doubleType = map.map(map.handle, LV2_ATOM__Double);
    ui.eventTransfer = map.map(map.handle, LV2_ATOM__eventTransfer);
    ui.objectType = map.map(map.handle, LV2_ATOM__Object);
    ui.uiOpen = map.map(map.handle, kUiOpenUri);
    ui.uiClosed = map.map(map.handle, kUiClosedUri);
}

// The sample rate the blocks come at, when the host tells it (0 when not); the plug-in tells it too, with
// every block.
double hostSampleRate(const LV2_URID_Map& map, const LV2_Options_Option* options) {
    double rate = 0;
    if (!options) return rate;
    const LV2_URID sampleRate = map.map(map.handle, LV2_PARAMETERS__sampleRate);
    const LV2_URID floatType = map.map(map.handle, LV2_ATOM__Float);
    const LV2_URID doubleType = map.map(map.handle, LV2_ATOM__Double);
    for (const LV2_Options_Option* o = options; o->key; ++o)
        if (o->key == sampleRate && o->type == floatType)
            rate = *static_cast<const float*>(o->value);
        else if (o->key == sampleRate && o->type == doubleType)
            rate = *static_cast<const double*>(o->value);
    return rate;
}

// Starts the editor process with its end of a new socket pair; the interface keeps the other end. False
// when neither the pair nor the process could be made (nothing is left open then).
bool startEditor(Ui& ui, const char* bundlePath, void* parent, double rate) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    const std::string program = std::string(bundlePath) + "/" + protocol::kEditorProgram;
    // The editor gets its end of the socket as a known descriptor and nothing else of the host's.
    constexpr int kEditorSocket = protocol::kEditorSocket;
    const std::string fd = std::to_string(kEditorSocket);
    const std::string parentId = std::to_string(reinterpret_cast<std::uintptr_t>(parent));
    const std::string rateText = std::to_string(rate);
    const std::string host = std::to_string(getpid());
    // An installed bundle carries the unit's bundle; in the build tree the editor knows where the unit is.
    const std::string unit = std::string(bundlePath) + "/QuillaneAU.component";
    const bool haveUnit = access(unit.c_str(), F_OK) == 0;
    const char* argv[] = {program.c_str(),  protocol::kArgSocket,
                          fd.c_str(),       protocol::kArgParent,
                          parentId.c_str(), protocol::kArgRate,
                          rateText.c_str(), protocol::kArgHost,
                          host.c_str(),     haveUnit ? protocol::kArgUnit : nullptr,
                          unit.c_str(),     nullptr};
    const pid_t child = fork();
    if (child == 0) {
        // The editor's end of the socket survives exec; nothing else of the host's does (a JACK or X
        // connection kept open by the editor would outlive the host's own).
        if (pair[1] == kEditorSocket) {
            fcntl(kEditorSocket, F_SETFD, 0);
        } else if (dup2(pair[1], kEditorSocket) != kEditorSocket) {
            _exit(127);
        }
        close_range(kEditorSocket + 1, ~0u, 0);
        execv(argv[0], const_cast<char* const*>(argv));
        _exit(127);
    }
    close(pair[1]);
    ui.socket = pair[0];
    ui.editor = child;
    if (child < 0) {
        close(ui.socket);
        return false;
    }
    return true;
}

// Waits, for a while, for the editor to answer with its window ("W id width height") once the view is up,
// and passes its size on to a host that embeds it. False when it never came.
bool awaitWindow(Ui& ui, const LV2UI_Resize* resize, void* parent) {
    std::vector<std::string> lines;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ui.window == 0 && std::chrono::steady_clock::now() < until) {
        if (!readLines(ui, lines, 100)) break;
        for (const std::string& l : lines) {
            if (const auto w = protocol::readWindow(l)) {
                ui.window = std::uintptr_t(w->id);
                if (resize && parent) resize->ui_resize(resize->handle, w->width, w->height);
            }
        }
        lines.clear();
    }
    return ui.window != 0;
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                         LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features) {
    void* parent = featureData(features, LV2_UI__parent);
    const auto* map = static_cast<const LV2_URID_Map*>(featureData(features, LV2_URID__map));
    const auto* options = static_cast<const LV2_Options_Option*>(featureData(features, LV2_OPTIONS__options));
    const auto* resize = static_cast<const LV2UI_Resize*>(featureData(features, LV2_UI__resize));
    if (!map) {
        std::fprintf(stderr, "Quillane tuner editor: the host offers no URID map\n");
        return nullptr;
    }
    auto* ui = new Ui;
    ui->write = write;
    ui->controller = controller;
    ui->channels = std::strcmp(pluginUri, kStereoUri) == 0 ? 2 : 1;
    mapUrids(*ui, *map);
    if (!startEditor(*ui, bundlePath, parent, hostSampleRate(*map, options))) {
        delete ui;
        return nullptr;
    }
    if (!awaitWindow(*ui, resize, parent)) {
        std::fprintf(stderr, "Quillane tuner editor: the editor process did not start\n");
        kill(ui->editor, SIGTERM);
        waitpid(ui->editor, nullptr, 0);
        close(ui->socket);
        delete ui;
        return nullptr;
    }
    *widget = reinterpret_cast<LV2UI_Widget>(ui->window);
    return ui;
}

void cleanup(LV2UI_Handle handle) {
    auto* ui = static_cast<Ui*>(handle);
    // The plug-in stops sending blocks now rather than when its lease runs out.
    tellPlugin(*ui, ui->uiClosed);
    sendLine(*ui, protocol::kQuit);
    close(ui->socket);
    if (ui->editor > 0) {
        // Closing the socket ends the editor; a stuck one is ended after a while.
        for (int i = 0; i < 200; ++i) {
            if (waitpid(ui->editor, nullptr, WNOHANG) == ui->editor) {
                ui->editor = -1;
                break;
            }
            usleep(10000);
        }
        if (ui->editor > 0) {
            kill(ui->editor, SIGKILL);
            waitpid(ui->editor, nullptr, 0);
        }
    }
    delete ui;
}

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    auto* ui = static_cast<Ui*>(handle);
    if (ui->dead) return;
    // Also here, for a host that calls no idle function while it sends the blocks.
    renewOpen(*ui);
    if (format == 0 && size == sizeof(float)) {
        const std::uint32_t first = 2 * ui->channels;
        if (port >= first && port < first + protocol::kParameterCount)
            sendLine(*ui, protocol::parameterLine(port - first, *static_cast<const float*>(buffer)));
        return;
    }
    if (format != ui->eventTransfer) return;
    const auto* atom = static_cast<const LV2_Atom*>(buffer);
    if (atom->type == ui->doubleType && atom->size >= sizeof(double)) {
        // The rate of the blocks that follow: the editor hears of a change only.
        const double rate = reinterpret_cast<const LV2_Atom_Double*>(atom)->body;
        if (rate > 0 && rate != ui->rate && sendLine(*ui, protocol::rateLine(rate))) ui->rate = rate;
        return;
    }
    if (atom->type != ui->vectorType || atom->size < sizeof(LV2_Atom_Vector_Body)) return;
    const auto* vector = reinterpret_cast<const LV2_Atom_Vector*>(atom);
    if (vector->body.child_type != ui->floatType || vector->body.child_size != sizeof(float)) return;
    const std::uint32_t frames = (atom->size - sizeof(LV2_Atom_Vector_Body)) / sizeof(float);
    if (sendLine(*ui, protocol::blockLine(frames)) &&
        !sendAll(ui->socket, vector + 1, frames * sizeof(float)))
        ui->dead = true;
}

int idle(LV2UI_Handle handle) {
    auto* ui = static_cast<Ui*>(handle);
    reapEditor(*ui);
    if (!ui->dead) {
        renewOpen(*ui);
        std::vector<std::string> lines;
        if (!readLines(*ui, lines, 0)) ui->dead = true;
        for (const std::string& l : lines) {
            const auto p = protocol::readParameter(l);
            if (p && p->index < protocol::kParameterCount)
                ui->write(ui->controller, 2 * ui->channels + p->index, sizeof p->value, 0, &p->value);
        }
    }
    if (ui->dead) {
        // Once: the host hears that the editor is gone and closes it; the plug-in runs on.
        if (!ui->reported) std::fprintf(stderr, "Quillane tuner editor: the editor process has ended\n");
        ui->reported = true;
        return 1;
    }
    return 0;
}

int show(LV2UI_Handle handle) {
    return sendLine(*static_cast<Ui*>(handle), protocol::kShow) ? 0 : 1;
}
int hide(LV2UI_Handle handle) {
    return sendLine(*static_cast<Ui*>(handle), protocol::kHide) ? 0 : 1;
}

const void* extensionData(const char* uri) {
    static const LV2UI_Idle_Interface idleInterface{idle};
    static const LV2UI_Show_Interface showInterface{show, hide};
    if (!std::strcmp(uri, LV2_UI__idleInterface)) return &idleInterface;
    if (!std::strcmp(uri, LV2_UI__showInterface)) return &showInterface;
    return nullptr;
}

const LV2UI_Descriptor kDescriptor{kUiUri, instantiate, cleanup, portEvent, extensionData};

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
