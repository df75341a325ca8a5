// SPDX-License-Identifier: MIT
// What a run of the unit is told, as a plain value: which unit, which audio, how it is rendered, and the
// settings a host makes on the unit. The command line fills it (host/cli/HostOptionTable.h); the engine,
// the analyser and the session read it. [main-thread]
#pragma once

#include "core/EstimatorChoice.h"
#include "host/engine/HostEngine.h"
#include "unit/TunerUnitProperties.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The settings a run is asked to make on the unit before the audio starts (a preset first, then each single
// setting) and where it saves them. The vocabulary: requested settings are the command line's, the unit's
// settings are made on the unit and read back from it (UnitSettings), kept settings are what tune, live and
// listen keep between runs (KeptSettings).
struct RequestedSettings {
    std::optional<Float32> referencePitch; // hertz
    // A temperament number (0 ... 31) or a name, matched against the view's tuning pop-up once the view
    // exists; kept as written until then.
    std::optional<std::string> tuning;
    std::optional<int> tonic;     // pitch class 0 ... 11
    std::optional<int> transpose; // semitones -11 ... 11
    // --estimator: the one whose estimates analyze and report log and tune and listen show in the terminal
    // (the editor view always shows the faithful one); unset: the kept one, or the faithful one.
    std::optional<quillane::EstimatorChoice::Kind> estimator;
    std::string presetIn;  // --preset: class info to restore
    std::string presetOut; // --save-preset: where the unit's class info goes at the end
    // tune, live and listen restore the settings the last run kept and keep theirs (not with --no-settings).
    bool remember = false;
};

class RunTemperament;

struct HostOptions {
    HostEngine::Options engine;
    RequestedSettings settings;
    UInt32 framesPerCall = 512;
    bool framesPerCallGiven = false; // --frames-per-call was given (analyze renders larger calls otherwise)
    bool fast = false;               // as fast as it can, the view's clock following the media time
    bool gui = false;                // the editor in a window
    std::optional<std::string> view; // with --gui: "stage" or "editor", the window shown first
    std::string file;                // empty: the built-in demo (tune only)
    std::vector<std::string> files;  // every FILE, in the order given (analyze takes several)
    unsigned jobs = 0;               // analyze -j N: files processed at once; 0 for the number of cores
    bool csv = false;                // analyze --format csv (else json)
    std::optional<double> at;        // snapshot: seconds of audio before the picture
    std::string output;              // snapshot: the PNG file
    bool help = false;
    // --scala, --kbm: a Scala scale as this run's temperament, kept installed while any copy lives.
    std::string scalaFile, kbmFile;
    std::shared_ptr<const RunTemperament> runTemperament;
};

// Limits the host checks, the parameters' own ranges as the unit publishes them.
inline constexpr Float32 kMinReferencePitch = kTunerParameterRanges[kParam_ReferencePitch].minValue;
inline constexpr Float32 kMaxReferencePitch = kTunerParameterRanges[kParam_ReferencePitch].maxValue;
inline constexpr int kMaxTuning = quillane::TunerParameters::kHighestTuning;
inline constexpr int kMaxTonic = quillane::TunerParameters::kHighestTonic;
inline constexpr int kMaxTranspose = quillane::TunerParameters::kHighestTranspose;
inline constexpr UInt32 kMaxFramesPerCall = 8192;
inline constexpr unsigned kMaxJobs = 1024;

// The reference pitch's range as the texts write it: "349 to 499.9".
std::string referencePitchRange();
