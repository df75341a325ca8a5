// SPDX-License-Identifier: MIT
// What the built program lists of itself through its hidden "__complete" entry: its commands, and each
// command's options with the kind of value each takes. The tests compare the pages and the completion with
// this, never with a list of their own. [test-thread]
#pragma once

#include "host/QuillaneProgram.h"

#include <string>
#include <utility>
#include <vector>

namespace quillane::test {

// The lines of "quillane __complete ARGS"; a failed listing fails the test that asked.
inline std::vector<std::string> listing(const std::vector<std::string>& args) {
    std::vector<std::string> full{"__complete"};
    full.insert(full.end(), args.begin(), args.end());
    const ProgramRun run = runQuillane(full);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return run.outLines();
}

inline std::vector<std::string> listedCommands() {
    std::vector<std::string> names;
    for (const std::string& line : listing({"commands"}))
        names.push_back(line.substr(0, line.find('\t')));
    return names;
}

// Each option and its value's kind ("-" for a flag); command empty for the program's own.
inline std::vector<std::pair<std::string, std::string>> listedOptions(const std::string& command) {
    std::vector<std::pair<std::string, std::string>> options;
    for (const std::string& line : listing(command.empty() ? std::vector<std::string>{"options"}
                                                           : std::vector<std::string>{"options", command})) {
        const std::size_t tab = line.find('\t');
        options.emplace_back(line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1));
    }
    return options;
}

} // namespace quillane::test
