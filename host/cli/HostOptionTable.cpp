// SPDX-License-Identifier: MIT
// Option parsing of tune, analyze and snapshot: "--name value" or "--name=value", one optional FILE.
// [main-thread]
#include "host/cli/HostOptionTable.h"

#include "host/cli/CommandLineOption.h"
#include "host/cli/Commands.h"
#include "host/cli/ScalaOptions.h"
#include "host/engine/ProgramLayout.h"
#include "host/errors/UsageError.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <stdexcept>

std::string referencePitchRange() {
    // Six significant digits: the float nearest 499.9 reads as 499.9.
    char text[64];
    std::snprintf(text, sizeof text, "%g to %g", double(kMinReferencePitch), double(kMaxReferencePitch));
    return text;
}

namespace {

const std::string& settingsUsage() {
    static const std::string text =
        "  --unit PATH          the unit bundle (default: the one in the build)\n"
        "  --legacy             open the unit through its older component entry point\n"
        "  --ref HZ             reference pitch of A4, " +
        referencePitchRange() +
        "\n"
        "  --tuning T           temperament: 0 (equal) to " +
        std::to_string(kMaxTuning) +
        ", or its name as the tuning menu shows it\n"
        "  --tonic N            tonic of the temperament: 0 to " +
        std::to_string(kMaxTonic) +
        " or a note name (C, C#, Db, ... B)\n"
        "  --transpose N        transposition in semitones, -" +
        std::to_string(kMaxTranspose) + " to " + std::to_string(kMaxTranspose) +
        "\n"
        "  --preset FILE        restore the unit's settings from a preset (XML property list)\n"
        "  --save-preset FILE   save the unit's settings as a preset at the end\n"
        "  --scala FILE.scl     a 12-note Scala scale as this run's temperament, named by its description\n"
        "  --kbm FILE.kbm       its Scala keyboard mapping: the tonic and the pitch of A4 from its keys\n"
        "  --no-settings        tune, live, listen: neither restore nor keep the last run's settings\n"
        "  --frames-per-call N  frames per processing call, 1 to " +
        std::to_string(kMaxFramesPerCall) + " (default 512)\n";
    return text;
}

} // namespace

const char* const kSettingsUsage = settingsUsage().c_str();

namespace {

std::optional<double> parseNumber(const std::string& text) {
    double v = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    auto [stop, ec] = std::from_chars(begin, end, v);
    if (ec != std::errc() || stop != end || begin == end || !std::isfinite(v)) return std::nullopt;
    return v;
}

// A whole number as written: digits with an optional sign. outOfRange: it is one, but no long holds it.
struct Integer {
    long value = 0;
    bool outOfRange = false;
};
std::optional<Integer> parseInteger(const std::string& text) {
    long v = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    auto [stop, ec] = std::from_chars(begin, end, v);
    if (stop != end || begin == end) return std::nullopt;
    if (ec == std::errc::result_out_of_range) return Integer{0, true};
    if (ec != std::errc()) return std::nullopt;
    return Integer{v, false};
}

[[noreturn]] void badValue(const std::string& option, const std::string& value, const std::string& what) {
    throw UsageError(option + " " + value + ": " + what);
}

} // namespace

void checkFileName(const std::string& what, const std::string& path) {
    if (path.empty()) throw UsageError(what + ": the file name is empty");
    // Said before the system answers "no such file" for a name it never looked at.
    bool tooLong = path.size() >= PATH_MAX;
    for (std::size_t start = 0; !tooLong && start < path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        tooLong = end - start > NAME_MAX;
        start = end + 1;
    }
    if (tooLong)
        throw UsageError(what + " " + path.substr(0, 40) +
                         "...: the path is longer than the system allows (" + std::strerror(ENAMETOOLONG) +
                         ")");
}

namespace {

// Each option with the set that brings it (0: every command has it). The parser looks a name up here before
// it reads the value, so that an option missing here is refused and never goes unlisted.
struct HostOptionSpec {
    OptionSpec spec;
    unsigned set;
};
constexpr HostOptionSpec kHostOptionSpecs[] = {
    {{"--help", nullptr}, 0},
    {{"-h", nullptr}, 0},
    {{"--fast", nullptr}, kOptionFast},
    {{"--gui", nullptr}, kOptionGui},
    {{"--at", "number"}, kOptionAt},
    {{"-o", "file"}, kOptionOutput | kOptionOptionalOutput},
    {{"--output", "file"}, kOptionOutput | kOptionOptionalOutput},
    {{"-j", "number"}, kOptionManyFiles},
    {{"--jobs", "number"}, kOptionManyFiles},
    {{"--format", "format"}, kOptionFormat},
    {{"--unit", "bundle"}, 0},
    {{"--legacy", nullptr}, 0},
    {{"--ref", "number"}, 0},
    {{"--tuning", "temperament"}, 0},
    {{"--tonic", "tonic"}, 0},
    {{"--transpose", "number"}, 0},
    {{"--preset", "file"}, 0},
    {{"--save-preset", "file"}, 0},
    {{"--scala", "file"}, 0},
    {{"--kbm", "file"}, 0},
    {{"--no-settings", nullptr}, 0},
    {{"--frames-per-call", "number"}, 0},
};

bool hasSet(const HostOptionSpec& s, unsigned optionSet) {
    return s.set == 0 || (s.set & optionSet) != 0;
}

} // namespace

std::vector<OptionSpec> hostOptionSpecs(unsigned optionSet) {
    std::vector<OptionSpec> specs;
    for (const HostOptionSpec& s : kHostOptionSpecs)
        if (hasSet(s, optionSet)) specs.push_back(s.spec);
    return specs;
}

std::string defaultUnitBundle() {
    return programLayout().unitBundle;
}

std::optional<int> parseTonic(const std::string& text) {
    if (auto n = parseInteger(text)) {
        if (n->outOfRange || n->value < 0 || n->value > kMaxTonic) return std::nullopt;
        return static_cast<int>(n->value);
    }
    if (text.empty()) return std::nullopt;
    static constexpr int kLetterClass[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    const char letter = static_cast<char>(text[0] | 0x20);
    if (letter < 'a' || letter > 'g') return std::nullopt;
    int pitchClass = kLetterClass[letter - 'a'];
    const std::string accidental = text.substr(1);
    if (accidental == "#" || accidental == "\u266F")
        ++pitchClass;
    else if (accidental == "b" || accidental == "\u266D")
        --pitchClass;
    else if (!accidental.empty())
        return std::nullopt;
    return (pitchClass + 12) % 12;
}

HostOptions parseHostOptions(const std::string& command, const std::vector<std::string>& args,
                             unsigned optionSet) {
    HostOptions o;
    o.engine.unitPath = defaultUnitBundle();
    const Command* record = findCommand(command);
    o.settings.remember = record != nullptr && record->keepsSettings;
    bool sawFile = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        CommandLineOption option(args, i);
        const std::string& name = option.name();
        auto value = [&] { return option.value("missing value for " + name); };
        auto flag = [&] {
            if (option.hasInlineValue()) throw UsageError(name + " takes no value");
        };
        if (name.starts_with("-") && name != "-") {
            // -j4 is -j with its value attached.
            const std::string key = name.starts_with("-j") ? "-j" : name;
            const auto spec = std::find_if(std::begin(kHostOptionSpecs), std::end(kHostOptionSpecs),
                                           [&](const HostOptionSpec& s) { return key == s.spec.name; });
            if (spec == std::end(kHostOptionSpecs) || !hasSet(*spec, optionSet))
                throw UsageError(command + ": unknown option \"" + name + "\" (quillane " + command +
                                 " --help lists the options)");
        }
        if (name == "--help" || name == "-h") {
            o.help = true;
        } else if (name == "--unit") {
            o.engine.unitPath = value();
            checkFileName(name, o.engine.unitPath);
        } else if (name == "--legacy") {
            flag();
            o.engine.legacy = true;
        } else if (name == "--ref") {
            const std::string v = value();
            auto hz = parseNumber(v);
            const std::string range = "(the reference pitch is " + referencePitchRange() + " Hz)";
            if (!hz) badValue(name, v, "not a number " + range);
            const auto f = static_cast<Float32>(*hz);
            if (!(f >= kMinReferencePitch && f <= kMaxReferencePitch))
                badValue(name, v, "out of range " + range);
            o.settings.referencePitch = f;
        } else if (name == "--tuning") {
            const std::string v = value();
            const std::string range =
                "(the tuning is 0 to " + std::to_string(kMaxTuning) + ", or a temperament's name)";
            if (auto n = parseInteger(v); n && (n->outOfRange || n->value < 0 || n->value > kMaxTuning))
                badValue(name, v, "out of range " + range);
            if (v.empty()) badValue(name, "\"\"", "empty " + range);
            o.settings.tuning = v;
        } else if (name == "--tonic") {
            const std::string v = value();
            auto t = parseTonic(v);
            if (!t)
                badValue(name, v,
                         "out of range (the tonic is 0 to " + std::to_string(kMaxTonic) +
                             ", or a note name such as C, F# or Bb)");
            o.settings.tonic = *t;
        } else if (name == "--transpose") {
            const std::string v = value();
            auto n = parseInteger(v);
            const std::string range = "(the transposition is -" + std::to_string(kMaxTranspose) + " to " +
                                      std::to_string(kMaxTranspose) + " semitones)";
            if (!n) badValue(name, v, "not a whole number " + range);
            if (n->outOfRange || n->value < -kMaxTranspose || n->value > kMaxTranspose)
                badValue(name, v, "out of range " + range);
            o.settings.transpose = static_cast<int>(n->value);
        } else if (name == "--preset") {
            o.settings.presetIn = value();
            checkFileName(name, o.settings.presetIn);
        } else if (name == "--no-settings") {
            flag();
            o.settings.remember = false;
        } else if (name == "--save-preset") {
            o.settings.presetOut = value();
            checkFileName(name, o.settings.presetOut);
        } else if (name == "--scala") {
            o.scalaFile = value();
            checkFileName(name, o.scalaFile);
        } else if (name == "--kbm") {
            o.kbmFile = value();
            checkFileName(name, o.kbmFile);
        } else if (name == "--frames-per-call") {
            const std::string v = value();
            auto n = parseInteger(v);
            if (!n) badValue(name, v, "not a whole number (1 to 8192 frames)");
            if (n->outOfRange || n->value < 1 || n->value > long(kMaxFramesPerCall))
                badValue(name, v, "out of range (1 to 8192 frames)");
            o.framesPerCall = static_cast<UInt32>(n->value);
            o.framesPerCallGiven = true;
        } else if (name == "--fast") {
            flag();
            o.fast = true;
        } else if (name == "--gui") {
            flag();
            o.gui = true;
        } else if (name == "--at") {
            const std::string v = value();
            // Checked as a number of seconds here, long before it becomes a frame position.
            auto s = parseNumber(v);
            if (!s || !(*s >= 0)) badValue(name, v, "not a time (seconds from the start, 0 or more)");
            o.at = *s;
        } else if (name.starts_with("-j") || name == "--jobs") {
            const std::string v = name.starts_with("-j") && name.size() > 2 ? name.substr(2) : value();
            auto n = parseInteger(v);
            if (!n) badValue("-j", v, "not a whole number (1 to 1024 files at once)");
            if (n->outOfRange || n->value < 1 || n->value > long(kMaxJobs))
                badValue("-j", v, "out of range (1 to 1024 files at once)");
            o.jobs = static_cast<unsigned>(n->value);
        } else if (name == "--format") {
            const std::string v = value();
            if (v != "json" && v != "csv") badValue(name, v, "not a format (json or csv)");
            o.csv = v == "csv";
        } else if (name == "-o" || name == "--output") {
            o.output = value();
            checkFileName(name, o.output);
        } else if (name.starts_with("-") && name != "-") {
            throw std::logic_error("parseHostOptions: " + name + " is listed but not read");
        } else if (!sawFile || (optionSet & kOptionManyFiles)) {
            checkFileName(command + ": FILE", name);
            if (!sawFile) o.file = name;
            o.files.push_back(name);
            sawFile = true;
        } else {
            throw UsageError(command + ": one FILE only (\"" + o.file + "\" and \"" + name + "\")");
        }
    }
    if (o.help) return o;
    if ((optionSet & kOptionFileRequired) && !sawFile) throw UsageError(command + " needs a FILE");
    if ((optionSet & kOptionAt) && !o.at) throw UsageError(command + " needs --at SECONDS");
    if ((optionSet & kOptionOutput) && o.output.empty()) throw UsageError(command + " needs -o FILE.png");
    applyScalaOptions(o);
    return o;
}
