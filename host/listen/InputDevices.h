// SPDX-License-Identifier: MIT
// The input devices of the desktop's sound server (PulseAudio, or PipeWire's PulseAudio service) as the
// server lists them, and the choice of one by --device. [main-thread]
#pragma once

#include <string>
#include <vector>

struct InputDevice {
    std::string id;   // the sound server's own name of the source ("alsa_input.usb-...", "sink.monitor")
    std::string name; // its description, as desktops show it
    int channels = 0;
    int sampleRate = 0; // the native rate, hertz
    bool isDefault = false;
    // The output whose sound this input records (its own name), when the server says so: a source over an
    // output's monitor. What plays there is heard here.
    std::string fedBy;
};

struct pa_source_info;

// A source as the server describes it: its name, its description (the name when it has none), its channels
// and native rate. Whether it is an input to tune with (no output's monitor) is the caller's to ask.
InputDevice inputDeviceOf(const pa_source_info& info);

// Every input the sound server offers, in its order (the monitors of its outputs left out). Empty when
// there is none, when there is no server, when it does not answer within a few seconds, or on Ctrl-C;
// problem, where given, then says which of the two in between it was (one line), and stays empty for none.
std::vector<InputDevice> inputDevices(std::string* problem = nullptr);

// The device an index into the list ("0", "1", ...) or a case-insensitive part of its name or id names;
// the default device for an empty text. Throws HostError with one line when none matches, or several do.
const InputDevice& chooseDevice(const std::vector<InputDevice>& devices, const std::string& text);

// Whether something answers where the PulseAudio clients look for their server ($PULSE_SERVER,
// $PULSE_RUNTIME_PATH/native, $XDG_RUNTIME_DIR/pulse/native); where names that place. A server on a
// network address is taken to answer.
bool soundServerAnswers(std::string* where);

// The lines of --list-devices: index, name, channels, native rate, the default marked.
std::string deviceTable(const std::vector<InputDevice>& devices);
