// SPDX-License-Identifier: MIT
// The options of tune, analyze, report, snapshot, live and listen as the command line writes them, read into
// a plain HostOptions. Parsing checks every value and its range; a bad one throws UsageError with one line
// that names the option and its range. [main-thread]
#pragma once

#include "host/cli/OptionSpec.h"
#include "host/engine/HostOptions.h"

#include <optional>
#include <string>
#include <vector>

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
    kOptionEstimator = 1u << 8,      // --estimator faithful|precise
    kOptionView = 1u << 9,           // --view stage|editor without --gui (the picture of snapshot)
};

// Each command's set, which its parser is given and the listing of its options reads.
inline constexpr unsigned kTuneOptionSet = kOptionFast | kOptionGui | kOptionEstimator;
inline constexpr unsigned kAnalyzeOptionSet =
    kOptionFileRequired | kOptionManyFiles | kOptionFormat | kOptionEstimator;
inline constexpr unsigned kReportOptionSet =
    kOptionFileRequired | kOptionManyFiles | kOptionOptionalOutput | kOptionEstimator;
inline constexpr unsigned kSnapshotOptionSet = kOptionFileRequired | kOptionAt | kOptionOutput | kOptionView;
inline constexpr unsigned kListenOptionSet = kOptionGui | kOptionEstimator; // besides listen's own
inline constexpr unsigned kLiveOptionSet = kOptionGui;                      // besides live's own

// Every option parseHostOptions accepts with that set, in the order of its help text. It refuses any other.
std::vector<OptionSpec> hostOptionSpecs(unsigned optionSet);

HostOptions parseHostOptions(const std::string& command, const std::vector<std::string>& args,
                             unsigned optionSet);

// A file name as an option or argument names it: refused (UsageError) when it is empty or longer than the
// system allows. what: "--preset", "analyze: FILE".
void checkFileName(const std::string& what, const std::string& path);

// The unit bundle opened unless --unit says otherwise: the installed one, or the build tree's.
std::string defaultUnitBundle();

// The option lines of the help text common to the three commands.
extern const char* const kSettingsUsage;

// "C", "c#", "C♯", "Db", "D♭", ... (or 0 ... 11) as a pitch class; nullopt for anything else.
std::optional<int> parseTonic(const std::string& text);
