// SPDX-License-Identifier: MIT
// The JACK client of a live session. start(), stop() and poll() run on the main thread; process() on JACK's
// process thread; the buffer-size and sample-rate callbacks on its notification thread; serverShutDown() on
// whichever thread libjack notices the server leaving.
#include "host/live/LiveSession.h"

#include <jack/jack.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

// Parses the live options and runs one JACK client from opening to closing. start() opens the
// client, registers the ports, prepares the gate, sets the callbacks and only then activates;
// stop() ends it through closeClient(), which also cleans up after a failed start. Once active,
// JACK drives process(), which copies inputs to outputs and hands the output buffers to the gate.
// Trouble on JACK's threads reaches the main thread through shutDown_ and the gate's failure,
// which poll() turns into state_ and message_. The port and buffer vectors keep their size from
// activation until the client is closed, so process() uses them without a lock.
const char* const kNoJackServerMessage = "no JACK server is running (start one with `jackd -d dummy` or use "
                                         "PipeWire's JACK support: `pw-jack quillane live`)";

namespace {

jack_client_t* jackClient(void* client) {
    return static_cast<jack_client_t*>(client);
}
jack_port_t* jackPort(void* port) {
    return static_cast<jack_port_t*>(port);
}

void silentJackError(const char*) {}

} // namespace

LiveSession::LiveSession(InPlaceRenderer& renderer) : gate_(renderer) {}

LiveSession::~LiveSession() {
    stop();
}

bool LiveSession::start(const LiveOptions& options, std::string* error) {
    if (client_) {
        *error = "the live session is running already";
        return false;
    }
    if (options.channels < 1 || options.channels > kLiveMaxChannels) {
        *error = "a live session has 1 to " + std::to_string(kLiveMaxChannels) + " channels, not " +
                 std::to_string(options.channels);
        return false;
    }
    // jack_client_name_size() counts the terminating null, so the longest usable name is one
    // character shorter and a name of exactly that size is refused.
    if (options.clientName.empty() || options.clientName.size() >= size_t(jack_client_name_size())) {
        *error = "a JACK client name has 1 to " + std::to_string(jack_client_name_size() - 1) + " characters";
        return false;
    }
    message_.clear();
    // Relaxed is enough here: no client is open, so no callback can be looking at the flag.
    shutDown_.store(false, std::memory_order_relaxed);

    // libjack reports a missing server, and a server that goes away, on stderr in several lines of its own;
    // the session says each in one line, so libjack stays quiet until the client is closed.
    int flags = JackNoStartServer;
    // Without this flag jack_client_open() does not look at the server name passed as its extra
    // argument.
    if (!options.serverName.empty()) flags |= JackServerName;
    jack_status_t status{};
    // The error function belongs to the whole process, not to one client, so the present one is
    // kept to be put back, either just below when opening fails or in closeClient().
    previousErrorFunction_ = jack_error_callback;
    jack_set_error_function(silentJackError);
    jack_client_t* client = options.serverName.empty()
                                ? jack_client_open(options.clientName.c_str(), jack_options_t(flags), &status)
                                : jack_client_open(options.clientName.c_str(), jack_options_t(flags), &status,
                                                   options.serverName.c_str());
    if (!client) {
        jack_set_error_function(previousErrorFunction_);
        std::string server = options.serverName;
        // With no name in the options libjack itself goes by this variable, so the message names
        // the server that was really tried.
        if (server.empty() && std::getenv("JACK_DEFAULT_SERVER")) server = std::getenv("JACK_DEFAULT_SERVER");
        if (status & JackServerFailed) {
            *error = kNoJackServerMessage;
            // Only the opening words are swapped, which keeps the advice in brackets: a server
            // "studio" gives "no JACK server named "studio" is running (start one with ...".
            // kNoJackServerMessage must therefore begin with exactly the words measured here.
            if (!server.empty() && server != "default")
                error->replace(0, std::strlen("no JACK server is running"),
                               "no JACK server named \"" + server + "\" is running");
        } else if (status & JackVersionError) {
            *error = "the JACK server speaks another protocol version than this program's libjack";
        } else {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%x", unsigned(status));
            *error = "JACK refused the client \"" + options.clientName + "\" (status " + hex + ")";
        }
        return false;
    }
    // From here on a failure has to go through closeClient(), which needs client_ to close the
    // client and to restore the error function.
    client_ = client;
    // Taken from JACK rather than from the options, since JACK may have changed the name to make
    // it unique; connectSources() recognises our own ports by it.
    clientName_ = jack_get_client_name(client);

    for (uint32_t c = 1; c <= options.channels; ++c) {
        const std::string in = "in_" + std::to_string(c), out = "out_" + std::to_string(c);
        jack_port_t* inPort =
            jack_port_register(client, in.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_port_t* outPort =
            jack_port_register(client, out.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (!inPort || !outPort) {
            *error = "JACK could not register the port " + clientName_ + ":" + (inPort ? out : in);
            closeClient();
            return false;
        }
        inputs_.push_back(inPort);
        outputs_.push_back(outPort);
    }
    // Sized now so that process() never allocates; it also takes its channel count from this
    // vector.
    buffers_.assign(options.channels, nullptr);

    std::string why;
    // Comes before activation, so that the gate is already open when the first process() call
    // arrives.
    if (!gate_.prepare(jack_get_sample_rate(client), jack_get_buffer_size(client), options.channels, &why)) {
        *error = "the renderer cannot run at the JACK server's " +
                 std::to_string(jack_get_sample_rate(client)) + " Hz and " +
                 std::to_string(jack_get_buffer_size(client)) + " frames: " + why;
        closeClient();
        return false;
    }
    // JACK takes callbacks only while the client is inactive, so all of them, the shutdown handler
    // included, are set before jack_activate().
    if (jack_set_process_callback(client, process, this) != 0 ||
        jack_set_buffer_size_callback(client, bufferSizeChanged, this) != 0 ||
        jack_set_sample_rate_callback(client, sampleRateChanged, this) != 0) {
        *error = "JACK refused the live session's callbacks";
        closeClient();
        return false;
    }
    jack_on_shutdown(client, serverShutDown, this);
    if (jack_activate(client) != 0) {
        *error = "JACK could not activate the client " + clientName_;
        closeClient();
        return false;
    }
    active_ = true;
    state_ = State::Running;
    // Connections can be made only between ports of active clients, which is why this comes last.
    // stop() polls and may leave ServerShutDown behind, so state_ is then set to Closed: a failed
    // start() counts as not started.
    if (!connectSources(options.connect, error)) {
        stop();
        state_ = State::Closed;
        return false;
    }
    return true;
}

void LiveSession::stop() {
    if (!client_) return;
    poll();
    if (shutDown_.load(std::memory_order_acquire)) {
        // The server has gone: there is nothing left to deactivate or to tell it. libjack takes its half of
        // the client down itself on the thread that told us, after serverShutDown() returns, and a
        // jack_client_close() that comes meanwhile can wait forever on a lock inside libjack (a busy machine
        // shows it about once in a hundred shutdowns). So the client is left to libjack, which holds it until
        // the process ends, and libjack stays quiet about the server it has lost.
        gate_.close();
        client_ = nullptr;
        inputs_.clear();
        outputs_.clear();
        buffers_.clear();
    } else {
        if (active_) jack_deactivate(jackClient(client_));
        closeClient();
    }
    active_ = false;
    if (state_ == State::Running) state_ = State::Closed;
}

// Leaving Running is final until the next start(): later calls repeat the first outcome found.
// When the server has gone and the renderer has failed too, the shutdown is the one reported.
LiveSession::State LiveSession::poll() {
    if (state_ != State::Running) return state_;
    std::string why;
    // Pairs with the release store in serverShutDown().
    if (shutDown_.load(std::memory_order_acquire)) {
        state_ = State::ServerShutDown;
        message_ = "the JACK server shut down; the live session has stopped";
    } else if (gate_.failed(&why)) {
        state_ = State::Failed;
        message_ = why;
    }
    return state_;
}

std::vector<std::string> LiveSession::inputPortNames() const {
    std::vector<std::string> names;
    for (void* port : inputs_)
        names.emplace_back(jack_port_name(jackPort(port)));
    return names;
}

std::vector<std::string> LiveSession::outputPortNames() const {
    std::vector<std::string> names;
    for (void* port : outputs_)
        names.emplace_back(jack_port_name(jackPort(port)));
    return names;
}

// Runs once per JACK cycle and must not block or allocate. arg is the session given when the
// callback was set.
int LiveSession::process(uint32_t frames, void* arg) {
    auto* self = static_cast<LiveSession*>(arg);
    const size_t channels = self->buffers_.size();
    // 1. Pass-through: each output carries its input bit for bit, whatever the renderer then does in place.
    for (size_t c = 0; c < channels; ++c) {
        const void* in = jack_port_get_buffer(jackPort(self->inputs_[c]), frames);
        auto* out = static_cast<float*>(jack_port_get_buffer(jackPort(self->outputs_[c]), frames));
        // memcpy() must not be given overlapping ranges, so nothing is copied if JACK hands out
        // one buffer for both ports.
        if (out != in) std::memcpy(out, in, frames * sizeof(float));
        // Refreshed every cycle, because JACK does not promise the same port buffer from one cycle
        // to the next.
        self->buffers_[c] = out;
    }
    // 2. The renderer, in place on the outputs (skipped while it is being re-prepared).
    self->gate_.render(self->buffers_.data(), frames);
    // A non-zero answer would report an error to JACK. A skipped render is none, as the outputs
    // already carry the input.
    return 0;
}

// Answers 0 even when the renderer cannot follow; the gate remembers the failure and poll()
// reports it on the main thread.
int LiveSession::bufferSizeChanged(uint32_t frames, void* arg) {
    static_cast<LiveSession*>(arg)->gate_.bufferSizeChanged(frames);
    return 0;
}

int LiveSession::sampleRateChanged(uint32_t rate, void* arg) {
    static_cast<LiveSession*>(arg)->gate_.sampleRateChanged(double(rate));
    return 0;
}

// Does no more than set the flag, as libjack is not to be called from this handler; the main
// thread does the cleaning up in stop().
void LiveSession::serverShutDown(void* arg) {
    static_cast<LiveSession*>(arg)->shutDown_.store(true, std::memory_order_release);
}

// Collects the sources of all patterns before connecting the first one, so a pattern that is
// refused leaves no connection behind.
bool LiveSession::connectSources(const std::vector<std::string>& patterns, std::string* error) {
    jack_client_t* client = jackClient(client_);
    const std::string own = clientName_ + ":";
    std::vector<std::string> sources;
    for (const std::string& pattern : patterns) {
        // An exact name first: as a regular expression "system:capture_1" would also match capture_10.
        if (jack_port_t* port = jack_port_by_name(client, pattern.c_str())) {
            if (!(jack_port_flags(port) & JackPortIsOutput) || jack_port_is_mine(client, port)) {
                *error = "--connect " + pattern + ": not a source; name another client's output port, such " +
                         "as system:capture_1";
                return false;
            }
            sources.push_back(pattern);
            continue;
        }
        const char** ports =
            jack_get_ports(client, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        size_t matched = 0;
        for (size_t i = 0; ports && ports[i]; ++i) {
            // The colon in own matters: with a client "quillane", the ports of another client
            // "quillane-2" are still accepted.
            if (std::string_view(ports[i]).starts_with(own)) continue;
            // Copied into a string, because the list is freed below.
            sources.emplace_back(ports[i]);
            matched += 1;
        }
        if (ports) jack_free(ports);
        if (matched == 0) {
            *error = "--connect " + pattern + ": no JACK audio output port has that name or matches it";
            return false;
        }
    }
    // Reached only without patterns, since a pattern that adds no source has already failed. It
    // also keeps the modulo below from dividing by zero.
    if (sources.empty()) return true;
    // Deal the sources to the inputs in turn until every input and every source has its connection.
    const size_t inputs = inputs_.size(), connections = std::max(inputs, sources.size());
    // With 2 inputs, one source gives 2 connections, to in_1 and in_2; three sources give 3, to
    // in_1, in_2 and in_1 again.
    for (size_t i = 0; i < connections; ++i) {
        const std::string& from = sources[i % sources.size()];
        const char* to = jack_port_name(jackPort(inputs_[i % inputs]));
        const int result = jack_connect(client, from.c_str(), to);
        // EEXIST means the connection is there already, as when two patterns match the same port
        // and both turns fall on the same input.
        if (result != 0 && result != EEXIST) {
            *error = "JACK could not connect " + from + " to " + to;
            return false;
        }
    }
    return true;
}

// The order matters: closing the gate waits for a render() in progress, closing the client ends
// the process() calls, and only then may the vectors they read be cleared. The error function
// comes back last, so libjack stays quiet while closing.
void LiveSession::closeClient() {
    gate_.close();
    if (client_) {
        jack_client_close(jackClient(client_));
        jack_set_error_function(previousErrorFunction_);
    }
    client_ = nullptr;
    inputs_.clear();
    outputs_.clear();
    buffers_.clear();
}
