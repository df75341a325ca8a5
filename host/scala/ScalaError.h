// SPDX-License-Identifier: MIT
// The one error of the Scala readers and the temperament files: a line that names the file and, where there
// is one, the line of it that is wrong. [any-thread]
#pragma once

#include <stdexcept>
#include <string>

class ScalaError : public std::runtime_error {
  public:
    // "FILE line N: what", or "FILE: what" for line 0 (the file as a whole).
    ScalaError(const std::string& file, int line, const std::string& what)
        : std::runtime_error(file + (line > 0 ? " line " + std::to_string(line) : std::string()) + ": " +
                             what) {}
};
