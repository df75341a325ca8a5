// SPDX-License-Identifier: MIT
// Where old-style property-list text stops being a property list, as PropertyListReader reports it.
// [any-thread]
#pragma once

#include <string>

namespace quillane::text {

struct PropertyListError {
    int line = 0;     // 1 for the first; CR LF is one line break
    std::string what; // "missing ';' after a dictionary entry"

    // "line N: what"
    std::string message() const { return "line " + std::to_string(line) + ": " + what; }
};

} // namespace quillane::text
