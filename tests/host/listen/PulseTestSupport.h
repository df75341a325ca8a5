// SPDX-License-Identifier: MIT
// What the listen tests start and must stop again: a PulseAudio daemon of their own, in a private runtime
// folder and with no system configuration, whose null sink plays into a plain source the tuner can record
// from; and child processes (the daemon, quillane, paplay) that die with the test. [test-thread]
#pragma once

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

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return dir + "/" + program;
    return "";
}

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

// A child process with stdout and stderr in files. It gets SIGTERM when the test process dies, so that a
// crashed test leaves nothing running; the destructor ends it otherwise.
class Child {
  public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { terminate(); }

    bool spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
        out_ = logs_.file("out");
        err_ = logs_.file("err");
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> envStrings(environment);
        for (char** e = environ; *e; ++e)
            envStrings.emplace_back(*e);
        std::vector<char*> env;
        for (std::string& e : envStrings)
            env.push_back(e.data());
        env.push_back(nullptr);
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(127);
            const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0) _exit(127);
            dup2(out, 1);
            dup2(err, 2);
            execve(args[0], args.data(), env.data());
            _exit(127);
        }
        return true;
    }

    // The exit status once the process has ended within the timeout (-1 when a signal ended it).
    std::optional<int> waitFor(std::chrono::milliseconds timeout) {
        if (pid_ <= 0) return exitCode_;
        const auto until = std::chrono::steady_clock::now() + timeout;
        do {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return exitCode_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < until);
        return std::nullopt;
    }
    bool running() { return pid_ > 0 && !waitFor(std::chrono::milliseconds(0)); }
    void signal(int sig) {
        if (pid_ > 0) kill(pid_, sig);
    }
    // SIGTERM, then SIGKILL when it has not gone within five seconds.
    void terminate() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        if (!waitFor(std::chrono::seconds(5))) {
            kill(pid_, SIGKILL);
            waitFor(std::chrono::seconds(5));
        }
    }
    // Waits until standard output holds text, the process ends or the timeout passes.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            if (out().find(text) != std::string::npos) return true;
            if (!running()) return out().find(text) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::string out() const { return slurp(out_); }
    std::string err() const { return slurp(err_); }

  private:
    Folder logs_;
    std::string out_, err_;
    pid_t pid_ = 0;
    std::optional<int> exitCode_;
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
