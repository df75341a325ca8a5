// SPDX-License-Identifier: MIT
// One value of old-style property-list text as plain data: a string, data, an array or a dictionary, which
// each reader (the view's tables, the platform's objects) turns into its own kind. [any-thread]; a value is
// plain data, safe to read from any thread once made.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quillane::text {

struct PropertyListValue {
    enum class Kind { String, Data, Array, Dictionary };

    Kind kind = Kind::String;
    // Where the value starts in the text, in UTF-16 code units (PropertyListReader::lineAt names its line).
    std::size_t at = 0;
    // A string's text in UTF-8 (a lone surrogate of the text or of a \U escape reads as U+FFFD, as the
    // platform's strings keep it), or data's bytes.
    std::string text;
    // An array's elements; a dictionary's values, elements[i] under keys[i], in the order of the text. A key
    // that stands twice is kept twice: the later entry is the one that counts, and each reader says where
    // it stands.
    std::vector<PropertyListValue> elements;
    std::vector<std::string> keys; // UTF-8, as text
};

} // namespace quillane::text
