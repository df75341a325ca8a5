// SPDX-License-Identifier: MIT
// The terminal line while nothing has been heard yet: "listening…" and never a made-up note, with the level
// meter once sound arrives (a click or the first moments of a string light it before any note is read), in
// plain text and in colour. [test-thread]
#include "host/session/TunerDisplay.h"

#include <gtest/gtest.h>

namespace {

struct LineCase {
    const char* label;
    bool colour;
    bool lit;
    const char* plain; // the whole plain line; for colour, what it must hold
};
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.label;
}

ViewState stateWithLevel(bool lit) {
    ViewState s;
    s.note = "A";
    s.octave = "4";
    s.actual = "440.0Hz";
    s.levelMeter.fill(LedColour::Gray);
    if (lit) s.levelMeter[0] = s.levelMeter[1] = LedColour::Green;
    return s;
}

class ListeningLine : public testing::TestWithParam<LineCase> {};

TEST_P(ListeningLine, ShowsTheLevelOnlyWhileItIsLitAndNeverANote) {
    const LineCase& c = GetParam();
    const std::string line = tunerLine(stateWithLevel(c.lit), c.colour, Hearing::Listening);
    if (!c.colour) {
        EXPECT_EQ(line, c.plain);
    } else {
        EXPECT_NE(line.find("listening\u2026"), std::string::npos) << line;
        EXPECT_EQ(line.find("\u25CF") != std::string::npos, c.lit) << line; // a lit LED's glyph
    }
    EXPECT_EQ(line.find("A4"), std::string::npos) << line;
    EXPECT_EQ(line.find("440"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Hearing, ListeningLine,
                         testing::Values(LineCase{"PlainDark", false, false, "listening\u2026"},
                                         LineCase{"PlainLit", false, true, "listening\u2026  level gg......"},
                                         LineCase{"ColourDark", true, false, ""},
                                         LineCase{"ColourLit", true, true, ""}),
                         [](const auto& p) { return std::string(p.param.label); });

} // namespace
