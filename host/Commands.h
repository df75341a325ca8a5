// SPDX-License-Identifier: MIT
// The quillane program's commands: each gets the arguments after its name and answers the exit status.
// [main-thread]
#pragma once

#include <span>
#include <string>
#include <vector>

struct Command {
    const char* name;
    const char* usage;   // the options, for the help text
    const char* summary; // one line
    int (*run)(const std::vector<std::string>& args);
    // What the words after the options are, for the completion: "file", "bundle", or null for none.
    const char* operands = nullptr;
};

int runInfo(const std::vector<std::string>& args);
int runTune(const std::vector<std::string>& args);
int runAnalyze(const std::vector<std::string>& args);
int runSnapshot(const std::vector<std::string>& args);
int runListen(const std::vector<std::string>& args);
int runTemperaments(const std::vector<std::string>& args);
int runLive(const std::vector<std::string>& args);
int runReport(const std::vector<std::string>& args);

// The hidden listing of the commands, their options and the candidates of their values (CompleteCommand.cpp).
int runComplete(const std::vector<std::string>& args, std::span<const Command> commands);
// The names of the sound server's input devices, one a line; nothing when no server answers.
int runListenDeviceNames(const std::vector<std::string>& args);
