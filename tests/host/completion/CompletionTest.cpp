// SPDX-License-Identifier: MIT
// The bash completion in a real bash against the built program: commands, a command's options, the values
// of an option (temperament names, tonics, formats), files, the actions of temperaments, and a device list
// that stays empty without a sound server; the zsh and fish completions on the main of those lines, each in
// its own shell's completion system. [test-thread]
#include "host/ProgramListing.h"
#include "host/completion/BashCompletion.h"
#include "support/ChildProcess.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <tuple>

namespace {

namespace test = quillane::test;

std::vector<std::string> startingWith(const std::vector<std::string>& items, const std::string& prefix) {
    std::vector<std::string> v;
    for (const std::string& item : items)
        if (item.starts_with(prefix)) v.push_back(item);
    return v;
}

// What a case must be offered: the names of a listing's lines that start with the prefix, or the list the
// case writes out for what no listing holds.
std::vector<std::string> expectedOffers(const std::vector<std::string>& listingArgs,
                                        const std::string& prefix, const std::vector<std::string>& written) {
    if (listingArgs.empty()) return written;
    std::vector<std::string> items;
    for (const std::string& line : test::listing(listingArgs))
        items.push_back(line.substr(0, line.find('\t')));
    return startingWith(items, prefix);
}

std::vector<std::string> optionNames(const std::string& command) {
    std::vector<std::string> v;
    for (const auto& [name, kind] : test::listedOptions(command))
        v.push_back(name);
    return v;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

struct CompletionCase {
    const char* label;
    std::vector<std::string> words; // after the program's name; the last is the one completed
    // What it must offer: the lines of a listing that start with a prefix, or a list written here for what
    // the listing does not hold.
    std::vector<std::string> listingArgs;
    std::string prefix;
    std::vector<std::string> expected;
};

void PrintTo(const CompletionCase& c, std::ostream* os) {
    *os << c.label;
}

class BashCompletion : public testing::TestWithParam<CompletionCase> {};

TEST_P(BashCompletion, OffersWhatTheProgramLists) {
    const CompletionCase& c = GetParam();
    const std::vector<std::string> expected = expectedOffers(c.listingArgs, c.prefix, c.expected);
    ASSERT_TRUE(c.listingArgs.empty() || !expected.empty()) << "the listing offers nothing to compare with";
    const test::Completion got = test::completeLine(c.words, c.words.size() - 1);
    ASSERT_EQ(got.run.exitCode, 0) << got.run.err;
    EXPECT_EQ(sorted(got.offered), sorted(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BashCompletion,
    testing::Values(
        CompletionCase{"Commands", {""}, {"commands"}, "", {}},
        CompletionCase{"CommandByPrefix", {"an"}, {}, "", {"analyze"}},
        CompletionCase{"OptionsOfAnalyze", {"analyze", "--"}, {"options", "analyze"}, "--", {}},
        CompletionCase{"OptionsOfListenByPrefix", {"listen", "--"}, {"options", "listen"}, "--", {}},
        // tune runs when no command is named: its options come at the start of the line too.
        CompletionCase{"OptionsBeforeAnyCommand", {"--re"}, {}, "", {"--ref"}},
        CompletionCase{"NoOptionOfAnotherCommand", {"info", "--g"}, {}, "", {}},
        CompletionCase{"TemperamentNames", {"tune", "--tuning", "K"}, {"values", "temperament"}, "K", {}},
        CompletionCase{
            "TemperamentAfterEquals", {"analyze", "--tuning", "=", "P"}, {"values", "temperament"}, "P", {}},
        CompletionCase{"TemperamentInOneWord", {"analyze", "--tuning=Py"}, {}, "", {"--tuning=Pythagorean"}},
        CompletionCase{
            "TemperamentWithAQuote", {"live", "--tuning", "'Equal"}, {}, "", {"Equal Temperament"}},
        CompletionCase{"Tonics", {"tune", "--tonic", "F"}, {}, "", {"F", "F#"}},
        CompletionCase{"Formats", {"analyze", "--format", ""}, {}, "", {"json", "csv"}},
        CompletionCase{"ActionsOfTemperaments", {"temperaments", ""}, {"actions", "temperaments"}, "", {}},
        CompletionCase{"TemperamentToRemove", {"temperaments", "remove", "Py"}, {}, "", {"Pythagorean"}}),
    [](const testing::TestParamInfo<CompletionCase>& p) { return std::string(p.param.label); });

TEST(BashCompletionOptions, EveryOptionOfEveryCommand) {
    for (const std::string& command : test::listedCommands()) {
        const test::Completion got = test::completeLine({command, "-"}, 1);
        ASSERT_EQ(got.run.exitCode, 0) << got.run.err;
        EXPECT_EQ(sorted(got.offered), sorted(optionNames(command))) << command;
    }
}

TEST(BashCompletionFiles, FilesWhereTheCommandOrTheOptionTakesThem) {
    test::TempFolder folder;
    std::ofstream(folder.file("take.wav")) << "";
    std::ofstream(folder.file("tone.wav")) << "";
    const std::string stem = folder.file("ta");
    EXPECT_EQ(test::completeLine({"analyze", stem}, 1).offered,
              std::vector<std::string>{folder.file("take.wav")});
    EXPECT_EQ(sorted(test::completeLine({"tune", "--preset", folder.file("t")}, 2).offered),
              sorted({folder.file("take.wav"), folder.file("tone.wav")}));
    // A number is no file name; listen records and reads no file; validate takes a bundle, a folder.
    EXPECT_EQ(test::completeLine({"tune", "--ref", folder.file("t")}, 2).offered, std::vector<std::string>{});
    EXPECT_EQ(test::completeLine({"listen", folder.file("t")}, 1).offered, std::vector<std::string>{});
    std::filesystem::create_directories(folder.file("tuner.component"));
    EXPECT_EQ(test::completeLine({"validate", folder.file("t")}, 1).offered,
              std::vector<std::string>{folder.file("tuner.component")});
    EXPECT_EQ(test::completeLine({"temperaments", "import", folder.file("ta")}, 2).offered,
              std::vector<std::string>{folder.file("take.wav")});
}

// Without a sound server the device list is empty and the shell gets its prompt back at once, with nothing
// printed over the line being typed.
TEST(BashCompletionDevices, NoSoundServerOffersNothingAndSaysNothing) {
    test::TempFolder folder;
    const test::Completion got = test::completeLine({"listen", "--device", ""}, 2,
                                                    {{"PULSE_SERVER", "unix:" + folder.file("no-server")}});
    EXPECT_EQ(got.run.exitCode, 0);
    EXPECT_EQ(got.offered, std::vector<std::string>{});
    EXPECT_EQ(got.run.err, "");
}

// A line completed by zsh (its completion system under zpty, tests/host/completion/zsh-complete) or by fish
// (complete -C), each with the built program first on PATH; answers the candidates, or nullopt when the
// shell is not installed.
std::optional<std::vector<std::string>> completeInShell(const std::string& shell, const std::string& line) {
    const std::string path = test::findOnPath(shell);
    if (path.empty()) return std::nullopt;
    const std::string bin = std::string(QUILLANE_BINARY_DIR) + "/bin";
    const std::string scripts = std::string(QUILLANE_SOURCE_DIR) + "/host/completion";
    test::TempFolder folder;
    test::ProgramRun run;
    if (shell == "zsh")
        run =
            test::runProgram(path,
                             {"-f", std::string(QUILLANE_SOURCE_DIR) + "/tests/host/completion/zsh-complete",
                              scripts, bin, folder.file("matches"), line},
                             {}, 60);
    else
        run = test::runProgram(
            path,
            {"--no-config", "-c", "source $argv[1]; complete -C $argv[2]", scripts + "/quillane.fish", line},
            {{"PATH", bin + ":" + std::getenv("PATH")}}, 60);
    EXPECT_EQ(run.exitCode, 0) << shell << ": " << run.err;
    std::vector<std::string> offered;
    for (std::string candidate : run.outLines()) {
        candidate = candidate.substr(0, candidate.find('\t')); // fish's description
        // fish offers an option's value with the option in front when both are one word.
        if (candidate.starts_with("--") && candidate.find('=') != std::string::npos)
            candidate = candidate.substr(candidate.find('=') + 1);
        offered.push_back(candidate);
    }
    return offered;
}

struct ShellCase {
    const char* label;
    const char* line;
    std::vector<std::string> listingArgs; // what to compare with, as in CompletionCase
    std::string prefix;
    std::vector<std::string> expected;
};

void PrintTo(const ShellCase& c, std::ostream* os) {
    *os << c.label;
}

class ShellCompletion : public testing::TestWithParam<std::tuple<std::string, ShellCase>> {};

TEST_P(ShellCompletion, OffersWhatTheProgramLists) {
    const auto& [shell, c] = GetParam();
    const std::vector<std::string> expected = expectedOffers(c.listingArgs, c.prefix, c.expected);
    ASSERT_TRUE(c.listingArgs.empty() || !expected.empty()) << "the listing offers nothing to compare with";
    const auto offered = completeInShell(shell, c.line);
    if (!offered) FAIL() << shell << " is not installed (scripts/deps installs it)";
    EXPECT_EQ(sorted(*offered), sorted(expected)) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ShellCompletion,
    testing::Combine(
        testing::Values("zsh", "fish"),
        testing::Values(
            ShellCase{"CommandByPrefix", "quillane an", {}, "", {"analyze"}},
            ShellCase{"OptionsOfAnalyze", "quillane analyze --f", {"options", "analyze"}, "--f", {}},
            ShellCase{"OptionsOfInfo", "quillane info --", {"options", "info"}, "--", {}},
            ShellCase{"OptionsBeforeAnyCommand", "quillane --re", {}, "", {"--ref"}},
            ShellCase{"TemperamentNames", "quillane tune --tuning K", {"values", "temperament"}, "K", {}},
            ShellCase{"TemperamentInOneWord", "quillane analyze --tuning=Py", {}, "", {"Pythagorean"}},
            ShellCase{"Formats", "quillane analyze --format ", {}, "", {"json", "csv"}},
            ShellCase{
                "ActionsOfTemperaments", "quillane temperaments ", {"actions", "temperaments"}, "", {}})),
    [](const testing::TestParamInfo<std::tuple<std::string, ShellCase>>& p) {
        return std::get<0>(p.param) + "_" + std::get<1>(p.param).label;
    });

} // namespace
