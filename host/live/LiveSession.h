// SPDX-License-Identifier: MIT
// A live session in a JACK graph: one JACK client whose process callback copies each input port to its output
// port and renders an InPlaceRenderer in place on the outputs. [main-thread]; the callbacks run on JACK's
// threads.
#pragma once

#include "host/cli/LiveOptions.h"
#include "host/engine/InPlaceRenderer.h"
#include "host/live/LiveRenderGate.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// How a host uses it (the `quillane live` command). The renderer's prepare() sets the unit's stream formats
// and kAudioUnitProperty_MaximumFramesPerSlice and initializes it; render() calls AudioUnitRender in place on
// the buffers; sampleRateChanged() uninitializes, sets the new rate, initializes and resets.
//
//     LiveOptions options;
//     std::string error;
//     if (!takeLiveOptions(args, &options, &error)) throw HostError(error); // leaves --gui, --unit...
//     UnitRenderer renderer(engine);
//     LiveSession session(renderer);
//     if (!session.start(options, &error)) throw HostError(error); // "no JACK server is running (...)"
//     while (session.poll() == LiveSession::State::Running && !interrupted)
//         showTheReadout(); // or a turn of the window's run loop
//     session.stop();
//     if (session.poll() != LiveSession::State::Closed) throw HostError(session.message());
//
// --connect: every PORT names JACK output ports, exactly or as a regular expression (JACK's own matching,
// in JACK's port order); our own ports never match. A pattern longer than 512 bytes, with groups nested
// deeper than 16, or with more than two repetition counts {m,n} or one above 16 is refused as a usage error:
// the C library's matcher would crash or take minutes on it. The matched sources, in the order given, are
// dealt to the inputs in turn, and when there are fewer sources than inputs they are dealt again: one source
// (a mono instrument) feeds every input, N sources feed in_1 ... in_N one each, and sources beyond the last
// input start over at in_1 (JACK mixes them).

// The one line a host prints when no server is there to join.
extern const char* const kNoJackServerMessage;

class LiveSession {
  public:
    enum class State {
        Closed,         // not started, or stopped
        Running,        // active in the graph
        ServerShutDown, // the server went away; message() says so, stop() cleans up
        Failed          // the renderer could not follow a change of the server; message() says why
    };

    explicit LiveSession(InPlaceRenderer& renderer); // the renderer outlives the session
    ~LiveSession();                                  // stops
    LiveSession(const LiveSession&) = delete;
    LiveSession& operator=(const LiveSession&) = delete;

    // Opens the client (never starting a server), registers in_1.. and out_1.., prepares the renderer at the
    // server's rate and period, activates and makes the --connect connections. Answers false with a one-line
    // reason, leaving nothing open.
    bool start(const LiveOptions& options, std::string* error);
    // Deactivates and closes the client; the renderer is not called any more when it returns.
    void stop();
    // What became of the session since start(); cheap, meant to be called in the host's loop.
    State poll();
    const std::string& message() const { return message_; }

    // The name JACK gave the client (it appends a number when the name is taken), and its port names.
    const std::string& clientName() const { return clientName_; }
    std::vector<std::string> inputPortNames() const;
    std::vector<std::string> outputPortNames() const;
    double sampleRate() const { return gate_.sampleRate(); }

  private:
    static int process(uint32_t frames, void* arg);
    static int bufferSizeChanged(uint32_t frames, void* arg);
    static int sampleRateChanged(uint32_t rate, void* arg);
    static void serverShutDown(void* arg);
    bool connectSources(const std::vector<std::string>& patterns, std::string* error);
    void closeClient();

    LiveRenderGate gate_;
    void* client_ = nullptr; // jack_client_t*, kept out of this header so hosts need no JACK headers
    std::vector<void*> inputs_, outputs_; // jack_port_t*
    std::vector<float*> buffers_;         // the output buffers of the current cycle, for render()
    std::string clientName_;
    std::string message_;
    State state_ = State::Closed;
    bool active_ = false;
    std::atomic<bool> shutDown_{false};
    void (*previousErrorFunction_)(const char*) = nullptr; // libjack's, put back when the client closes
};
