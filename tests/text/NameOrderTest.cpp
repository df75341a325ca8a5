// SPDX-License-Identifier: MIT
// The case-insensitive name order: ASCII letters fold, the rest sorts by UTF-16 code unit (not by UTF-8
// byte), and a name is never both before and after another. [test-thread]
#include "text/NameOrder.h"

#include <gtest/gtest.h>

namespace {

using namespace quillane::text;

struct OrderCase {
    const char* label;
    std::string a, b;
    int sign; // of compareIgnoringCase(a, b)
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.label;
}

class NameOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(NameOrder, SortsAndIsAntisymmetric) {
    const OrderCase& c = GetParam();
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    EXPECT_EQ(sign(compareIgnoringCase(c.a, c.b)), c.sign);
    EXPECT_EQ(sign(compareIgnoringCase(c.b, c.a)), -c.sign);
    EXPECT_EQ(sameIgnoringCase(c.a, c.b), c.sign == 0);
}

const OrderCase kOrderCases[] = {
    {"CaseIgnored", "Werckmeister III", "werckmeister iii", 0},
    {"FoldedBeforeCompared", "Zarlino", "abel", 1},
    {"PrefixFirst", "Kirnberger", "kirnberger II", -1},
    // '_' (0x5F) lies between the upper- and lower-case letters: folding decides where it sorts.
    {"UnderscoreAfterFoldedLetters", "A_", "AB", -1},
    {"NonAsciiNotFolded", "\xC3\x84", "\xC3\xA4", -1}, // Ä, ä
    // U+1D11E is a surrogate pair, below U+FFFD in UTF-16 though above it as a code point.
    {"SurrogatesBeforeHighBmp", "\xF0\x9D\x84\x9E", "\xEF\xBF\xBD", -1},
};

INSTANTIATE_TEST_SUITE_P(Cases, NameOrder, testing::ValuesIn(kOrderCases),
                         [](const auto& p) { return std::string(p.param.label); });

} // namespace
