// SPDX-License-Identifier: MIT
// A twelve-note scale read from a Scala scale file (.scl): a description line, the number of notes, then
// one pitch per line, in cents (a number with a '.') or as a ratio (a/b, or a whole number a), the unison
// left out and the octave last. Anything after a pitch on its line is a label and is ignored; lines that
// start with '!' are comments. [any-thread]
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

struct ScalaScale {
    // The description line, trimmed; the file's name without its extension when the line is empty.
    std::string name;
    // Cents above the tonic of the degrees C, C#, ... B when the scale starts on C: 0 for the unison, then
    // the first eleven pitches of the file. The twelfth, the octave, is 1200 by construction.
    std::array<double, 12> cents{};

    // Reads and checks a file; ScalaError naming the file and the line for anything that is not a strictly
    // rising twelve-note scale repeating at the octave.
    static ScalaScale read(const std::string& path);
    // The same for text already read; fileName is only for the messages and the fallback name.
    static ScalaScale parse(std::string_view text, const std::string& fileName);

    // The entry of the view's temperament text: twelve numbers, 0 then the offsets in cents from equal
    // temperament of the degrees 1 to 11 (the view's cents form).
    std::vector<std::string> temperamentValues() const;
};
