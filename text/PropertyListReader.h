// SPDX-License-Identifier: MIT
// The reader of OpenStep ("old-style") property-list text, the form of the view's Temperaments resource and
// of the platform's propertyList: strings quoted or not, data, arrays, dictionaries, comments, escapes, the
// braceless strings-file form and a nesting limit. [any-thread]
#pragma once

#include "PropertyListError.h"
#include "PropertyListValue.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillane::text {

class PropertyListReader {
  public:
    // Containers nested deeper than this are refused (the limit of the home platform on 64-bit systems).
    static constexpr int kMaxNesting = 512;

    // The value of the text: text of only white space and comments is an empty dictionary, and a string
    // followed by more text makes the whole text "key" = "value"; entries without braces. Nothing when the
    // text is no property list, with *error (when given) saying where.
    static std::optional<PropertyListValue> read(std::u16string_view text,
                                                 PropertyListError* error = nullptr);
    // The line of the text that position `at` (in UTF-16 code units) stands on, 1 for the first.
    static int lineAt(std::u16string_view text, std::size_t at);
};

} // namespace quillane::text
