// SPDX-License-Identifier: MIT
// The lines the LV2 user interface library and the editor process it starts say to each other over their
// socket pair, and the command line the one starts the other with: written and read here only, so that the
// two sides cannot drift apart. Standard library only (the UI library links neither Qt nor the platform).
// Plain functions, called on the host's UI thread in the library and on the editor's main thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace quillane::lv2::protocol {

// The editor's program, beside the UI library in the bundle, and its command line.
inline constexpr const char* kEditorProgram = "quillane-lv2-editor";
inline constexpr const char* kArgSocket = "--socket"; // the descriptor of the editor's end of the socket
inline constexpr const char* kArgParent = "--parent"; // the host's window to embed in, 0 for none
inline constexpr const char* kArgRate = "--rate";     // the host's sample rate, 0 when it told none
inline constexpr const char* kArgHost = "--host";     // the host's process id: the editor ends with it
inline constexpr const char* kArgUnit = "--unit";     // the unit bundle of an installed LV2 bundle
// The editor gets its end of the socket as this descriptor and nothing else of the host's.
inline constexpr int kEditorSocket = 3;

// The parameters that travel as "P index value" (reference, temperament, tonic, transposition): the
// plug-in's first control ports and the unit's first parameters, in the same order.
inline constexpr unsigned kParameterCount = 4;

// The lines without their ending '\n', which the sender adds. To the editor: "P i v" sets parameter i as host
// automation would, "R rate" is the plug-in's sample rate for the blocks that follow, "B n" is followed by n
// raw floats of one analysis block, "S"/"H" show or hide the editor's own window, "Q" ends the editor. From
// the editor: "W id width height" once its view is up, "P i v" when the view's controls change a parameter.
inline constexpr const char* kShow = "S";
inline constexpr const char* kHide = "H";
inline constexpr const char* kQuit = "Q";

// A parameter's value as text that reads back as the same float: the editor must see the fraction the
// plug-in sees (six decimals would make 2.9999998 a 3, whose whole part the plug-in does not read).
inline std::string parameterLine(unsigned index, float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    return "P " + std::to_string(index) + " " + text;
}

// The rate in full: the editor prepares its unit again only when the rate changes.
inline std::string rateLine(double rate) {
    char text[64];
    std::snprintf(text, sizeof text, "R %.17g", rate);
    return text;
}

inline std::string blockLine(std::uint32_t frames) {
    return "B " + std::to_string(frames);
}

inline std::string windowLine(unsigned long long id, int width, int height) {
    return "W " + std::to_string(id) + " " + std::to_string(width) + " " + std::to_string(height);
}

struct Parameter {
    unsigned index;
    float value;
};
struct Window {
    unsigned long long id;
    int width;
    int height;
};

// What a line says, when it is that line; an index or a frame count is checked by the side that reads it,
// against what it can take.
inline std::optional<Parameter> readParameter(const std::string& line) {
    Parameter p{};
    if (std::sscanf(line.c_str(), "P %u %f", &p.index, &p.value) != 2) return std::nullopt;
    return p;
}

inline std::optional<double> readRate(const std::string& line) {
    double rate = 0;
    if (std::sscanf(line.c_str(), "R %lf", &rate) != 1) return std::nullopt;
    return rate;
}

inline std::optional<unsigned long> readBlock(const std::string& line) {
    unsigned long frames = 0;
    if (std::sscanf(line.c_str(), "B %lu", &frames) != 1) return std::nullopt;
    return frames;
}

inline std::optional<Window> readWindow(const std::string& line) {
    Window w{};
    if (std::sscanf(line.c_str(), "W %llu %d %d", &w.id, &w.width, &w.height) != 3) return std::nullopt;
    return w;
}

} // namespace quillane::lv2::protocol
