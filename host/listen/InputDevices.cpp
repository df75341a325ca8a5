// SPDX-License-Identifier: MIT
// Input devices through QMediaDevices; the server probe with a plain socket, since Qt answers an empty list
// alike for a server without inputs and for no server at all. [main-thread]
#include "host/listen/InputDevices.h"

#include "host/HostEngine.h"
#include "host/listen/DefaultSource.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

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
    if (path.size() >= sizeof address.sun_path) {
        ::close(fd);
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

} // namespace

std::vector<InputDevice> inputDevices() {
    std::vector<InputDevice> devices;
    const std::string defaultName = defaultSourceName();
    for (const QAudioDevice& d : QMediaDevices::audioInputs()) {
        InputDevice device;
        device.id = d.id().toStdString();
        device.name = d.description().toStdString();
        const QAudioFormat format = d.preferredFormat();
        device.channels = format.channelCount() > 0 ? format.channelCount() : d.maximumChannelCount();
        device.sampleRate = format.sampleRate();
        device.isDefault = defaultName.empty() ? d.isDefault() : device.id == defaultName;
        devices.push_back(std::move(device));
    }
    return devices;
}

const InputDevice& chooseDevice(const std::vector<InputDevice>& devices, const std::string& text) {
    if (devices.empty()) throw HostError("no input device to listen to");
    if (text.empty()) {
        for (const InputDevice& d : devices)
            if (d.isDefault) return d;
        return devices.front();
    }
    std::size_t index = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), index);
    if (ec == std::errc() && end == text.data() + text.size()) {
        if (index < devices.size()) return devices[index];
        throw HostError("--device " + text + ": no such device (there are " + std::to_string(devices.size()) +
                        ", 0 to " + std::to_string(devices.size() - 1) + "; quillane listen --list-devices)");
    }
    const std::string wanted = lower(text);
    std::vector<const InputDevice*> matches;
    for (const InputDevice& d : devices) {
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
        first = first.substr(0, first.find_first_of(" \t"));
        if (first.starts_with("unix:")) first = first.substr(5);
        *where = first;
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
