// SPDX-License-Identifier: MIT
// Where the program's own parts are, found from the folder of the running program and never from a path
// fixed at build time: an installed tree works wherever it was put (a staging folder, /usr, /usr/local), and
// the build tree works as before. [any-thread]
#pragma once

#include <string>

struct ProgramLayout {
    std::string hostCommands;   // the module of the commands that show the view (HostCommandsLoader.cpp)
    std::string unitBundle;     // the unit bundle opened unless --unit names another
    std::string reportPictures; // the module that draws report's pictures (host/commands/ReportPictures.h)
};

// The installed layout (PREFIX/bin/quillane, with the command modules and the unit bundle in
// PREFIX/lib/quillane/) when the program's folder has that folder beside it, else the build tree's (bin/,
// with lib/ and bundles/ beside it).
const ProgramLayout& programLayout();

// The folder holding the running program's file.
std::string programFolder();
