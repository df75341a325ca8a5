// SPDX-License-Identifier: MIT
// The quillane program's commands: each gets the arguments after its name and answers the exit status.
// [main-thread]
#pragma once

#include <string>
#include <vector>

struct Command {
    const char* name;
    const char* usage;   // the options, for the help text
    const char* summary; // one line
    int (*run)(const std::vector<std::string>& args);
};

int runInfo(const std::vector<std::string>& args);
int runTune(const std::vector<std::string>& args);
int runAnalyze(const std::vector<std::string>& args);
int runSnapshot(const std::vector<std::string>& args);
int runListen(const std::vector<std::string>& args);
int runTemperaments(const std::vector<std::string>& args);
int runLive(const std::vector<std::string>& args);
