// SPDX-License-Identifier: MIT
// The view's temperament text as a list of entries in file order: property-list text (a dictionary of a
// name and twelve numbers per temperament, "//" and "/* */" comments allowed), stored as UTF-16 with a
// byte-order mark. Reading keeps each number as written, so that rewriting a list changes no figure.
// [any-thread]
#pragma once

#include "core/TunerParameters.h"

#include <string>
#include <string_view>
#include <vector>

struct TemperamentEntry {
    std::string name;                // UTF-8
    std::vector<std::string> values; // the numbers as written
    bool operator==(const TemperamentEntry&) const = default;
};

class TemperamentList {
  public:
    // The view offers this many at most: the tuning parameter runs from 0 (equal temperament) to 31.
    static constexpr std::size_t kMaxEntries = quillane::TunerParameters::kHighestTuning;

    // Reads a file in UTF-16 (with its mark) or UTF-8; ScalaError naming the file and line when it is not
    // a dictionary of number lists.
    static TemperamentList read(const std::string& path);
    static TemperamentList parse(std::string_view utf8, const std::string& fileName);

    const std::vector<TemperamentEntry>& entries() const { return entries_; }
    // The entry whose name matches, ignoring case as the view's menu does; null when there is none.
    const TemperamentEntry* find(std::string_view name) const;
    void add(TemperamentEntry entry) { entries_.push_back(std::move(entry)); }
    // Takes out the entry by that name (ignoring case); false when there is none.
    bool remove(std::string_view name);
    // Puts the entry in place of the one by the same name, or at the end.
    void replaceOrAdd(TemperamentEntry entry);

    // The text, UTF-8, with a comment line on top.
    std::string text(const std::string& comment) const;
    // Writes the text as UTF-16 with its mark, atomically: a temporary file in the same folder, flushed to
    // the disk, then renamed over the old one, whose permissions it keeps (a link in its place is refused).
    // ScalaError naming the file when that fails.
    void write(const std::string& path, const std::string& comment) const;

  private:
    std::vector<TemperamentEntry> entries_;
};

// Names compare as the view's menu compares them: without regard to (ASCII) case.
bool sameTemperamentName(std::string_view a, std::string_view b);
