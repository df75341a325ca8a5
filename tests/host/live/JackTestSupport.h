// SPDX-License-Identifier: MIT
// What the live-session tests start and must stop again: a JACK server with the dummy driver under a name
// of its own (its process and the programs under test are ChildProcesses that die with the test), and the
// player client that plays into a session and records what comes out. [test-thread]; the player's process
// callback on JACK's process thread.
#pragma once

#include "support/ChildProcess.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quillane::test {

// libjack names a client's notification socket after the client and the user alone, not the server, so two
// clients of one name on two servers at once break each other: the clients of a test carry its process id.
inline std::string clientName(const std::string& role) {
    return role + "-" + std::to_string(getpid());
}

// Opens a client on the named server without ever starting one, and without libjack's own error lines.
inline jack_client_t* openClient(const std::string& clientName, const std::string& server) {
    void (*previous)(const char*) = jack_error_callback;
    jack_set_error_function([](const char*) {});
    jack_status_t status{};
    jack_client_t* client = jack_client_open(
        clientName.c_str(), jack_options_t(JackNoStartServer | JackServerName | JackUseExactName), &status,
        server.c_str());
    jack_set_error_function(previous);
    return client;
}

// jackd with the dummy driver (no sound card); stopped by stop() or the destructor.
//
// libjack's registry of servers, shared by everyone on the machine, has a few slots, and a slot is given back
// only when its server exits cleanly or another server takes the same name. So the tests share a small pool
// of names, each held through a lock file while its server runs (the lock goes with the process, even a
// crashed one), and wait for a slot when the machine has none free.
class JackServer {
  public:
    static constexpr int kPoolSize = 4;
    static bool installed() { return !findOnPath("jackd").empty(); }

    ~JackServer() { stop(); }

    bool start(unsigned rate, unsigned period, std::string* error) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < until) {
            for (int k = 1; k <= kPoolSize; ++k) {
                if (!lockName(k)) continue;
                switch (tryStart(rate, period, error)) {
                case Outcome::Started:
                    return true;
                case Outcome::Failed:
                    unlockName();
                    return false;
                case Outcome::NameTaken:
                case Outcome::NoSlot:
                    unlockName();
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        *error = "no JACK server slot came free within 120 s (jackd: \"Too many servers already active\")";
        return false;
    }

    // Stops the server and removes what its clients leave in /dev/shm when it goes before they do.
    void stop() {
        if (name_.empty()) return;
        process_.terminate();
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ignored)) {
            const std::string file = entry.path().filename().string();
            if (file.starts_with("jack_sem.") && file.find("_" + name_ + "_") != std::string::npos)
                std::filesystem::remove(entry.path(), ignored);
        }
        unlockName();
    }
    const std::string& name() const { return name_; }

  private:
    enum class Outcome { Started, NameTaken, NoSlot, Failed };

    bool lockName(int k) {
        const std::string lock =
            (std::filesystem::temp_directory_path() / ("quillane-jack-test-" + std::to_string(k) + ".lock"))
                .string();
        lockFd_ = open(lock.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (lockFd_ < 0) return false;
        if (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
            close(lockFd_);
            lockFd_ = -1;
            return false;
        }
        name_ = "quillane-test-" + std::to_string(k);
        return true;
    }
    void unlockName() {
        if (lockFd_ >= 0) close(lockFd_);
        lockFd_ = -1;
        name_.clear();
    }

    Outcome tryStart(unsigned rate, unsigned period, std::string* error) {
        // A server someone started by hand under this name: leave it alone.
        if (jack_client_t* other = openClient(clientName("probe"), name_)) {
            jack_client_close(other);
            return Outcome::NameTaken;
        }
        // Synchronous, with a generous client timeout: on a loaded machine a late client makes the dummy
        // driver wait instead of skipping it, so that no cycle is lost.
        if (!process_.spawn({findOnPath("jackd"), "--no-realtime", "--sync", "--timeout", "4000", "--name",
                             name_, "-d", "dummy", "-r", std::to_string(rate), "-p",
                             std::to_string(period)})) {
            *error = "fork failed";
            return Outcome::Failed;
        }
        // It accepts clients after a few hundred milliseconds; give a loaded machine ten seconds.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            if (!process_.running()) {
                const std::string log = process_.err() + process_.out();
                if (log.find("Too many servers") != std::string::npos) return Outcome::NoSlot;
                if (log.find("already active") != std::string::npos) return Outcome::NameTaken;
                *error = "jackd exited: " + log;
                return Outcome::Failed;
            }
            if (jack_client_t* probe = openClient(clientName("probe"), name_)) {
                jack_client_close(probe);
                return Outcome::Started;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        *error = "jackd did not accept clients within 10 s: " + process_.err() + process_.out();
        process_.terminate();
        return Outcome::Failed;
    }

    std::string name_;
    int lockFd_ = -1;
    ChildProcess process_;
};

// The xruns JACK reported to the players of this test process: cycles the server could not run in time on
// a loaded machine, which leave a gap or a repeat in what a player records through no fault of the program
// under test. The server tells every client of one, so the player hears of them wherever they happen.
inline std::atomic<unsigned>& xrunsReported() {
    static std::atomic<unsigned> count{0};
    return count;
}

// A client with play_1.. outputs and rec_1.. inputs. Once armed it plays its signals from the next cycle on
// and records as many frames into preallocated memory.
class Player {
  public:
    ~Player() {
        if (client_) jack_client_close(client_);
    }
    bool open(const std::string& server, size_t channels, std::vector<std::vector<float>> signals,
              size_t recordFrames) {
        client_ = quillane::test::openClient(quillane::test::clientName("player"), server);
        if (!client_) return false;
        signals_ = std::move(signals);
        recorded_.assign(channels, std::vector<float>(recordFrames, 0.0f));
        recordFrames_ = recordFrames;
        for (size_t c = 1; c <= channels; ++c) {
            plays_.push_back(jack_port_register(client_, ("play_" + std::to_string(c)).c_str(),
                                                JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
            recs_.push_back(jack_port_register(client_, ("rec_" + std::to_string(c)).c_str(),
                                               JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
            if (!plays_.back() || !recs_.back()) return false;
        }
        return jack_set_process_callback(client_, process, this) == 0 &&
               jack_set_xrun_callback(client_, countXrun, nullptr) == 0 && jack_activate(client_) == 0;
    }
    bool recordFrom(const std::vector<std::string>& outputs) {
        for (size_t c = 0; c < outputs.size(); ++c)
            if (jack_connect(client_, outputs[c].c_str(), jack_port_name(recs_[c])) != 0) return false;
        return true;
    }
    void arm() { armed_.store(true, std::memory_order_release); }
    bool done() const { return done_.load(std::memory_order_acquire); }
    const std::vector<float>& recorded(size_t c) const { return recorded_[c]; }
    jack_client_t* client() const { return client_; }

  private:
    // On libjack's notification thread.
    static int countXrun(void*) {
        xrunsReported().fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    static int process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<Player*>(arg);
        const bool armed = self->armed_.load(std::memory_order_acquire);
        if (armed && self->position_ >= self->recordFrames_)
            self->done_.store(true, std::memory_order_release);
        const bool playing = armed && !self->done_.load(std::memory_order_relaxed);
        for (size_t c = 0; c < self->plays_.size(); ++c) {
            auto* out = static_cast<float*>(jack_port_get_buffer(self->plays_[c], frames));
            const auto* in = static_cast<const float*>(jack_port_get_buffer(self->recs_[c], frames));
            const std::vector<float>& signal = self->signals_[c];
            for (jack_nframes_t i = 0; i < frames; ++i) {
                const size_t at = self->position_ + i;
                out[i] = playing && at < signal.size() ? signal[at] : 0.0f;
                if (playing && at < self->recordFrames_) self->recorded_[c][at] = in[i];
            }
        }
        if (playing) self->position_ += frames;
        return 0;
    }

    jack_client_t* client_ = nullptr;
    std::vector<jack_port_t*> plays_, recs_;
    std::vector<std::vector<float>> signals_, recorded_;
    size_t recordFrames_ = 0, position_ = 0;
    std::atomic<bool> armed_{false}, done_{false};
};

} // namespace quillane::test
