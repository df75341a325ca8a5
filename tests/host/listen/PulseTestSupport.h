// SPDX-License-Identifier: MIT
// What the listen tests start and must stop again: a PulseAudio daemon of their own, in a private runtime
// folder and with no system configuration, whose null sink plays into a plain source the tuner can record
// from; the daemon and its clients (quillane, paplay) are child processes that die with the test.
// [test-thread]
#pragma once

#include "support/ChildProcess.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillane::test::pulse {

using quillane::test::findOnPath;

// A folder of its own, removed with it.
class Folder {
  public:
    Folder() {
        path_ = (std::filesystem::temp_directory_path() / "quillane-pulse-XXXXXX").string();
        if (mkdtemp(path_.data()) == nullptr) path_.clear();
    }
    ~Folder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The daemon and its clients take their whole environment from the server: the child keeps the test's own
// configuration folder unless that environment names another.
class Child : public ChildProcess {
  public:
    Child() : ChildProcess(Config::Inherited) {}
};

// The daemon: `pulseaudio -n` with a script of our own (a null sink at 48000 Hz in stereo, a source of
// silence listed first, and as the default a plain source over the sink's monitor; the native protocol on a
// socket in the private runtime folder), never the system's configuration, never exiting when idle. Qt
// lists no monitor sources, so the tuner records from the remapped one: what is played into the sink.
class PulseServer {
  public:
    static constexpr const char* kSink = "quillane_test";
    static constexpr const char* kSource = "quillane_input";
    static constexpr const char* kSourceName = "Quillane Test Input";

    static bool installed() {
        return !findOnPath("pulseaudio").empty() && !findOnPath("paplay").empty() &&
               !findOnPath("pactl").empty();
    }

    ~PulseServer() { stop(); }

    bool start(std::string* error) {
        std::filesystem::create_directories(folder_.file("runtime"));
        std::filesystem::permissions(folder_.file("runtime"), std::filesystem::perms::owner_all);
        std::ofstream(folder_.file("daemon.pa"))
            << "load-module module-null-sink sink_name=" << kSink << " rate=48000 channels=2\n"
            << "load-module module-null-source source_name=quillane_silence "
               "description=Silence\n"
            << "load-module module-native-protocol-unix\n";
        if (!daemon_.spawn({findOnPath("pulseaudio"), "-n", "-F", folder_.file("daemon.pa"), "--daemonize=no",
                            "--exit-idle-time=-1", "--disable-shm=yes", "--use-pid-file=no",
                            "--log-target=stderr"},
                           environment())) {
            *error = "fork failed";
            return false;
        }
        // It answers after a few hundred milliseconds; give a loaded machine ten seconds.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!answers()) {
            if (!daemon_.running() || std::chrono::steady_clock::now() > until) {
                *error = "pulseaudio did not start: " + daemon_.err();
                stop();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const std::string module =
            pactl({"load-module", "module-remap-source", std::string("source_name=") + kSource,
                   std::string("master=") + kSink + ".monitor",
                   std::string("source_properties='device.description=\"") + kSourceName + "\"'"});
        sourceModule_ = module.substr(0, module.find('\n'));
        if (sourceModule_.empty() || sourceModule_.find_first_not_of("0123456789") != std::string::npos ||
            !pactl({"set-default-source", kSource}).empty()) {
            *error = "pactl could not make the test source: " + module;
            stop();
            return false;
        }
        return true;
    }

    void stop() { daemon_.terminate(); }

    // The variables that lead a client to this daemon and keep it off the user's configuration.
    std::vector<std::string> environment() const {
        return {"XDG_RUNTIME_DIR=" + folder_.file("runtime"),
                "PULSE_RUNTIME_PATH=" + folder_.file("runtime"),
                "HOME=" + folder_.file("home"),
                "PULSE_STATE_PATH=" + folder_.file("state"),
                "XDG_CONFIG_HOME=" + folder_.file("config"),
                "XDG_DATA_HOME=" + folder_.file("data"),
                "PULSE_SERVER=unix:" + folder_.file("runtime/native")};
    }
    std::string configFolder() const { return folder_.file("config"); }

    // Runs pactl against this daemon; answers what it printed.
    std::string pactl(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{findOnPath("pactl")};
        argv.insert(argv.end(), args.begin(), args.end());
        Child child;
        if (!child.spawn(argv, environment()) || !child.waitFor(std::chrono::seconds(10))) return "failed";
        return child.out() + child.err();
    }
    void unloadSource() const { pactl({"unload-module", sourceModule_}); }
    // Ends the daemon as a crash would.
    void kill() { daemon_.signal(SIGKILL); }
    // SIGSTOP and SIGCONT: a daemon that takes connections and answers nothing.
    void signal(int sig) { daemon_.signal(sig); }
    // The daemon's process, for what it spends on its clients.
    pid_t pid() const { return daemon_.pid(); }

    // Plays a sound file into the null sink; the player runs on by itself.
    bool play(Child& player, const std::string& file) const {
        return player.spawn({findOnPath("paplay"), "--device", kSink, file}, environment());
    }

  private:
    bool answers() const {
        const std::string path = folder_.file("runtime/native");
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return ok;
    }

    Folder folder_;
    Child daemon_;
    std::string sourceModule_;
};

} // namespace quillane::test::pulse
