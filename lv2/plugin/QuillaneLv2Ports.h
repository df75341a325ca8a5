// SPDX-License-Identifier: MIT
// What the tuner's LV2 plug-ins publish: their URIs, the port symbols, the order of the ports and the size
// of the analysis-block port. Shared by the plug-in, the tool that writes its Turtle data and the tests.
// Plain constants.
#pragma once

#include <cstdint>

namespace quillane::lv2 {

inline constexpr const char* kMonoUri = "https://quillane.org/lv2/tuner-mono";
inline constexpr const char* kStereoUri = "https://quillane.org/lv2/tuner-stereo";

inline constexpr const char* kUiUri = "https://quillane.org/lv2/tuner-ui";
inline constexpr const char* kUiModuleFileName = "quillane_ui.so";

inline constexpr const char* kSymbolReference = "reference";
inline constexpr const char* kSymbolTemperament = "temperament";
inline constexpr const char* kSymbolTonic = "tonic";
inline constexpr const char* kSymbolTransposition = "transposition";
inline constexpr const char* kSymbolFrequency = "frequency";
inline constexpr const char* kSymbolNote = "note";
inline constexpr const char* kSymbolDeviation = "deviation";
inline constexpr const char* kSymbolIdeal = "ideal";
inline constexpr const char* kSymbolLevel = "level";
inline constexpr const char* kSymbolLocked = "locked";
inline constexpr const char* kSymbolLatency = "latency";
inline constexpr const char* kSymbolNotify = "notify";
inline constexpr const char* kSymbolControl = "control";
inline constexpr const char* kSymbolEstimator = "estimator";

// After the channels' audio inputs and then their outputs, the ports come in this order. A new port comes
// last: hosts and their saved sessions know the ports by these indices.
enum ControlPort : std::uint32_t {
    kReference,
    kTemperament,
    kTonic,
    kTransposition,
    kFrequency,
    kNote,
    kDeviation,
    kIdeal,
    kLevel,
    kLocked,
    kLatency,
    kNotify,
    kControl,   // atom input: the host's transport (time:Position)
    kEstimator, // which estimator drives the outputs: 0 faithful (the default), 1 precise
    kControlPortCount
};
inline constexpr std::uint32_t portIndex(std::uint32_t channels, ControlPort p) {
    return 2 * channels + p;
}

// The analysis-block port carries one atom:Vector of floats per finished block. A block is 3/55 s of audio:
// 10472 floats at 192 kHz. The minimum buffer holds several such blocks with their event headers, as a long
// run() at a low rate can finish; a block that does not fit is left out of the port (never out of the
// outputs).
inline constexpr std::uint32_t kNotifyMinimumBytes = 131072;

// The user interface tells the plug-in on the control port that it is open, with an object of type
// kUiOpenUri sent at least every kUiRenewSeconds while it is, and one of type kUiClosedUri as it closes. The
// blocks go to the block port only while the last opening came within kUiLeaseSeconds of audio: a host that
// restores a session without opening the interface, or loses one without its closing message, copies no
// blocks, and nothing is kept in the plug-in's state. The lease outlasts several renewals, so that a busy
// user-interface thread loses no blocks.
inline constexpr const char* kUiOpenUri = "https://quillane.org/lv2/tuner#uiOpen";
inline constexpr const char* kUiClosedUri = "https://quillane.org/lv2/tuner#uiClosed";
inline constexpr double kUiRenewSeconds = 0.25;
inline constexpr double kUiLeaseSeconds = 2.0;

} // namespace quillane::lv2
