// SPDX-License-Identifier: MIT
// A preset file's bytes, read with a bound: --preset's file and the kept settings alike, so that a huge
// file, a device that never ends or a FIFO nobody writes to costs neither memory nor a start that never
// comes. [main-thread]
#pragma once

#include "CoreFoundation/CoreFoundation.h"

#include <cstddef>
#include <string>

namespace presetfile {

// Real presets are a few kilobytes; anything far larger is no preset and would only cost memory.
inline constexpr std::size_t kMaxBytes = std::size_t(1) << 20;

// What a preset may be. A preset the user names may come from a pipe (--preset <(...)); the settings the
// program keeps for itself are only ever a regular file of that very name, never followed through a link.
enum class Source { Named, OwnFile };

struct Contents {
    bool missing = false;    // no file of that name
    bool notRegular = false; // the program's own file is some other thing (error says which)
    std::string error;       // why it cannot be a preset ("too large for a preset (...)", "cannot be read
                             // (...)", "it is a symbolic link, not a regular file"); empty when read
    std::string bytes;
};

Contents read(const std::string& path, Source source);

// The longest string a preset may hold (a name, a device), in characters. A document may grow its text by
// entities declared in it; a preset read with a name of megabytes would be written back larger than
// kMaxBytes, and what the program writes it must read again. Real names are a few dozen characters.
inline constexpr CFIndex kMaxStringLength = 4096;

// Why the property list is no preset for the length of a string in it, key or value at any depth
// ("the string under the key \"name\" is 900000 characters long; a preset's strings hold at most 4096");
// empty when none is too long.
std::string checkStrings(CFPropertyListRef plist);

} // namespace presetfile
