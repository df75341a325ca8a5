// SPDX-License-Identifier: MIT
// The program's listing of its options against its parsers: every option it lists for a command is one that
// command reads, and each command still refuses a name it does not know. [test-thread]
#include "host/ProgramListing.h"

#include <algorithm>

namespace {

namespace test = quillane::test;

TEST(CommandOptions, ListsTheCommandsOfTheHelp) {
    const std::vector<std::string> commands = test::listedCommands();
    const test::ProgramRun help = test::runQuillane({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    ASSERT_FALSE(commands.empty());
    for (const std::string& command : commands)
        EXPECT_NE(help.out.find("\n  " + command + " "), std::string::npos) << command;
    // The hidden entry stays out of the help.
    EXPECT_EQ(help.out.find("__complete"), std::string::npos);
}

// Each listed option, given with a value where it takes one and followed by --help, is read: the help comes
// out, or the value is refused, but the name is never unknown.
TEST(CommandOptions, EveryListedOptionIsReadByItsCommand) {
    for (const std::string& command : test::listedCommands()) {
        const auto options = test::listedOptions(command);
        EXPECT_TRUE(std::any_of(options.begin(), options.end(), [](auto& o) { return o.first == "--help"; }))
            << command;
        for (const auto& [name, kind] : options) {
            std::vector<std::string> args{command, name};
            if (kind != "-") args.push_back("1");
            args.push_back("--help");
            const test::ProgramRun run = test::runQuillane(args);
            EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 2) << command << " " << name << ": " << run.err;
            EXPECT_EQ(run.err.find("unknown option"), std::string::npos)
                << command << " " << name << ": " << run.err;
        }
    }
}

TEST(CommandOptions, EveryCommandRefusesAnUnlistedOption) {
    for (const std::string& command : test::listedCommands()) {
        const test::ProgramRun run = test::runQuillane({command, "--surely-not-an-option", "--help"});
        EXPECT_EQ(run.exitCode, 2) << command;
        EXPECT_NE(run.err.find("unknown option"), std::string::npos) << command << ": " << run.err;
    }
}

TEST(CommandOptions, OptionsOfOneCommandAreNotListedForAnother) {
    auto names = [](const std::string& command) {
        std::vector<std::string> v;
        for (const auto& [name, kind] : test::listedOptions(command))
            v.push_back(name);
        return v;
    };
    const auto has = [](const std::vector<std::string>& v, const char* name) {
        return std::find(v.begin(), v.end(), name) != v.end();
    };
    const auto analyze = names("analyze"), report = names("report"), info = names("info"),
               listen = names("listen");
    EXPECT_TRUE(has(analyze, "--format") && has(analyze, "--jobs") && !has(analyze, "--gui"));
    // report takes no --format: the extension of -o picks its form.
    EXPECT_TRUE(has(report, "--output") && !has(report, "--format"));
    EXPECT_TRUE(has(info, "--legacy") && !has(info, "--ref"));
    EXPECT_TRUE(has(listen, "--device") && has(listen, "--gui") && !has(listen, "--connect"));
    const test::ProgramRun unknown = test::runQuillane({"__complete", "options", "nosuchcommand"});
    EXPECT_EQ(unknown.exitCode, 2);
}

} // namespace
