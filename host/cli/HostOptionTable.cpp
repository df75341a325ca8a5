// SPDX-License-Identifier: MIT
// The common options of the commands that run the unit, as one table: "--name value" or "--name=value", and
// the FILE operands. [main-thread]
#include "host/cli/HostOptionTable.h"

#include "host/cli/CommandLineOption.h"
#include "host/cli/Commands.h"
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

namespace {

// Turns the words after a command's name into a HostOptions, driven by one table of options.
// parseHostOptions() wraps a word in a CommandLineOption, finds its row by name, checks the row
// against the command's option set, and lets the row's read function fetch, check and store the
// value. A refused value becomes a UsageError that names the option and what it accepts. The help
// text and hostOptionSpecs() walk the same rows, so a row added here is parsed and listed at once.
// Rules that tie options together wait until the loop has read every word.
std::optional<double> parseNumber(const std::string& text) {
    double v = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars accepts a minus but no plus, so a leading '+' is stepped over: "+440" reads as
    // 440.
    if (begin != end && *begin == '+') ++begin;
    auto [stop, ec] = std::from_chars(begin, end, v);
    // The whole text has to be used up, so "440Hz" and "" give nothing. from_chars also reads
    // "inf" and "nan", which isfinite() turns away.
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
    // On overflow from_chars still moves stop past all the digits, so a number too big for a long
    // gets through this test to the next one, while "12x" stops at the x and is no integer.
    if (stop != end || begin == end) return std::nullopt;
    // Kept apart from "no integer" so that --tuning refuses a huge number for its range instead of
    // taking it for a temperament's name.
    if (ec == std::errc::result_out_of_range) return Integer{0, true};
    if (ec != std::errc()) return std::nullopt;
    return Integer{v, false};
}

// Never returns, which lets the readers dereference their optional right after the check that
// calls this.
[[noreturn]] void badValue(const std::string& option, const std::string& value, const std::string& what) {
    throw UsageError(option + " " + value + ": " + what);
}

} // namespace

// Judges the text of the name alone and opens nothing, so a name that passes may still not exist.
void checkFileName(const std::string& what, const std::string& path) {
    if (path.empty()) throw UsageError(what + ": the file name is empty");
    // Said before the system answers "no such file" for a name it never looked at.
    bool tooLong = path.size() >= PATH_MAX;
    // Measures the path part by part: "ab/cde" gives 2 and 3. A part of exactly NAME_MAX bytes
    // passes, while the whole path has to stay below PATH_MAX, which counts the ending null byte.
    // After the last part start lies beyond the size and the loop ends.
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

// One option of the common parser: its name and what its value is (as the completion lists it), the commands
// that take it, how its value is read into the options, the range of that value as the unit publishes it,
// and its line in the help. The parser looks a name up here before it reads the value, so an option missing
// here is refused and never goes unlisted.
struct HostOption {
    OptionSpec spec;
    unsigned set = 0;                // the option set that brings it; 0: every command has it
    const char* valueName = nullptr; // in the help line: "HZ"; null for a flag
    // Gets its own row as self, so that readers can take the range from the row and the message
    // always agrees with the check.
    void (*read)(const HostOption& self, CommandLineOption& option, HostOptions& o) = nullptr;
    double min = 0, max = 0;         // the value's range, where it has one
    // A function rather than a text, since the table is constexpr and several lines are put
    // together from the limits at run time.
    std::string (*help)() = nullptr; // the help line's text; null: the command's own usage says it
};

// "--ref=442" gives the text after '='; "--ref 442" takes the next word and moves the parser's
// index. Call it once per option: in the second form another call would take another word.
std::string value(CommandLineOption& option) {
    return option.value("missing value for " + option.name());
}
// Refuses "--gui=yes". In "--gui yes" the second word is left alone, and the parser reads it as a
// FILE.
void flag(const CommandLineOption& option) {
    if (option.hasInlineValue()) throw UsageError(option.name() + " takes no value");
}
// A whole number of the option's range, or the error: "not a whole number (1 to 8192 frames)".
long wholeNumberIn(const HostOption& self, const std::string& name, const std::string& v,
                   const std::string& range) {
    auto n = parseInteger(v);
    if (!n) badValue(name, v, "not a whole number " + range);
    // Both limits are themselves allowed. outOfRange has to be asked too, because value is then 0,
    // which would pass where the range includes 0, as that of --transpose does.
    if (n->outOfRange || n->value < long(self.min) || n->value > long(self.max))
        badValue(name, v, "out of range " + range);
    return n->value;
}
// Cuts the limits to whole numbers, so it suits only rows whose limits are whole.
std::string wholeRange(const HostOption& self) {
    return std::to_string(long(self.min)) + " to " + std::to_string(long(self.max));
}
// A file name as the option's value.
template <std::string HostOptions::*kField>
void readFile(const HostOption&, CommandLineOption& option, HostOptions& o) {
    // The field is a template argument, so -o, --output, --scala and --kbm share this reader. A
    // repeated option overwrites the earlier name.
    o.*kField = value(option);
    checkFileName(option.name(), o.*kField);
}
// The counterpart of readFile() for names kept in the nested settings, which a pointer to a member
// of HostOptions cannot reach.
template <std::string RequestedSettings::*kField>
void readSettingsFile(const HostOption&, CommandLineOption& option, HostOptions& o) {
    o.settings.*kField = value(option);
    checkFileName(option.name(), o.settings.*kField);
}
template <bool HostOptions::*kField>
void readFlag(const HostOption&, CommandLineOption& option, HostOptions& o) {
    flag(option);
    o.*kField = true;
}

// The order of the rows is the order of the help and of the listing. The lambdas capture nothing,
// which is what lets them convert to the plain function pointers of a constexpr table.
constexpr HostOption kHostOptions[] = {
    {.spec = {"--help", nullptr},
     .read = [](const HostOption&, CommandLineOption&, HostOptions& o) { o.help = true; }},
    {.spec = {"-h", nullptr},
     .read = [](const HostOption&, CommandLineOption&, HostOptions& o) { o.help = true; }},
    {.spec = {"--fast", nullptr}, .set = kOptionFast, .read = readFlag<&HostOptions::fast>},
    {.spec = {"--gui", nullptr}, .set = kOptionGui, .read = readFlag<&HostOptions::gui>},
    {.spec = {"--view", "view"},
     .set = kOptionGui | kOptionView,
     .read =
         [](const HostOption&, CommandLineOption& option, HostOptions& o) {
             const std::string v = value(option);
             if (v != "stage" && v != "editor") badValue(option.name(), v, "not a view (stage or editor)");
             o.view = v;
         }},
    {.spec = {"--at", "number"},
     .set = kOptionAt,
     .read =
         [](const HostOption&, CommandLineOption& option, HostOptions& o) {
             const std::string v = value(option);
             // Checked as a number of seconds here, long before it becomes a frame position.
             auto s = parseNumber(v);
             // 0 is a valid time; "-0.5" parses as a number and is refused here.
             if (!s || !(*s >= 0))
                 badValue(option.name(), v, "not a time (seconds from the start, 0 or more)");
             o.at = *s;
         }},
    {.spec = {"-o", "file"},
     .set = kOptionOutput | kOptionOptionalOutput,
     .read = readFile<&HostOptions::output>},
    {.spec = {"--output", "file"},
     .set = kOptionOutput | kOptionOptionalOutput,
     .read = readFile<&HostOptions::output>},
    // -j4 is -j with its value attached.
    {.spec = {"-j", "number"},
     .set = kOptionManyFiles,
     .read =
         [](const HostOption& self, CommandLineOption& option, HostOptions& o) {
             const std::string& name = option.name();
             // "-j4" has more than two characters and gives "4"; a bare "-j" takes the next word.
             // A single-dash word is not split at '=', so "-j=4" gives "=4", which is no whole
             // number.
             const std::string v = name.size() > 2 ? name.substr(2) : value(option);
             // The message says "-j" because the option's name may be "-j4". The range starts at
             // 1, so the cast to unsigned meets no negative number.
             o.jobs = unsigned(wholeNumberIn(self, "-j", v, "(" + wholeRange(self) + " files at once)"));
         },
     .min = 1,
     .max = kMaxJobs},
    {.spec = {"--jobs", "number"},
     .set = kOptionManyFiles,
     .read =
         [](const HostOption& self, CommandLineOption& option, HostOptions& o) {
             o.jobs = unsigned(
                 wholeNumberIn(self, "-j", value(option), "(" + wholeRange(self) + " files at once)"));
         },
     .min = 1,
     .max = kMaxJobs},
    {.spec = {"--estimator", "estimator"},
     .set = kOptionEstimator,
     .read =
         [](const HostOption&, CommandLineOption& option, HostOptions& o) {
             const std::string v = value(option);
             const auto kind = quillane::EstimatorChoice::kindNamed(v);
             if (!kind) badValue(option.name(), v, "not an estimator (faithful or precise)");
             o.settings.estimator = *kind;
         }},
    {.spec = {"--format", "format"},
     .set = kOptionFormat,
     .read =
         [](const HostOption&, CommandLineOption& option, HostOptions& o) {
             const std::string v = value(option);
             if (v != "json" && v != "csv") badValue(option.name(), v, "not a format (json or csv)");
             // Assigned either way, so the last --format wins: json after csv sets it back to
             // false.
             o.csv = v == "csv";
         }},
    {.spec = {"--unit", "bundle"},
     .valueName = "PATH",
     .read =
         [](const HostOption&, CommandLineOption& option, HostOptions& o) {
             // Replaces the default bundle that parseHostOptions() filled in before its loop.
             o.engine.unitPath = value(option);
             checkFileName(option.name(), o.engine.unitPath);
         },
     .help = [] { return std::string("the unit bundle (default: the one in the build)"); }},
    {.spec = {"--legacy", nullptr},
     .read =
         [](const HostOption&, CommandLineOption& option, HostOptions& o) {
             flag(option);
             o.engine.legacy = true;
         },
     .help = [] { return std::string("open the unit through its older component entry point"); }},
    {.spec = {"--ref", "number"},
     .valueName = "HZ",
     .read =
         [](const HostOption& self, CommandLineOption& option, HostOptions& o) {
             const std::string v = value(option);
             auto hz = parseNumber(v);
             const std::string range = "(the reference pitch is " + referencePitchRange() + " Hz)";
             if (!hz) badValue(option.name(), v, "not a number " + range);
             // Narrowed to the type the setting holds before the range is tested, with the limits
             // narrowed the same way, so that a pitch typed exactly at a limit is compared like
             // with like.
             const auto f = static_cast<Float32>(*hz);
             if (!(f >= Float32(self.min) && f <= Float32(self.max)))
                 badValue(option.name(), v, "out of range " + range);
             o.settings.referencePitch = f;
         },
     .min = kMinReferencePitch,
     .max = kMaxReferencePitch,
     .help = [] { return "reference pitch of A4, " + referencePitchRange(); }},
    {.spec = {"--tuning", "temperament"},
     .valueName = "T",
     .read =
         [](const HostOption& self, CommandLineOption& option, HostOptions& o) {
             const std::string v = value(option);
             const std::string range = "(the tuning is " + wholeRange(self) + ", or a temperament's name)";
             // Only a whole number outside the range is refused here. "3" and a name are both
             // stored as text, and a name is not looked up at this point.
             if (auto n = parseInteger(v);
                 n && (n->outOfRange || n->value < long(self.min) || n->value > long(self.max)))
                 badValue(option.name(), v, "out of range " + range);
             // Shown as a pair of quotes, since an empty value would leave a gap in the message.
             if (v.empty()) badValue(option.name(), "\"\"", "empty " + range);
             o.settings.tuning = v;
         },
     .min = 0,
     .max = kMaxTuning,
     .help =
         [] {
             return "temperament: 0 (equal) to " + std::to_string(kMaxTuning) +
                    ", or its name as the tuning menu shows it";
         }},
    {.spec = {"--tonic", "tonic"},
     .valueName = "N",
     .read =
         [](const HostOption& self, CommandLineOption& option, HostOptions& o) {
             const std::string v = value(option);
             // Number and name end as the same integer: "6" and "F#" both store 6.
             auto t = parseTonic(v);
             if (!t)
                 badValue(option.name(), v,
                          "out of range (the tonic is " + wholeRange(self) +
                              ", or a note name such as C, F# or Bb)");
             o.settings.tonic = *t;
         },
     .min = 0,
     .max = kMaxTonic,
     .help =
         [] {
             return "tonic of the temperament: 0 to " + std::to_string(kMaxTonic) +
                    " or a note name (C, C#, Db, ... B)";
         }},
    {.spec = {"--transpose", "number"},
     .valueName = "N",
     .read =
         [](const HostOption& self, CommandLineOption& option, HostOptions& o) {
             // The next word is taken even when it begins with a dash, so "--transpose -2" needs
             // no '='.
             o.settings.transpose =
                 int(wholeNumberIn(self, option.name(), value(option),
                                   "(the transposition is " + wholeRange(self) + " semitones)"));
         },
     .min = -kMaxTranspose,
     .max = kMaxTranspose,
     .help =
         [] {
             return "transposition in semitones, -" + std::to_string(kMaxTranspose) + " to " +
                    std::to_string(kMaxTranspose);
         }},
    {.spec = {"--preset", "file"},
     .valueName = "FILE",
     .read = readSettingsFile<&RequestedSettings::presetIn>,
     .help = [] { return std::string("restore the unit's settings from a preset (XML property list)"); }},
    {.spec = {"--save-preset", "file"},
     .valueName = "FILE",
     .read = readSettingsFile<&RequestedSettings::presetOut>,
     .help = [] { return std::string("save the unit's settings as a preset at the end"); }},
    {.spec = {"--scala", "file"},
     .valueName = "FILE.scl",
     .read = readFile<&HostOptions::scalaFile>,
     .help =
         [] {
             return std::string("a 12-note Scala scale as this run's temperament, named by its description");
         }},
    {.spec = {"--kbm", "file"},
     .valueName = "FILE.kbm",
     .read = readFile<&HostOptions::kbmFile>,
     .help =
         [] {
             return std::string("its Scala keyboard mapping: the tonic and the pitch of A4 from its keys");
         }},
    {.spec = {"--no-settings", nullptr},
     .read =
         [](const HostOption&, CommandLineOption& option, HostOptions& o) {
             flag(option);
             // Overrides the start value that parseHostOptions() takes from the command's record.
             o.settings.remember = false;
         },
     .help =
         [] { return std::string("tune, live, listen: neither restore nor keep the last run's settings"); }},
    {.spec = {"--frames-per-call", "number"},
     .valueName = "N",
     .read =
         [](const HostOption& self, CommandLineOption& option, HostOptions& o) {
             o.framesPerCall = UInt32(
                 wholeNumberIn(self, option.name(), value(option), "(" + wholeRange(self) + " frames)"));
             // Records that the number was typed, which the number itself cannot tell when it
             // equals the default.
             o.framesPerCallGiven = true;
         },
     .min = 1,
     .max = kMaxFramesPerCall,
     .help =
         [] {
             return "frames per processing call, 1 to " + std::to_string(kMaxFramesPerCall) +
                    " (default 512)";
         }},
};

// One shared bit is enough: the row of --view carries two, so a command with either of them takes
// it.
bool hasSet(const HostOption& s, unsigned optionSet) {
    return s.set == 0 || (s.set & optionSet) != 0;
}

// The help's lines of the options every command takes, in the table's order: the name and its value's name
// in a column of 21, then the text.
const std::string& settingsUsage() {
    // Static because kSettingsUsage points into this text: it is built on the first call and must
    // not change afterwards.
    static const std::string text = [] {
        std::string lines;
        for (const HostOption& s : kHostOptions) {
            if (s.help == nullptr) continue;
            std::string left = s.spec.name;
            if (s.valueName) left += std::string(" ") + s.valueName;
            // Pads to 21 characters, or by two spaces where the left part is longer than 19.
            // "--ref HZ" has 8 characters and gets 13 spaces; "--frames-per-call N" has 19 and
            // gets exactly two.
            left.resize(std::max<std::size_t>(left.size() + 2, 21), ' ');
            lines += "  " + left + s.help() + "\n";
        }
        return lines;
    }();
    return text;
}

} // namespace

// Set during static initialization. The constexpr table is ready by then, but a static initializer
// in another source file may run earlier and still read null here.
const char* const kSettingsUsage = settingsUsage().c_str();

// Both spellings of an option, such as -o and --output, are rows of their own and come out as
// separate entries.
std::vector<OptionSpec> hostOptionSpecs(unsigned optionSet) {
    std::vector<OptionSpec> specs;
    for (const HostOption& s : kHostOptions)
        if (hasSet(s, optionSet)) specs.push_back(s.spec);
    return specs;
}

std::string defaultUnitBundle() {
    return programLayout().unitBundle;
}

// Answers semitones above C. A text that is a whole number is settled as one: when out of range it
// gives nothing and is not tried as a note name.
std::optional<int> parseTonic(const std::string& text) {
    if (auto n = parseInteger(text)) {
        if (n->outOfRange || n->value < 0 || n->value > kMaxTonic) return std::nullopt;
        return static_cast<int>(n->value);
    }
    if (text.empty()) return std::nullopt;
    // Indexed by the letter's distance from A: F is at index 5 and lies 5 semitones above C.
    static constexpr int kLetterClass[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    // Setting this bit turns an ASCII capital into its small letter, 'F' (0x46) into 'f' (0x66),
    // and leaves small letters as they are.
    const char letter = static_cast<char>(text[0] | 0x20);
    if (letter < 'a' || letter > 'g') return std::nullopt;
    int pitchClass = kLetterClass[letter - 'a'];
    // The rest has to be one accidental or nothing, so "F##" and "Cm" are refused. Strings are
    // compared because the Unicode signs take several bytes.
    const std::string accidental = text.substr(1);
    if (accidental == "#" || accidental == "\u266F")
        ++pitchClass;
    else if (accidental == "b" || accidental == "\u266D")
        --pitchClass;
    else if (!accidental.empty())
        return std::nullopt;
    // Wraps at both ends: "Cb" gives -1 and so 11, "B#" gives 12 and so 0. Adding 12 first keeps
    // the remainder from being negative.
    return (pitchClass + 12) % 12;
}

HostOptions parseHostOptions(const std::string& command, const std::vector<std::string>& args,
                             unsigned optionSet) {
    HostOptions o;
    o.engine.unitPath = defaultUnitBundle();
    const Command* record = findCommand(command);
    // A name without a record keeps no settings.
    o.settings.remember = record != nullptr && record->keepsSettings;
    bool sawFile = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // option refers to i itself. For "--ref 442 a.wav" i is 0, value() moves it to 1, and the
        // loop's step goes on to the file at 2.
        CommandLineOption option(args, i);
        const std::string& name = option.name();
        // A lone "-" counts as a FILE. Words without two leading dashes are not split, so a file
        // called "a=b.wav" keeps its whole name.
        if (name.starts_with("-") && name != "-") {
            // "-j4" carries its value in the name and would match no row. "--jobs" begins with two
            // dashes and is not caught by this.
            const std::string key = name.starts_with("-j") ? "-j" : name;
            const auto* spec = std::find_if(std::begin(kHostOptions), std::end(kHostOptions),
                                            [&](const HostOption& s) { return key == s.spec.name; });
            // An option the table knows but this command does not take is refused like an unknown
            // one, before its value is read.
            if (spec == std::end(kHostOptions) || !hasSet(*spec, optionSet))
                throw UsageError(command + ": unknown option \"" + name + "\" (quillane " + command +
                                 " --help lists the options)");
            spec->read(*spec, option, o);
        } else if (!sawFile || (optionSet & kOptionManyFiles)) {
            checkFileName(command + ": FILE", name);
            // file keeps the first operand; files collects them all in the order given, repeats
            // included.
            if (!sawFile) o.file = name;
            o.files.push_back(name);
            sawFile = true;
        } else {
            throw UsageError(command + ": one FILE only (\"" + o.file + "\" and \"" + name + "\")");
        }
    }
    // Asked before the checks for missing arguments, so "snapshot --help" works without a FILE. A
    // bad word anywhere in the line has already thrown in the loop.
    if (o.help) return o;
    // Tested after the loop because --gui may follow --view. A command with kOptionView in its set
    // takes --view on its own.
    if (o.view && !o.gui && !(optionSet & kOptionView))
        throw UsageError("--view " + *o.view + " shows a window: give --gui too");
    if ((optionSet & kOptionFileRequired) && !sawFile) throw UsageError(command + " needs a FILE");
    if ((optionSet & kOptionAt) && !o.at) throw UsageError(command + " needs --at SECONDS");
    // A command with kOptionOptionalOutput instead takes -o as well but is not held to it.
    if ((optionSet & kOptionOutput) && o.output.empty()) throw UsageError(command + " needs -o FILE.png");
    return o;
}
