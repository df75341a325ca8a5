// SPDX-License-Identifier: MIT
// The options of tune, analyze and snapshot: which unit, which audio, how it is rendered, and the settings a
// host makes on the unit. Parsing checks every value and its range; a bad one throws HostError with one line
// that names the option and its range. [main-thread]
#pragma once

#include "host/HostEngine.h"
#include "host/OptionSpec.h"
#include "unit/TunerUnitProperties.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the host sets on the unit before the audio starts: a preset first, then each single setting.
struct TunerSettings {
    std::optional<Float32> referencePitch; // hertz
    // A temperament number (0 ... 31) or a name, matched against the view's tuning pop-up once the view
    // exists; kept as written until then.
    std::optional<std::string> tuning;
    std::optional<int> tonic;     // pitch class 0 ... 11
    std::optional<int> transpose; // semitones -11 ... 11
    std::string presetIn;         // --preset: class info to restore
    std::string presetOut;        // --save-preset: where the unit's class info goes at the end
    // tune, live and listen restore the settings the last run kept and keep theirs (not with --no-settings).
    bool remember = false;
};

class RunTemperament;

struct HostOptions {
    HostEngine::Options engine;
    TunerSettings settings;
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

// Which options a command takes besides the common ones (--unit, --legacy, the settings, --preset,
// --save-preset, --frames-per-call).
enum HostOptionSet : unsigned {
    kOptionFast = 1u << 0,
    kOptionGui = 1u << 1,
    kOptionAt = 1u << 2,
    kOptionOutput = 1u << 3,
    kOptionFileRequired = 1u << 4,   // else FILE may be left out
    kOptionManyFiles = 1u << 5,      // FILE... with -j N
    kOptionOptionalOutput = 1u << 6, // -o FILE may be given
    kOptionFormat = 1u << 7,         // --format json|csv
};

// Each command's set, which its parser is given and the listing of its options reads.
inline constexpr unsigned kTuneOptionSet = kOptionFast | kOptionGui;
inline constexpr unsigned kAnalyzeOptionSet = kOptionFileRequired | kOptionManyFiles | kOptionFormat;
inline constexpr unsigned kReportOptionSet = kOptionFileRequired | kOptionManyFiles | kOptionOptionalOutput;
inline constexpr unsigned kSnapshotOptionSet = kOptionFileRequired | kOptionAt | kOptionOutput;
inline constexpr unsigned kListenOptionSet = kOptionGui; // besides listen's own
inline constexpr unsigned kLiveOptionSet = kOptionGui;   // besides live's own

// Every option parseHostOptions accepts with that set, in the order of its help text. It refuses any other.
std::vector<OptionSpec> hostOptionSpecs(unsigned optionSet);

HostOptions parseHostOptions(const std::string& command, const std::vector<std::string>& args,
                             unsigned optionSet);

// A file name as an option or argument names it: refused (UsageError) when it is empty or longer than the
// system allows. what: "--preset", "analyze: FILE".
void checkFileName(const std::string& what, const std::string& path);

// The unit bundle opened unless --unit says otherwise: the installed one, or the build tree's.
std::string defaultUnitBundle();

// The reference pitch's range as the texts write it: "349 to 499.9".
std::string referencePitchRange();

// The option lines of the help text common to the three commands.
extern const char* const kSettingsUsage;

// "C", "c#", "C♯", "Db", "D♭", ... (or 0 ... 11) as a pitch class; nullopt for anything else.
std::optional<int> parseTonic(const std::string& text);

// Limits the host checks, the parameters' own ranges as the unit publishes them.
inline constexpr Float32 kMinReferencePitch = kTunerParameterRanges[kParam_ReferencePitch].minValue;
inline constexpr Float32 kMaxReferencePitch = kTunerParameterRanges[kParam_ReferencePitch].maxValue;
inline constexpr int kMaxTuning = quillane::TunerParameters::kHighestTuning;
inline constexpr int kMaxTonic = quillane::TunerParameters::kHighestTonic;
inline constexpr int kMaxTranspose = quillane::TunerParameters::kHighestTranspose;
inline constexpr UInt32 kMaxFramesPerCall = 8192;
inline constexpr unsigned kMaxJobs = 1024;
