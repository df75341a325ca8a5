// SPDX-License-Identifier: MIT
// quillane validate [BUNDLE]: the plug-in validation command, run from the program's command table.
// [main-thread]
#pragma once

#include <string>
#include <vector>

// The arguments after the command's name; answers the exit status: 0 when every check passed, 1 when one
// failed, 2 for a usage error.
int runValidate(const std::vector<std::string>& args);
