// SPDX-License-Identifier: MIT
// TemperamentsParser: what the temperament tables need of the resource's text (old-style property-list text,
// a dictionary of names to lists of twelve pitches): its top-level entries, their elements as numbers, and
// the twelve ratios of an entry. [any-thread]; every call allocates but a table's.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillane {

class TemperamentsParser {
  public:
    static constexpr std::size_t kRatios = 12;

    // What the tables need of one top-level entry: whether its value is a list, and its elements read as
    // numbers.
    struct Entry {
        std::string name;
        bool isList = false;
        std::vector<float> elements;
    };

    // The entries of the text's top-level dictionary, a later entry with the same name replacing an earlier
    // one in the earlier one's place; nothing when the text is no property list or its top level is not a
    // dictionary. An element that is no string reads as 0.
    static std::optional<std::vector<Entry>> entries(std::u16string_view text);

    // The twelve ratios of an entry, or false when the entry is no temperament: not a list of at least
    // twelve, or a ratio that is not finite and above 0. A first element other than 0 means ratio form, 0
    // cents form.
    static bool table(const Entry& entry, std::array<float, kRatios>& ratios);

    // Text read as a number as the platform's floatValue reads it: leading white space skipped, then the
    // longest run of "0-9 + - . e E" converted as the C locale reads a double (what does not convert is
    // ignored, so "1e" is 1 and "1,5" is 1), 0 for no number, infinite beyond the float range.
    static float floatValue(std::u16string_view text);
};

} // namespace quillane
