// SPDX-License-Identifier: MIT
// Runs the bash completion of quillane as bash does on Tab: a bash that sources the script, is given the
// words of a line and the index of the word under the cursor, calls the function and prints what it offers.
// [test-thread]
#pragma once

#include "host/QuillaneProgram.h"

#include <string>
#include <vector>

namespace quillane::test {

inline std::string completionScript() {
    return std::string(QUILLANE_SOURCE_DIR) + "/host/completion/quillane.bash";
}

struct Completion {
    ProgramRun run;
    std::vector<std::string> offered; // COMPREPLY, one entry each
};

// words: the line after the program's name; cword: the index of the word being completed in it (the
// program's name is word 0 for bash, so this is one less than COMP_CWORD).
inline Completion completeLine(const std::vector<std::string>& words, std::size_t cword,
                               const EnvChanges& env = {}) {
    std::vector<std::string> args{
        "-c",
        "source \"$1\" || exit 9; shift; COMP_CWORD=$1; shift; COMP_WORDS=(\"$@\"); _quillane || exit 8; "
        "for w in \"${COMPREPLY[@]}\"; do printf '%s\\n' \"$w\"; done",
        "bash",
        completionScript(),
        std::to_string(cword + 1),
        programPath()};
    args.insert(args.end(), words.begin(), words.end());
    Completion c;
    c.run = runProgram("/bin/bash", args, env, 60);
    c.offered = c.run.outLines();
    return c;
}

} // namespace quillane::test
