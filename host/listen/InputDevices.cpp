// SPDX-License-Identifier: MIT
// Input devices as the sound server lists them, through libpulse (one connection, the server's information
// and its sources, then disconnect, all within a few seconds); the server probe with a plain socket, which
// tells a server that is not there from one that does not answer. [main-thread]
#include "host/listen/InputDevices.h"

#include "host/cli/Interrupts.h"
#include "host/errors/HostError.h"
#include "host/listen/PulseClient.h"

#include <pulse/introspect.h>
#include <pulse/proplist.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// How long the server has to answer a question.
constexpr int kAnswerSeconds = 3;
// How many sources over sources the feeding output is looked for through.
constexpr int kRouteSteps = 8;

// Works byte by byte. The cast keeps bytes above 127 from reaching tolower as negative values,
// which it does not accept; a letter that UTF-8 spells with several bytes is not folded as one
// letter.
std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool socketAnswers(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its closing zero must both fit, since the copy below takes size() + 1 bytes: a
    // path exactly as long as sun_path is already too long and counts as no answer.
    if (path.size() >= sizeof address.sun_path) {
        ::close(fd);
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Nothing is sent or read. The kernel completes the connection for a listening socket even
    // while the process behind it is stopped, so a hung server still answers here and an absent
    // one does not.
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

// Where a source's sound comes from: the output it is the monitor of, or the source a filter or remapping
// module built it over.
struct Route {
    std::string monitorOf, master;
};

// Filled by the two callbacks below while inputDevices() turns the loop. The two answers arrive
// separately, so the lists count as complete only once both flags are set.
struct Listing {
    std::string defaultName;
    std::vector<InputDevice> devices;
    std::map<std::string, Route> routes; // every source by its name, monitors too
    bool haveServer = false, haveSources = false;
};

void serverInfo(pa_context*, const pa_server_info* info, void* data) {
    auto* listing = static_cast<Listing*>(data);
    if (info != nullptr && info->default_source_name != nullptr)
        listing->defaultName = info->default_source_name;
    // Set for an answer without information too, so that the wait ends; defaultName then stays
    // empty.
    listing->haveServer = true;
}

void sourceInfo(pa_context*, const pa_source_info* info, int last, void* data) {
    auto* listing = static_cast<Listing*>(data);
    // libpulse calls this once per source with last at 0, then once more without a source:
    // positive at the end of the list, negative on an error. Either way nothing more comes, so the
    // wait may end.
    if (last != 0 || info == nullptr) {
        listing->haveSources = true;
        return;
    }
    Route route;
    if (info->monitor_of_sink != PA_INVALID_INDEX && info->monitor_of_sink_name != nullptr)
        route.monitorOf = info->monitor_of_sink_name;
    if (const char* master = pa_proplist_gets(info->proplist, PA_PROP_DEVICE_MASTER_DEVICE))
        route.master = master;
    // Recorded before monitors are turned away below: inputDevices() can tell that a filter is fed
    // by an output only if the monitor at the end of its chain is in this map.
    if (info->name != nullptr) listing->routes[info->name] = route;
    // What an output plays is not an input to tune with.
    if (info->monitor_of_sink != PA_INVALID_INDEX) return;
    listing->devices.push_back(inputDeviceOf(*info));
}

} // namespace

InputDevice inputDeviceOf(const pa_source_info& info) {
    InputDevice device;
    // A std::string must not be built from a null pointer, so a source without a name gets an
    // empty id.
    device.id = info.name != nullptr ? info.name : "";
    device.name = info.description != nullptr && *info.description ? info.description : device.id;
    device.channels = info.sample_spec.channels;
    device.sampleRate = int(info.sample_spec.rate);
    return device;
}

std::vector<InputDevice> inputDevices(std::string* problem) {
    std::string ignored;
    if (problem == nullptr) problem = &ignored;
    problem->clear();
    // One deadline for the connection and both questions together: when connecting takes 2 s, the
    // listing has 1 s left. The steady clock keeps a change of the system time from moving it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kAnswerSeconds);
    const auto keepWaiting = [until] { return !interrupted() && std::chrono::steady_clock::now() < until; };
    std::string where;
    const auto notAnswering = [&] {
        // Called for the place it writes to where, not for its answer; it has to run before the
        // text below is put together.
        soundServerAnswers(&where);
        return "the sound server does not answer (it took the connection at " + where +
               " but said nothing for " + std::to_string(kAnswerSeconds) + " s: is it stopped or hung?)";
    };
    PulseClient client;
    std::string error;
    if (!client.connect(keepWaiting, &error)) {
        // Asked before timedOut(), which is true after Ctrl-C as well because keepWaiting gives up
        // then too. problem stays empty, so an interruption is not blamed on the server.
        if (interrupted()) return {};
        if (client.timedOut())
            *problem = notAnswering();
        else if (!soundServerAnswers(&where))
            *problem = "no sound server is running (nothing answers at " + where +
                       "; start PulseAudio, or PipeWire with its PulseAudio service)";
        else
            *problem = "the sound server at " + where + " refused the connection (" + error + ")";
        return {};
    }
    // The requests below keep this object's address, so it has to outlive them: no return may come
    // between sending them and cancelling them.
    Listing listing;
    pa_operation* requests[] = {pa_context_get_server_info(client.context(), serverInfo, &listing),
                                pa_context_get_source_info_list(client.context(), sourceInfo, &listing)};
    const bool listed =
        client.runUntil([&] { return listing.haveServer && listing.haveSources; }, keepWaiting);
    for (pa_operation* request : requests)
        if (request != nullptr) {
            // A question still open at the deadline would write into listing, which is destroyed
            // before client is. Cancelling stops its callback; the unref then gives back the
            // reference the request call returned.
            pa_operation_cancel(request);
            pa_operation_unref(request);
        }
    if (!listed) {
        if (!interrupted())
            *problem = client.timedOut()
                           ? notAnswering()
                           : "the sound server failed while listing its inputs (" + client.lastError() + ")";
        return {};
    }
    for (InputDevice& d : listing.devices) {
        d.isDefault = d.id == listing.defaultName;
        // Down the chain of masters to a monitor, if there is one; a few steps at most, whatever the server
        // says.
        std::string source = d.id;
        // Say "echo" has the master "out.monitor", which monitors "out". Step 0 finds no monitorOf
        // and moves to "out.monitor"; step 1 sets fedBy to "out" and the loop ends. A plain
        // microphone has no master, so the next lookup finds nothing and breaks. The step limit
        // ends a chain that leads back to itself.
        for (int step = 0; step < kRouteSteps && d.fedBy.empty(); ++step) {
            const auto route = listing.routes.find(source);
            if (route == listing.routes.end()) break;
            d.fedBy = route->second.monitorOf;
            source = route->second.master;
        }
    }
    return listing.devices;
}

// The result refers into devices, so the caller must keep that vector alive and unchanged while
// using it.
const InputDevice& chooseDevice(const std::vector<InputDevice>& devices, const std::string& text) {
    if (devices.empty()) throw HostError("no input device to listen to");
    if (text.empty()) {
        for (const InputDevice& d : devices)
            if (d.isDefault) return d;
        return devices.front();
    }
    std::size_t index = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), index);
    // Only a text that is a number to its last character is an index. "2" is one; "2i2" stops at
    // the "i" and is searched as a name, as are "-1" and a number too large for size_t.
    if (ec == std::errc() && end == text.data() + text.size()) {
        if (index < devices.size()) return devices[index];
        // An index out of range is final and not tried as a name. The list is not empty here, so
        // size() - 1 cannot wrap.
        throw HostError("--device " + text + ": no such device (there are " + std::to_string(devices.size()) +
                        ", 0 to " + std::to_string(devices.size() - 1) + "; quillane listen --list-devices)");
    }
    const std::string wanted = lower(text);
    std::vector<const InputDevice*> matches;
    for (const InputDevice& d : devices) {
        // Returns even when earlier devices already matched in part: with "USB Mic 2" listed
        // before "USB Mic", the text "usb mic" picks the second. Of two devices with the same name
        // the first wins.
        if (lower(d.name) == wanted || lower(d.id) == wanted) return d; // an exact name beats parts of others
        if (lower(d.name).find(wanted) != std::string::npos || lower(d.id).find(wanted) != std::string::npos)
            matches.push_back(&d);
    }
    if (matches.size() == 1) return *matches.front();
    if (matches.empty())
        throw HostError("--device " + text +
                        ": no input device has that in its name (quillane listen "
                        "--list-devices)");
    std::string names;
    for (const InputDevice* d : matches)
        names += (names.empty() ? "\"" : ", \"") + d->name + "\"";
    throw HostError("--device " + text + ": more than one input device matches (" + names + ")");
}

bool soundServerAnswers(std::string* where) {
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server) {
        // The first of a list of addresses; "unix:PATH" or a path is a local socket.
        std::string first = server;
        // Without a blank the search gives npos, and substr then keeps the whole text.
        first = first.substr(0, first.find_first_of(" \t"));
        if (first.starts_with("unix:")) first = first.substr(5);
        *where = first;
        // What is left without a leading slash, such as "tcp:host", is not probed.
        if (first.empty() || first.front() != '/') return true;
        return socketAnswers(first);
    }
    std::string path;
    if (const char* runtime = std::getenv("PULSE_RUNTIME_PATH"); runtime && *runtime)
        path = std::string(runtime) + "/native";
    else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg)
        path = std::string(xdg) + "/pulse/native";
    else
        path = "/run/user/" + std::to_string(::getuid()) + "/pulse/native";
    *where = path;
    return socketAnswers(path);
}

std::string deviceTable(const std::vector<InputDevice>& devices) {
    std::string table;
    char line[64];
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const InputDevice& d = devices[i];
        // Only the short number parts go through the fixed buffer; name and id are appended
        // directly, so their length does not matter. A row reads "*  0  Mic  (1 channel, 48000 Hz)
        // id".
        std::snprintf(line, sizeof line, "%c %2zu  ", d.isDefault ? '*' : ' ', i);
        table += line;
        table += d.name;
        std::snprintf(line, sizeof line, "  (%d channel%s, %d Hz)", d.channels, d.channels == 1 ? "" : "s",
                      d.sampleRate);
        table += line;
        table += "  " + d.id + "\n";
    }
    return table;
}
