// SPDX-License-Identifier: MIT
// Reading a whole file for the platform's readers (bundle information, resources, property lists): only a
// plain file is read, and a failure says why in words. [any-thread]
#pragma once

#include <string>

namespace qcf {

// The file's bytes into `bytes`. False when it cannot be read, with `why` (when given) saying so: "no such
// file", "is a folder, not a file", or the system's reason. A folder is refused before it is opened, since a
// stream over a folder fails only on its first read, in the middle of a caller's parsing.
bool readFileContents(const std::string& path, std::string& bytes, std::string* why = nullptr);

} // namespace qcf
