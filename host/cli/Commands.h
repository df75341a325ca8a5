// SPDX-License-Identifier: MIT
// The quillane program's commands: one record each, read by the program (its help, which commands run in the
// command module, which may show a window) and by the module (which function a name runs); each command
// gets the arguments after its name and answers the exit status. [main-thread]
#pragma once

#include "host/cli/OptionSpec.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

struct Command {
    const char* name;
    const char* usage;   // the options, for the help text
    const char* summary; // one line
    // The command itself. Where it is not linked (the module's commands in the program, analyze in the
    // module) this reads null: the program reaches those through the module.
    int (*run)(const std::vector<std::string>& args);
    // What the words after the options are, for the completion: "file", "bundle", or null for none.
    const char* operands = nullptr;
    // Run in the command module, which brings the window system, JACK and libpulse; analyze stays out of it
    // so that it starts fast.
    bool inModule = true;
    // May show a window; every other command draws off screen whatever the environment names (no display
    // over SSH or from cron is the normal case there).
    bool showsWindow = false;
    // Keeps the last settings (tuning, tonic, reference) for the next run.
    bool keepsSettings = false;
    // Asked by the completion only: out of the help and the listing of commands.
    bool hidden = false;
    // The options it takes, as the listing prints them: its own first, then, when it reads the common ones
    // (host/cli/HostOptionTable.h), those of its option set.
    std::span<const OptionSpec> ownOptions = {};
    bool commonOptions = false;
    unsigned optionSet = 0;
};

// The records in the order the help lists them.
std::span<const Command> commands();
// The record of the name, or null for a name that is no command.
const Command* findCommand(std::string_view name);

// Declared weak: each is defined in the program or in the command module, never both, and the table names
// them all; in the side that lacks one its run is null instead of an unresolved symbol. A weak reference
// pulls nothing out of a static library, so the module links the library holding validate whole and the
// program's own commands are an object library (host/commands/CMakeLists.txt); other callers of validate use
// its own header.
[[gnu::weak]] int runInfo(const std::vector<std::string>& args);
[[gnu::weak]] int runTune(const std::vector<std::string>& args);
[[gnu::weak]] int runAnalyze(const std::vector<std::string>& args);
[[gnu::weak]] int runSnapshot(const std::vector<std::string>& args);
[[gnu::weak]] int runListen(const std::vector<std::string>& args);
[[gnu::weak]] int runTemperaments(const std::vector<std::string>& args);
[[gnu::weak]] int runLive(const std::vector<std::string>& args);
[[gnu::weak]] int runReport(const std::vector<std::string>& args);
// quillane validate (host/validate/ValidateCommand.h, where its callers outside the table find it).
[[gnu::weak]] int runValidate(const std::vector<std::string>& args);
// The names of the sound server's input devices, one a line; nothing when no server answers.
[[gnu::weak]] int runListenDeviceNames(const std::vector<std::string>& args);

// Runs the command where it lives: in the program, or through the command module, which the program opens
// on first use (HostCommandsLoader.cpp, in the program only).
int runCommand(const Command& command, const std::vector<std::string>& args);

// The hidden listing of the commands, their options and the candidates of their values (CompleteCommand.cpp).
int runComplete(const std::vector<std::string>& args, std::span<const Command> commands);
