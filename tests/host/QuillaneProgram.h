// SPDX-License-Identifier: MIT
// Runs the built quillane program as a child process with given arguments and environment changes, and
// collects its exit status, standard output and standard error; a child that outlives its time limit is
// killed and reported. Also writes the WAV fixtures the host tests feed it. [test-thread]
#pragma once

#include <gtest/gtest.h>

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillane::test {

struct ProgramRun {
    int exitCode = -1; // -1: killed by a signal or by the time limit
    int signal = 0;    // the signal that ended it, if one did
    bool timedOut = false;
    std::string out, err;
    std::vector<std::string> outLines() const { return lines(out); }
    std::vector<std::string> errLines() const { return lines(err); }
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> v;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            v.push_back(line);
        return v;
    }
};

// Environment changes for the child: a value sets the variable, nullopt removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// What else the child starts with: standard output on a file (such as /dev/full) or on a pipe nobody reads,
// a limit on the size of the files it writes (RLIMIT_FSIZE, bytes), and standard input from a file (else
// the test's own), and the user it runs as (a user id to drop to from root, for what a normal user meets;
// -1: the test's own).
struct ChildSetup {
    std::string stdoutPath;
    bool stdoutToClosedPipe = false;
    long fileSizeLimit = -1;
    std::string stdinPath;
    int user = -1;
    long openFilesLimit = -1; // RLIMIT_NOFILE
    long processLimit = -1;   // RLIMIT_NPROC: the user's processes and threads (not for root)
};

// The user for ChildSetup::user in a run that must meet permissions or limits: nobody when the tests run as
// root, whom neither holds back; -1 (the tester) otherwise.
inline int userHeldToLimits() {
    return ::geteuid() == 0 ? 65534 : -1;
}

inline std::string programPath() {
    return std::string(QUILLANE_BINARY_DIR) + "/bin/quillane";
}

// In a forked child: becomes the program with the arguments, or exits with 127 when it cannot.
[[noreturn]] inline void execProgram(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                             const EnvChanges& env = {}, int timeLimitSeconds = 120,
                             const ChildSetup& setup = {}) {
    int outPipe[2], errPipe[2], deadPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0 || pipe2(deadPipe, O_CLOEXEC) != 0)
        return {};
    // The program keeps its settings in the user's configuration folder: unless the test names one, each
    // run gets an empty folder of its own, so that no run sees what another (or the user) kept.
    std::string configFolder;
    if (!env.contains("XDG_CONFIG_HOME")) {
        configFolder = (std::filesystem::temp_directory_path() / "quillane-config-XXXXXX").string();
        if (mkdtemp(configFolder.data()) == nullptr) return {};
        if (setup.user >= 0 && chown(configFolder.c_str(), uid_t(setup.user), gid_t(-1)) != 0) return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        if (!setup.stdoutPath.empty()) {
            const int fd = open(setup.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0) _exit(126);
            dup2(fd, STDOUT_FILENO);
        }
        if (setup.stdoutToClosedPipe) {
            close(deadPipe[0]); // nobody will ever read what is written
            dup2(deadPipe[1], STDOUT_FILENO);
        }
        if (setup.fileSizeLimit >= 0) {
            const rlimit limit{rlim_t(setup.fileSizeLimit), rlim_t(setup.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (setup.openFilesLimit >= 0) {
            const rlimit limit{rlim_t(setup.openFilesLimit), rlim_t(setup.openFilesLimit)};
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        if (setup.processLimit >= 0) {
            const rlimit limit{rlim_t(setup.processLimit), rlim_t(setup.processLimit)};
            setrlimit(RLIMIT_NPROC, &limit);
        }
        dup2(errPipe[1], STDERR_FILENO);
        if (!setup.stdinPath.empty()) {
            const int fd = open(setup.stdinPath.c_str(), O_RDONLY);
            if (fd < 0) _exit(126);
            dup2(fd, STDIN_FILENO);
        }
        if (!configFolder.empty()) setenv("XDG_CONFIG_HOME", configFolder.c_str(), 1);
        if (setup.user >= 0 &&
            (setgroups(0, nullptr) != 0 || setgid(gid_t(setup.user)) != 0 || setuid(uid_t(setup.user)) != 0))
            _exit(125);
        // The tester's own imported temperaments stay out of every run: a data folder that holds none,
        // unless the test names one.
        setenv("XDG_DATA_HOME", "/nonexistent/quillane-test-data", 1);
        for (const auto& [name, value] : env) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        execProgram(program, args);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    close(deadPipe[0]);
    close(deadPipe[1]);
    ProgramRun run;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeLimitSeconds);
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (!configFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(configFolder, ignored);
    }
    return run;
}

inline ProgramRun runQuillane(const std::vector<std::string>& args, const EnvChanges& env = {},
                              int timeLimitSeconds = 120, const ChildSetup& setup = {}) {
    return runProgram(programPath(), args, env, timeLimitSeconds, setup);
}

// A folder of its own for each test, removed with it.
class TempFolder {
  public:
    TempFolder() {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name =
            std::string("quillane-host-") + (info ? info->name() : "test") + "-" + std::to_string(getpid());
        for (char& c : name)
            if (c == '/') c = '_';
        path_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// A 16-bit WAV of a sine on every channel (channels may be 0 for a broken header written by hand).
inline void writeSineWav(const std::string& path, double frequency, double seconds, int rate, int channels,
                         double amplitude = 0.5, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    const auto frames = static_cast<sf_count_t>(seconds * rate);
    std::vector<float> frame(static_cast<std::size_t>(channels));
    for (sf_count_t i = 0; i < frames; ++i) {
        const float x = static_cast<float>(amplitude * std::sin(2.0 * M_PI * frequency * double(i) / rate));
        std::fill(frame.begin(), frame.end(), x);
        sf_writef_float(f, frame.data(), 1);
    }
    sf_close(f);
}

// A 16-bit PCM WAV written byte by byte, for headers libsndfile would refuse to write: any rate, any channel
// count, `frames` frames of silence.
inline void writeWavHeader(const std::string& path, std::uint32_t rate, std::uint16_t channels,
                           std::uint32_t frames) {
    std::string bytes;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&](std::uint16_t v) {
        bytes += static_cast<char>(v & 0xFF);
        bytes += static_cast<char>(v >> 8);
    };
    const std::uint32_t data = frames * channels * 2u;
    bytes += "RIFF";
    u32(36 + data);
    bytes += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * 2u);
    u16(static_cast<std::uint16_t>(channels * 2u));
    u16(16);
    bytes += "data";
    u32(data);
    bytes.append(data, '\0');
    std::ofstream(path, std::ios::binary) << bytes;
}

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The string value of "key" in a one-line JSON object, or nullopt (the fields read here carry no escapes
// other than a backslash before a quote or a backslash).
inline std::optional<std::string> jsonString(const std::string& line, const std::string& key) {
    const std::string tag = "\"" + key + "\":\"";
    const auto at = line.find(tag);
    if (at == std::string::npos) return std::nullopt;
    std::string value;
    for (auto i = at + tag.size(); i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        value += line[i];
    }
    return value;
}

inline std::optional<double> jsonNumber(const std::string& line, const std::string& key) {
    const std::string tag = "\"" + key + "\":";
    const auto at = line.find(tag);
    if (at == std::string::npos) return std::nullopt;
    const char* begin = line.c_str() + at + tag.size();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    if (end == begin) return std::nullopt;
    return v;
}

} // namespace quillane::test
