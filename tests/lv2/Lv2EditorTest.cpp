// SPDX-License-Identifier: MIT
// The tuner's editor in real LV2 hosts on an X server of the test's own (Xvfb): jalv.gtk3 and jalv.qt5 each
// show the editor view embedded in their window (a screenshot of the host's window holds the editor's own
// pixels) and cannot shrink it; a click on the reference pitch's stepper reaches the plug-in through the host
// (its ideal-pitch output, as jalv.gtk3 prints it, follows the new reference); closing the host ends the
// editor's process; an editor process that dies is reported and the host ends cleanly; the plug-in's blocks
// go to the tuner's editor and not to jalv's own controls. The editor's process
// never brings Qt into the host's, and ends by itself on the quit message, the socket's end or its host's.
#include "Lv2TestHost.h"
#include "host/QuillaneProgram.h"
#include "host/live/JackTestSupport.h"
#include "support/TempDir.h"
#include "support/VirtualDisplay.h"

#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <iostream>
#include <lv2/ui/ui.h>
#include <poll.h>
#include <regex>
#include <set>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

using namespace quillane::test;
namespace lv2 = quillane::lv2;

ProgramRun x11(const VirtualDisplay& d, const std::string& tool, const std::vector<std::string>& args) {
    return runProgram(findOnPath(tool), args, {{"DISPLAY", d.name()}}, 30);
}

// The id of the first window whose name matches, below the root or a given window.
std::string windowNamed(const VirtualDisplay& d, const std::string& name,
                        const std::string& below = "-root") {
    const auto tree = below == "-root" ? x11(d, "xwininfo", {"-root", "-tree"})
                                       : x11(d, "xwininfo", {"-id", below, "-tree"});
    const std::regex line("(0x[0-9a-f]+) \"" + name + "\"");
    std::smatch m;
    return std::regex_search(tree.out, m, line) ? m[1].str() : "";
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};
Geometry geometry(const VirtualDisplay& d, const std::string& id) {
    const auto info = x11(d, "xwininfo", {"-id", id});
    Geometry g;
    std::smatch m;
    auto number = [&](const char* label) {
        return std::regex_search(info.out, m, std::regex(std::string(label) + ":\\s+(-?[0-9]+)"))
                   ? std::stoi(m[1])
                   : -1;
    };
    g.x = number("Absolute upper-left X");
    g.y = number("Absolute upper-left Y");
    g.width = number("Width");
    g.height = number("Height");
    return g;
}

// A window's pixels as packed RGB, by ImageMagick's import.
std::vector<unsigned char> screenshot(const VirtualDisplay& d, const std::string& id,
                                      const std::string& file) {
    x11(d, "import", {"-window", id, "-depth", "8", "rgb:" + file});
    std::ifstream in(file, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// The processes whose parent is pid.
std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> children;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream in(task.path() / "children");
        for (pid_t c; in >> c;)
            children.push_back(c);
    }
    return children;
}

bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close = text.rfind(')');
    return !text.empty() && close != std::string::npos && text.substr(close + 2, 1) != "Z";
}

// The host's input port, whatever the host named its JACK client.
std::string hostPort(jack_client_t* client, const std::string& port) {
    const char** ports =
        jack_get_ports(client, (":" + port + "$").c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
    std::string name;
    for (const char** p = ports; p && *p && name.empty(); ++p)
        if (std::string(*p).rfind(jack_get_client_name(client), 0) != 0) name = *p;
    jack_free(ports);
    return name;
}

// The values of the plug-in's ideal-pitch output that jalv.gtk3 printed, in order.
std::vector<float> idealsPrinted(const std::string& printed) {
    const std::regex ideal("ideal = ([0-9.]+)");
    std::vector<float> ideals;
    for (auto it = std::sregex_iterator(printed.begin(), printed.end(), ideal); it != std::sregex_iterator();
         ++it)
        ideals.push_back(std::stof((*it)[1]));
    return ideals;
}

// One host with the tuner's editor up, on its own display and JACK server.
struct HostWithEditor {
    VirtualDisplay display;
    JackServer server;
    ChildProcess host;
    std::string hostWindow, editorWindow;
    pid_t editor = 0;

    void start(const std::string& jalv, const std::vector<std::string>& extra = {}) {
        ASSERT_TRUE(display.start()) << "Xvfb did not start";
        std::string error;
        ASSERT_TRUE(server.start(44100, 256, &error)) << error;
        // Both print the plug-in's output changes; they spell the options differently.
        const std::vector<std::string> options =
            jalv == "jalv.gtk3"
                ? std::vector<std::string>{"--print-controls", "--jack-name=" + clientName("jalvui")}
                : std::vector<std::string>{"-p", "-n", clientName("jalvui")};
        // Line-buffered, so that what the host prints can be read while it runs.
        std::vector<std::string> argv{findOnPath("stdbuf"), "-oL", findOnPath(jalv)};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back(lv2::kMonoUri);
        // A host that could not open a display which still answers is started again (twice at most): that
        // is the host's toolkit meeting a busy machine, not the plug-in, which it has not reached by then.
        for (int attempt = 0; attempt < 3 && editorWindow.empty(); ++attempt) {
            ASSERT_TRUE(host.spawn(argv, {"DISPLAY=" + display.name(), "QT_QPA_PLATFORM=xcb",
                                          "JACK_DEFAULT_SERVER=" + server.name(), "LV2_PATH=" + lv2Path(),
                                          "JACK_NO_START_SERVER=1"}));
            for (int i = 0; i < 300 && editorWindow.empty() && host.running(); ++i) {
                hostWindow = windowNamed(display, "Quillane Tuner \\(mono\\)");
                if (!hostWindow.empty()) editorWindow = windowNamed(display, "Quillane Cocoa UI", hostWindow);
                if (editorWindow.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            const std::string said = host.err();
            const bool noDisplay = said.find("could not connect to display") != std::string::npos ||
                                   said.find("Cannot open display") != std::string::npos;
            if (!editorWindow.empty() || host.running() || !noDisplay || !display.answers()) break;
            std::cerr << jalv << " could not open the display " << display.name()
                      << ", which answers; starting it again\n";
        }
        ASSERT_FALSE(editorWindow.empty())
            << "no editor inside the host's window (" << display.state() << ")\n"
            << host.out() << host.err();
        const auto children = childrenOf(host.pid());
        ASSERT_EQ(children.size(), 1u) << "the host should have started exactly the editor's process";
        editor = children[0];
        std::ifstream maps("/proc/" + std::to_string(host.pid()) + "/maps");
        const std::string mapped((std::istreambuf_iterator<char>(maps)), {});
        // No part of Qt 6 in the host: the editor's Qt lives in its own process, and the plug-in's platform
        // libraries use none.
        const auto qt6 = mapped.find("libQt6");
        EXPECT_EQ(qt6, std::string::npos)
            << "Qt 6 was loaded into the host: " << mapped.substr(mapped.rfind('\n', qt6) + 1, 200);
        // The view draws itself once it is mapped: give it a moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
};

class Lv2Editor : public testing::TestWithParam<const char*> {};

TEST_P(Lv2Editor, ShowsEmbeddedFollowsAClickAndEndsWithTheHost) {
    for (const char* tool : {"Xvfb", "xwininfo", "xprop", "xdotool", "import", GetParam()})
        ASSERT_FALSE(findOnPath(tool).empty()) << tool << " is not installed (scripts/deps)";
    HostWithEditor h;
    h.start(GetParam());
    if (HasFatalFailure()) return;
    TempDir dir("quillane-lv2ui-");

    // The host's window holds the editor's pixels where the editor sits in it.
    const Geometry hostGeometry = geometry(h.display, h.hostWindow),
                   editorGeometry = geometry(h.display, h.editorWindow);
    ASSERT_GT(editorGeometry.width, 100);
    const auto editorPixels = screenshot(h.display, h.editorWindow, dir.file("editor.rgb"));
    const auto hostPixels = screenshot(h.display, h.hostWindow, dir.file("host.rgb"));
    ASSERT_EQ(editorPixels.size(), std::size_t(editorGeometry.width * editorGeometry.height * 3));
    ASSERT_EQ(hostPixels.size(), std::size_t(hostGeometry.width * hostGeometry.height * 3));
    // Not a blank window: the view's background, its text and its LEDs.
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 2 < editorPixels.size(); i += 3)
        colours.insert(std::uint32_t(editorPixels[i]) << 16 | std::uint32_t(editorPixels[i + 1]) << 8 |
                       editorPixels[i + 2]);
    EXPECT_GT(colours.size(), 20u) << "the editor drew next to nothing";
    const int dx = editorGeometry.x - hostGeometry.x, dy = editorGeometry.y - hostGeometry.y;
    ASSERT_GE(dx, 0);
    ASSERT_GE(dy, 0);
    std::size_t same = 0;
    for (int y = 0; y < editorGeometry.height && y + dy < hostGeometry.height; ++y)
        for (int x = 0; x < editorGeometry.width && x + dx < hostGeometry.width; ++x)
            same += std::memcmp(&editorPixels[std::size_t(y * editorGeometry.width + x) * 3],
                                &hostPixels[std::size_t((y + dy) * hostGeometry.width + x + dx) * 3], 3) == 0;
    EXPECT_EQ(same, std::size_t(editorGeometry.width * editorGeometry.height))
        << "the host's window shows other pixels";
    // The host's window tells the window manager that it cannot be smaller than the editor in it: a window
    // shrunk below that would clip the view's controls.
    const auto hints = x11(h.display, "xprop", {"-id", h.hostWindow, "WM_NORMAL_HINTS"});
    std::smatch minimum;
    ASSERT_TRUE(std::regex_search(hints.out, minimum, std::regex("minimum size: ([0-9]+) by ([0-9]+)")))
        << "the host's window has no minimum size: " << hints.out;
    EXPECT_GE(std::stoi(minimum[1]), dx + editorGeometry.width) << hints.out;
    EXPECT_GE(std::stoi(minimum[2]), dy + editorGeometry.height) << hints.out;

    // The plug-in's blocks reach the view: with an oboe playing into the host, the level meter lights up.
    const Sound oboe = readSound(recording("oboe-A4"));
    const std::size_t frames = std::size_t(oboe.rate) * 3 / 2;
    Player player;
    ASSERT_TRUE(player.open(
        h.server.name(), 1,
        {std::vector<float>(oboe.samples.begin(), oboe.samples.begin() + std::ptrdiff_t(frames))}, frames));
    const std::string hostInput = hostPort(player.client(), "in");
    ASSERT_FALSE(hostInput.empty());
    ASSERT_EQ(jack_connect(player.client(),
                           (std::string(jack_get_client_name(player.client())) + ":play_1").c_str(),
                           hostInput.c_str()),
              0);
    player.arm();
    for (int i = 0; i < 1000 && !player.done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(player.done());
    const auto playing = screenshot(h.display, h.editorWindow, dir.file("playing.rgb"));
    ASSERT_EQ(playing.size(), editorPixels.size());
    std::size_t changed = 0; // in the level meter, top right of the view
    for (int y = 30; y < 54; ++y)
        for (int x = 310; x < 470 && x < editorGeometry.width; ++x) {
            const std::size_t at = std::size_t(y * editorGeometry.width + x) * 3;
            changed += std::memcmp(&playing[at], &editorPixels[at], 3) != 0;
        }
    EXPECT_GT(changed, 50u) << "the level meter did not move while the oboe played";

    // A click on the reference pitch's up arrow: the new reference reaches the plug-in through the host, and
    // the plug-in's ideal pitch for the held 440 Hz follows it.
    const auto click =
        x11(h.display, "xdotool", {"mousemove", "--window", h.editorWindow, "191", "164", "click", "1"});
    ASSERT_EQ(click.exitCode, 0) << click.err;
    // The click passes the editor's process, its socket, the host's idle call, the plug-in's next block and
    // the host's display of its outputs: wait for what jalv.gtk3 prints rather than a fixed time, which a
    // busy machine outlasts. jalv.qt5 prints no control values.
    const bool prints = std::string(GetParam()) == "jalv.gtk3";
    for (int i = 0; i < 2000 && prints && h.host.running(); ++i) {
        const std::vector<float> ideals = idealsPrinted(h.host.out());
        if (!ideals.empty() && ideals.back() > 440.0f) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!prints) std::this_thread::sleep_for(std::chrono::milliseconds(800));

    // Closing the host ends the editor's process with it; jalv flushes what it printed as it ends.
    h.host.terminate();
    for (int i = 0; i < 300 && alive(h.editor); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(alive(h.editor)) << "the editor outlived the host";
    // jalv.qt5 prints no control values (its front end has no printing), so the host's report of the click
    // is read from jalv.gtk3 only.
    if (!prints) return;
    const std::string printed = h.host.out();
    const std::vector<float> ideals = idealsPrinted(printed);
    ASSERT_FALSE(ideals.empty()) << printed;
    EXPECT_GT(ideals.back(), 440.0f) << printed;
}

TEST_P(Lv2Editor, AnEditorThatDiesIsReportedAndTheHostCarriesOn) {
    for (const char* tool : {"Xvfb", "xwininfo", GetParam()})
        ASSERT_FALSE(findOnPath(tool).empty()) << tool << " is not installed (scripts/deps)";
    HostWithEditor h;
    h.start(GetParam());
    if (HasFatalFailure()) return;
    ASSERT_EQ(kill(h.editor, SIGKILL), 0);
    // The user interface says so on the host's next idle call; the host closes it and goes on (jalv.gtk3
    // ends its session with its window, cleanly; jalv.qt5 keeps running).
    bool reported = false;
    for (int i = 0; i < 500 && !reported; ++i) {
        reported = h.host.err().find("the editor process has ended") != std::string::npos;
        if (!reported) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(reported) << h.host.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (!h.host.running()) {
        EXPECT_EQ(h.host.waitFor(std::chrono::milliseconds(0)), 0) << h.host.err();
    }
}

// How many analysis blocks jalv's dump shows going from the plug-in to a user interface.
std::size_t blocksDumped(const std::string& dump) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = dump.find("/atom#Vector>", at)) != std::string::npos; ++at)
        ++n;
    return n;
}

// The plug-in sends its blocks only to its own user interface, as jalv.gtk3 shows in its dump of what goes
// from plug-in to interface: with the tuner's editor up they come (about 18 a second), with jalv's own
// controls instead (an interface that never says it is open, as a host restoring a session without the
// editor) none comes in the same time.
TEST(Lv2EditorBlockPort, BlocksGoToTheTunersInterfaceAndNotToAHostsOwnControls) {
    for (const char* tool : {"Xvfb", "xwininfo", "jalv.gtk3"})
        ASSERT_FALSE(findOnPath(tool).empty()) << tool << " is not installed (scripts/deps)";
    constexpr auto kListen = std::chrono::seconds(2); // about 36 blocks at 44100 Hz
    {
        HostWithEditor h;
        h.start("jalv.gtk3", {"--dump"});
        if (HasFatalFailure()) return;
        const auto until = std::chrono::steady_clock::now() + kListen;
        while (blocksDumped(h.host.out()) < 5 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_GE(blocksDumped(h.host.out()), 5u) << "no blocks reached the tuner's editor";
        h.host.terminate();
    }
    VirtualDisplay display;
    ASSERT_TRUE(display.start()) << "Xvfb did not start";
    JackServer server;
    std::string error;
    ASSERT_TRUE(server.start(44100, 256, &error)) << error;
    ChildProcess host;
    ASSERT_TRUE(host.spawn({findOnPath("stdbuf"), "-oL", findOnPath("jalv.gtk3"), "--generic-ui", "--dump",
                            "--jack-name=" + clientName("jalvgeneric"), lv2::kMonoUri},
                           {"DISPLAY=" + display.name(), "JACK_DEFAULT_SERVER=" + server.name(),
                            "LV2_PATH=" + lv2Path(), "JACK_NO_START_SERVER=1"}));
    // Running once its window is up; then as long as the other host took to show blocks, and more.
    std::string window;
    for (int i = 0; i < 600 && window.empty() && host.running(); ++i) {
        window = windowNamed(display, "Quillane Tuner \\(mono\\)");
        if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(window.empty()) << "jalv.gtk3 showed no window (" << display.state() << ")\n" << host.err();
    std::this_thread::sleep_for(kListen);
    ASSERT_TRUE(host.running()) << host.err();
    EXPECT_EQ(blocksDumped(host.out()), 0u) << "blocks were sent to an interface that is not the tuner's";
    host.terminate();
}

// A host that does not embed: the user interface library loaded by hand, as such a host loads it, with no
// parent window. The editor appears in a window of its own on show(), goes on hide(), and ends with
// cleanup().
TEST(Lv2EditorShowInterface, OpensItsOwnWindowOnShowAndEndsOnCleanup) {
    for (const char* tool : {"Xvfb", "xwininfo"})
        ASSERT_FALSE(findOnPath(tool).empty()) << tool << " is not installed (scripts/deps)";
    VirtualDisplay display;
    ASSERT_TRUE(display.start());
    setenv("DISPLAY", display.name().c_str(), 1);
    const std::string bundle = lv2Path() + "/quillane.lv2";
    void* library = dlopen((bundle + "/" + lv2::kUiModuleFileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(library) << dlerror();
    auto descriptorOf = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"));
    ASSERT_TRUE(descriptorOf);
    const LV2UI_Descriptor* d = descriptorOf(0);
    ASSERT_TRUE(d);
    EXPECT_STREQ(d->URI, lv2::kUiUri);
    UridMap map;
    const LV2_Feature mapFeature{LV2_URID__map, map.map()};
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    struct Written {
        std::vector<std::pair<std::uint32_t, float>> values;
    } written;
    auto write = [](LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
        if (format == 0 && size == sizeof(float))
            static_cast<Written*>(c)->values.emplace_back(port, *static_cast<const float*>(buffer));
    };
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle ui = d->instantiate(d, lv2::kMonoUri, bundle.c_str(), write, &written, &widget, features);
    ASSERT_TRUE(ui);
    const auto* show = static_cast<const LV2UI_Show_Interface*>(d->extension_data(LV2_UI__showInterface));
    const auto* idle = static_cast<const LV2UI_Idle_Interface*>(d->extension_data(LV2_UI__idleInterface));
    ASSERT_TRUE(show && idle);

    const auto mapped = [&] {
        const auto tree = x11(display, "xwininfo", {"-root", "-tree"});
        return tree.out.find("\"Quillane Cocoa UI\"") != std::string::npos &&
               x11(display, "xwininfo", {"-name", "Quillane Cocoa UI"}).out.find("IsViewable") !=
                   std::string::npos;
    };
    EXPECT_FALSE(mapped()) << "the editor showed itself before show()";
    ASSERT_EQ(show->show(ui), 0);
    bool shown = false;
    for (int i = 0; i < 300 && !shown; ++i) {
        EXPECT_EQ(idle->idle(ui), 0);
        shown = mapped();
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(shown) << "no window of its own after show()";
    // A value the host sends, as automation would: the view's reference field shows it, and the editor
    // echoes nothing back.
    TempDir dir("quillane-lv2ui-");
    const std::string editorWindow = windowNamed(display, "Quillane Cocoa UI");
    ASSERT_FALSE(editorWindow.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Geometry g = geometry(display, editorWindow);
    const auto before = screenshot(display, editorWindow, dir.file("before.rgb"));
    const float reference = 415.0f;
    d->port_event(ui, lv2::portIndex(1, lv2::kReference), sizeof reference, 0, &reference);
    std::size_t changed = 0;
    for (int i = 0; i < 100 && changed == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto after = screenshot(display, editorWindow, dir.file("after.rgb"));
        ASSERT_EQ(after.size(), before.size());
        for (int y = 160; y < 182 && y < g.height; ++y) // the reference field, left of its stepper
            for (int x = 116; x < 180 && x < g.width; ++x) {
                const std::size_t at = std::size_t(y * g.width + x) * 3;
                changed += std::memcmp(&after[at], &before[at], 3) != 0;
            }
    }
    EXPECT_GT(changed, 0u) << "the view's reference field did not follow the host";
    ASSERT_EQ(show->hide(ui), 0);
    bool hidden = false;
    for (int i = 0; i < 300 && !hidden; ++i) {
        EXPECT_EQ(idle->idle(ui), 0);
        hidden = !mapped();
        if (!hidden) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(hidden) << "the window stayed after hide()";
    EXPECT_TRUE(written.values.empty()) << "the editor echoed the host's own value";

    // The editor is the library's only child process here; cleanup ends it.
    const auto children = childrenOf(getpid());
    pid_t editor = 0;
    for (pid_t c : children) {
        std::ifstream cmd("/proc/" + std::to_string(c) + "/cmdline");
        const std::string line((std::istreambuf_iterator<char>(cmd)), {});
        if (line.find("quillane-lv2-editor") != std::string::npos) editor = c;
    }
    ASSERT_NE(editor, 0);
    d->cleanup(ui);
    EXPECT_FALSE(alive(editor)) << "the editor outlived cleanup()";
    dlclose(library);
    unsetenv("DISPLAY");
}

// The editor's process as the user interface starts it: its end of a socket pair as descriptor 3, embedded
// in the given window when there is one, told which process is its host.
struct EditorProcess {
    pid_t pid = -1;
    int socket = -1;    // the user interface's end
    std::string window; // the editor's window, as it answered
};

// Reads the editor's first line ("W id width height"); false when none came.
bool readWindow(EditorProcess& e) {
    std::string line;
    pollfd p{e.socket, POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&p, 1, 20000) > 0) {
        char c[256];
        const ssize_t n = recv(e.socket, c, sizeof c, 0);
        if (n <= 0) return false;
        line.append(c, std::size_t(n));
    }
    unsigned long long id = 0;
    if (std::sscanf(line.c_str(), "W %llu", &id) != 1) return false;
    e.window = std::to_string(id);
    return true;
}

// Forks and execs the editor; the child's only other descriptors are the standard ones.
pid_t execEditor(int socket, const std::string& parent, pid_t host) {
    const std::string program = lv2Path() + "/quillane.lv2/quillane-lv2-editor";
    const std::string hostId = std::to_string(host);
    const char* argv[] = {program.c_str(), "--socket", "3",      "--parent",     parent.c_str(),
                          "--rate",        "44100",    "--host", hostId.c_str(), nullptr};
    const pid_t child = fork();
    if (child == 0) {
        if (dup2(socket, 3) != 3) _exit(127);
        close_range(4, ~0u, 0);
        execv(argv[0], const_cast<char* const*>(argv));
        _exit(127);
    }
    return child;
}

EditorProcess startEditor(const std::string& parent) {
    EditorProcess e;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return e;
    e.pid = execEditor(pair[1], parent, getpid());
    close(pair[1]);
    e.socket = pair[0];
    if (e.pid > 0 && !readWindow(e)) e.window.clear();
    return e;
}

// Waits for a process of ours to end; its exit status, -1 when a signal ended it, or none when it still runs
// after the timeout (it is then killed).
std::optional<int> reap(pid_t pid, std::chrono::seconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

enum class Ending { QuitMessage, SocketClosed, HostKilled };
struct EndingCase {
    const char* name;
    Ending ending;
};

void PrintTo(const EndingCase& c, std::ostream* os) {
    *os << c.name;
}

class Lv2EditorEnds : public testing::TestWithParam<EndingCase> {};

// An editor embedded in a host's window (here another editor's own window stands in for it) ends by itself,
// with status 0, however its host lets it go: the host's user interface sends "Q" and keeps the socket, or
// closes the socket, or the host is killed while something still holds its end of the socket (a process it
// forked), so that only the host's end tells.
TEST_P(Lv2EditorEnds, ByItselfEmbeddedInAHostsWindow) {
    for (const char* tool : {"Xvfb", "xwininfo"})
        ASSERT_FALSE(findOnPath(tool).empty()) << tool << " is not installed (scripts/deps)";
    VirtualDisplay display;
    ASSERT_TRUE(display.start());
    setenv("DISPLAY", display.name().c_str(), 1);
    EditorProcess window = startEditor("0");
    ASSERT_FALSE(window.window.empty()) << "the editor that gives the window did not start";
    ASSERT_TRUE(send(window.socket, "S\n", 2, MSG_NOSIGNAL) == 2);

    EditorProcess e;
    pid_t host = -1;
    const Ending ending = GetParam().ending;
    if (ending != Ending::HostKilled) {
        e = startEditor(window.window);
    } else {
        // The host is a process between the test and the editor; the editor, orphaned, comes back to the
        // test as its subreaper, so that the test can see how it ended.
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        int pair[2], report[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
        host = fork();
        if (host == 0) {
            const pid_t editor = execEditor(pair[1], window.window, getpid());
            ssize_t ignored = write(report[1], &editor, sizeof editor);
            (void)ignored;
            for (;;)
                pause();
        }
        close(pair[1]);
        close(report[1]);
        e.socket = pair[0];
        ASSERT_EQ(read(report[0], &e.pid, sizeof e.pid), ssize_t(sizeof e.pid));
        close(report[0]);
        ASSERT_TRUE(readWindow(e));
    }
    ASSERT_GT(e.pid, 0);
    ASSERT_FALSE(e.window.empty()) << "the embedded editor did not start";
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // its window mapped in the other

    switch (ending) {
    case Ending::QuitMessage:
        ASSERT_EQ(send(e.socket, "Q\n", 2, MSG_NOSIGNAL), 2);
        break;
    case Ending::SocketClosed:
        close(e.socket);
        e.socket = -1;
        break;
    case Ending::HostKilled:
        ASSERT_EQ(kill(host, SIGKILL), 0);
        ASSERT_EQ(waitpid(host, nullptr, 0), host);
        break;
    }
    // Ten seconds is far beyond any ending; an editor that has not gone by then never would.
    EXPECT_EQ(reap(e.pid, std::chrono::seconds(10)), std::optional<int>(0))
        << "the editor did not end by itself";
    if (ending == Ending::HostKilled) prctl(PR_SET_CHILD_SUBREAPER, 0);
    if (e.socket >= 0) close(e.socket);
    close(window.socket);
    EXPECT_EQ(reap(window.pid, std::chrono::seconds(10)), std::optional<int>(0));
    unsetenv("DISPLAY");
}

INSTANTIATE_TEST_SUITE_P(Endings, Lv2EditorEnds,
                         testing::Values(EndingCase{"QuitMessage", Ending::QuitMessage},
                                         EndingCase{"SocketClosed", Ending::SocketClosed},
                                         EndingCase{"HostKilled", Ending::HostKilled}),
                         [](const auto& p) { return std::string(p.param.name); });

INSTANTIATE_TEST_SUITE_P(Hosts, Lv2Editor, testing::Values("jalv.gtk3", "jalv.qt5"), [](const auto& p) {
    return std::string(p.param) == "jalv.gtk3" ? std::string("Gtk3") : std::string("Qt5");
});

} // namespace
