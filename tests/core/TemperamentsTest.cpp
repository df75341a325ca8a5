// SPDX-License-Identifier: MIT
// The temperament tables as values: the built-in table, the resource's encodings, sorting, both forms, the
// refused entries, what is no property list at all, and the tool tips. One thread.
#include "core/Temperaments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace {

using quillane::Temperaments;

// Each char becomes one UTF-16 unit of the same value, which holds for ASCII only: where char is
// signed, a byte above 0x7F would widen to a unit such as 0xFFE9.
std::u16string u(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// UTF-16 bytes of ASCII text, big-endian, with a byte-order mark when asked.
std::string utf16Bytes(const std::string& ascii, bool littleEndianWithMark) {
    std::string b;
    if (littleEndianWithMark) b += "\xFF\xFE";
    for (char c : ascii) {
        // The flag swaps the byte order as well as adding the mark: "E" becomes 45 00 with it and
        // 00 45 without.
        if (littleEndianWithMark) {
            b += c;
            b += '\0';
        } else {
            b += '\0';
            b += c;
        }
    }
    return b;
}

// Joined in table order, so one comparison checks which entries were kept, their order and their
// number; a table without entries gives "".
std::string names(const Temperaments& t) {
    std::string s;
    for (const auto& e : t.entries())
        s += (s.empty() ? "" : ",") + e.name;
    return s;
}

TEST(Temperaments, BuiltInIsPythagoreanWithItsToolTip) {
    const Temperaments t = Temperaments::builtIn();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t.entries()[0].name, "Pythagorean");
    EXPECT_EQ(t.table(1)[0], 1.0f);
    EXPECT_EQ(t.table(1)[7], 1.5f);
    EXPECT_EQ(t.table(1)[1], 1.067871094f);
    // Degree 9 is the reference and reads 0. The fifth, 1.5, is 701.955 cents, 1.955 above equal
    // temperament; degree 9 itself lies 5.865 above, so the fifth shows 1.955 - 5.865 = -3.910.
    EXPECT_EQ(Temperaments::toolTip(t.table(1)),
              "cents = (-5.865, 7.820, -1.955, -11.730, 1.955, -7.820, 5.865, -3.910, 9.775, 0.000, -9.775, "
              "3.910)");
    // Tables are numbered from 1, so table(1) belongs to entries()[0]; a number outside the range
    // gives null.
    EXPECT_EQ(t.table(0), nullptr);
    EXPECT_EQ(t.table(2), nullptr);
    EXPECT_EQ(t.table(-1), nullptr);
}

TEST(Temperaments, LoadFallsBackToTheBuiltInTableOnlyWhenTheResourceIsUnusable) {
    struct Case {
        const char* label;
        std::optional<std::string> bytes;
        const char* names;
    };
    const std::string twelve = "(0,0,0,0,0,0,0,0,0,0,0,0)";
    // The odd-length and lone-surrogate bytes contain NULs, so their lengths are passed
    // explicitly; without them the string would end at the first NUL. Text holding only a comment
    // still parses, as an empty list, and so yields no entries instead of the built-in one. In the
    // last case "b = c" is dropped because its value is no list.
    for (const Case& c :
         {Case{"missing", std::nullopt, "Pythagorean"},
          Case{"odd length", std::string("\0{\0}\0", 5), "Pythagorean"},
          Case{"lone surrogate", std::string("\xD8\x00\0{\0}", 6), "Pythagorean"},
          Case{"not a property list", utf16Bytes("{a = (1,2", false), "Pythagorean"},
          Case{"a list at the top", utf16Bytes(twelve, false), "Pythagorean"},
          Case{"empty text", std::string(), "Pythagorean"},
          Case{"only a comment: no temperaments", utf16Bytes("// nothing", false), ""},
          Case{"big-endian", utf16Bytes("{Equal = " + twelve + ";}", false), "Equal"},
          Case{"little-endian with a mark", utf16Bytes("{Equal = " + twelve + ";}", true), "Equal"},
          Case{"strings-file form", utf16Bytes("\"Equal\" = " + twelve + "; b = c;", false), "Equal"}}) {
        // The view points into c.bytes, which outlives the call. A missing resource stays distinct
        // from one that is present but empty.
        const std::optional<std::string_view> bytes =
            c.bytes ? std::optional<std::string_view>(*c.bytes) : std::nullopt;
        EXPECT_EQ(names(Temperaments::load(bytes)), c.names) << c.label;
    }
}

TEST(Temperaments, SortsWithoutRegardToCaseAndRefusesWhatIsNoTemperament) {
    const std::string t12 = "(1,2,3,4,5,6,7,8,9,10,11,12)";
    const auto parsed = Temperaments::parse(u(
        "{gamma = " + t12 + "; Alpha = " + t12 + "; beta = " + t12 + "; short = (1,2,3,4,5,6,7,8,9,10,11);" +
        "zero = (1,2,3,4,0,6,7,8,9,10,11,12); text = word; \"long\" = (2,4,6,8,10,12,14,16,18,20,22,24,26);" +
        "nested = ((1), 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12); Alpha = " + t12 + ";}"));
    ASSERT_TRUE(parsed);
    // A list in a list reads as 0: "nested" is in cents form.
    EXPECT_EQ(names(*parsed), "Alpha,beta,gamma,long,nested");
    // The second Alpha is not counted here: a repeated name leaves one entry and is no refusal.
    EXPECT_EQ(parsed->refusedCount(), 3u);  // short, zero (a ratio of 0), text
    // Table 4 is "long": 24 / 2 = 12.
    EXPECT_EQ(parsed->table(4)[11], 12.0f); // the first twelve of thirteen, divided by the first
    EXPECT_EQ(parsed->table(3)[2], 3.0f);
}

TEST(Temperaments, CentsFormOffsetsTheEqualTemperedDegrees) {
    const auto equal = Temperaments::parse(u("{e = (0,0,0,0,0,0,0,0,0,0,0,0);}"));
    ASSERT_TRUE(equal);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(equal->table(1)[k], static_cast<float>(std::pow(2.0, k / 12.0))) << k;
    EXPECT_EQ(Temperaments::toolTip(equal->table(1)),
              "cents = (0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000, 0.000)");
    const auto offset = Temperaments::parse(u("{o = (0, -50, 0, 0, 0, 0, 0, 0, 0, 0, 0, \"1.5e1\");}"));
    ASSERT_TRUE(offset);
    // An offset adds to the degree's equal-tempered cents: 100 - 50 = 50 here, and 1100 + 15 =
    // 1115 for the quoted "1.5e1" below.
    EXPECT_EQ(offset->table(1)[1], static_cast<float>(std::pow(2.0, 50.0 / 1200.0)));
    EXPECT_EQ(offset->table(1)[11], static_cast<float>(std::pow(2.0, 1115.0 / 1200.0)));
}

// Elements read as the platform reads numbers from text.
TEST(Temperaments, ElementsReadAsNumbersFromTheirLeadingText) {
    struct Case {
        const char* element;
        float ratio; // of element 1 to element 0, which is 1
    };
    // Reading stops at the first character that cannot continue the number, so "1,5" and "1e" both
    // give 1. The escape \U00A0 is a no-break space, skipped like other leading blanks before the
    // 2. "+-2" and the data <0102> read as 0.
    for (const Case& c :
         {Case{"2", 2.0f}, Case{"\"  2.5abc\"", 2.5f}, Case{"\"+3\"", 3.0f}, Case{"\"1,5\"", 1.0f},
          Case{"1e", 1.0f}, Case{".5", 0.5f}, Case{"2E-1", 0.2f}, Case{"\"\\U00A02\"", 2.0f},
          Case{"1e400", HUGE_VALF}, Case{"\"+-2\"", 0.0f}, Case{"1e-400", 0.0f}, Case{"<0102>", 0.0f}}) {
        const auto t =
            Temperaments::parse(u(std::string("{t = (1, ") + c.element + ", 3,4,5,6,7,8,9,10,11,12);}"));
        ASSERT_TRUE(t) << c.element;
        // A ratio that overflows to infinity or comes to 0 refuses the whole entry, yet the parse
        // succeeds, with an empty table.
        const bool usable = std::isfinite(c.ratio) && c.ratio > 0.0f;
        ASSERT_EQ(t->size(), usable ? 1u : 0u) << c.element;
        if (usable) {
            EXPECT_EQ(t->table(1)[1], c.ratio) << c.element;
        }
    }
}

} // namespace
