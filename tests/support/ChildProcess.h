// SPDX-License-Identifier: MIT
// Child processes the tests start and must stop again (servers, the programs under test, players): each
// has stdout and stderr in files of its own and dies with the test. [test-thread]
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
#include <sys/wait.h>
#include <unistd.h>

namespace quillane::test {

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A unique tag for names of servers and files: parallel test processes must not meet.
inline std::string uniqueTag() {
    static int counter = 0;
    return std::to_string(getpid()) + "-" + std::to_string(++counter);
}

// Where a program is on the PATH, or "" when it is not there.
inline std::string findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return dir + "/" + program;
    return "";
}

// A child process with stdout and stderr in files. It gets SIGTERM when the test process dies, so a crashed
// or killed test leaves nothing running; the destructor ends it otherwise.
class ChildProcess {
  public:
    // quillane keeps its settings in the user's configuration folder. By default each child gets an empty
    // one of its own (XDG_CONFIG_HOME, ahead of the test's environment), so that no run sees what another
    // (or the user) kept; Inherited leaves the variable to the environment given and the test's own.
    enum class Config { Private, Inherited };

    explicit ChildProcess(Config config = Config::Private) : privateConfig_(config == Config::Private) {}
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        terminate();
        std::error_code ignored;
        std::filesystem::remove(out_, ignored);
        std::filesystem::remove(err_, ignored);
        if (!config_.empty()) std::filesystem::remove_all(config_, ignored);
    }

    bool spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment = {}) {
        std::error_code ignored;
        std::filesystem::remove(out_, ignored);
        std::filesystem::remove(err_, ignored);
        const std::string tag = uniqueTag();
        const auto dir = std::filesystem::temp_directory_path();
        out_ = dir / ("quillane-child-" + tag + ".out");
        err_ = dir / ("quillane-child-" + tag + ".err");
        // Everything the child needs is made before fork(): after it only async-signal-safe calls.
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> envStrings(extraEnvironment);
        if (privateConfig_) {
            if (config_.empty()) config_ = dir / ("quillane-child-" + tag + ".config");
            envStrings.push_back("XDG_CONFIG_HOME=" + config_.string());
        }
        for (char** e = environ; *e; ++e)
            envStrings.emplace_back(*e);
        std::vector<char*> env;
        for (std::string& e : envStrings)
            env.push_back(e.data());
        env.push_back(nullptr);
        const std::string outPath = out_.string(), errPath = err_.string();
        const pid_t parent = getpid();

        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(127);
            const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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
    pid_t pid() const { return pid_; }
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
    bool privateConfig_;
    pid_t pid_ = 0;
    std::optional<int> exitCode_;
    std::filesystem::path out_, err_, config_;
};

} // namespace quillane::test
