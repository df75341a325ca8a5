// SPDX-License-Identifier: MIT
// The temperament tables: the Temperaments resource (UTF-16 old-style property-list text: a dictionary of
// names to lists of twelve pitches, in ratio or in cents form) parsed into plain values, the built-in table
// used when the resource is missing or unreadable, and the texts that go with them (the tool tip of each, the
// log line for a refused entry). [any-thread] for every call; a Temperaments value is immutable once made and
// may be read from any thread. Parsing allocates; reading a table does not.
#pragma once

#include "Temperament.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillane {

class Temperaments {
  public:
    // The definition used when the resource is missing, unreadable or not a dictionary.
    static constexpr const char* kBuiltInText =
        "{Pythagorean = (1.0, 1.067871094, 1.125, 1.185185185, 1.265625, 1.333333333, 1.423828125, 1.5, "
        "1.601806641, 1.6875, 1.777777778, 1.8984375);}";
    // Logged once for each entry that is not a temperament.
    static constexpr const char* kRefusedEntryLogLine = "*** Invalid Temperament Pitch Table. ***";
    // The degree whose tool-tip cents read 0: A when the tonic is C.
    static constexpr int kToolTipZeroDegree = 9;

    // The order the names are listed in: negative, 0 or positive as a sorts before, with or after b. The
    // default folds ASCII letters and compares UTF-16 code units otherwise; a front end that has the
    // platform's case-insensitive comparison may pass that instead.
    using NameOrder = int (*)(const std::string& a, const std::string& b);
    static int caseInsensitiveOrder(const std::string& a, const std::string& b);

    // The resource's bytes as UTF-16 text: a byte-order mark picks the order and is dropped, text without one
    // is big-endian. Nothing for an odd length or a lone surrogate.
    static std::optional<std::u16string> decodeResource(std::string_view bytes);

    // The temperaments of old-style property-list text whose top level is a dictionary (text of only white
    // space and comments is an empty one); nothing when the text is no such property list. Entries are sorted
    // by `order`; an entry whose value is not a list of at least twelve elements, or whose ratios are not all
    // finite and above 0, is refused (counted in refusedCount(), left out of the tables). Elements read as
    // numbers the way the platform's floatValue reads text (anything but text reads as 0). A first element
    // other than 0 means ratio form (pitches in any unit, divided by the first); 0 means cents form (offsets
    // from the equal-tempered degrees 100, 200, ... 1100 cents).
    static std::optional<Temperaments> parse(std::u16string_view text,
                                             NameOrder order = caseInsensitiveOrder);
    // The built-in table alone.
    static Temperaments builtIn();
    // What the tuner loads: the resource's bytes (nothing when it is missing or unreadable) decoded and
    // parsed, or the built-in table when that fails.
    static Temperaments load(const std::optional<std::string_view>& resource,
                             NameOrder order = caseInsensitiveOrder);

    // The valid temperaments in name order; tuning value t >= 1 names entry t - 1.
    const std::vector<Temperament>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    // Entries of the dictionary that were refused.
    std::size_t refusedCount() const { return refused_; }
    // The twelve ratios of tuning value `tuning` (1 = the first), or null when there is no such table.
    const float* table(std::int32_t tuning) const noexcept;

    // A table in cents from equal temperament, degree by degree, shifted so that kToolTipZeroDegree reads 0.
    static void centsFromEqualTemperament(const float* table, double (&cents)[12]);
    // The tool tip of a table: "cents = (c0, ..., c11)" with three decimals.
    static std::string toolTip(const float* table);

  private:
    std::vector<Temperament> entries_;
    std::size_t refused_ = 0;
};

} // namespace quillane
