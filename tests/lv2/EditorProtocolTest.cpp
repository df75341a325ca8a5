// SPDX-License-Identifier: MIT
// The lines of the UI-editor protocol read back as what was written: a parameter's float to the last bit (the
// temperament's whole part must not round up), the rate in full, the window's 64-bit id; and a line of one
// kind is never read as another. [test-thread]
#include "lv2/protocol/EditorProtocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

namespace protocol = quillane::lv2::protocol;

TEST(EditorProtocol, ParameterValuesReadBackToTheBit) {
    const float values[] = {2.9999998f,
                            0.1f,
                            440.0f,
                            -0.0f,
                            std::nextafter(415.0f, 0.0f),
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::max()};
    for (unsigned index = 0; index < protocol::kParameterCount; ++index)
        for (const float value : values) {
            const std::string line = protocol::parameterLine(index, value);
            const auto p = protocol::readParameter(line);
            ASSERT_TRUE(p) << line;
            EXPECT_EQ(p->index, index) << line;
            EXPECT_EQ(std::signbit(p->value), std::signbit(value)) << line;
            EXPECT_EQ(p->value, value) << line;
        }
}

TEST(EditorProtocol, RatesBlocksAndWindowsReadBackWhole) {
    for (const double rate : {44100.0, 48000.0, 44100.00000000001, 1.0 / 3.0 * 144000.0}) {
        const auto r = protocol::readRate(protocol::rateLine(rate));
        ASSERT_TRUE(r) << rate;
        EXPECT_EQ(*r, rate);
    }
    const auto b = protocol::readBlock(protocol::blockLine(10472));
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, 10472u);
    const unsigned long long id = 0xFFFF'FFFF'0000'0001ull; // beyond 32 bits: an X11 id on a 64-bit host
    const auto w = protocol::readWindow(protocol::windowLine(id, 640, 360));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->id, id);
    EXPECT_EQ(w->width, 640);
    EXPECT_EQ(w->height, 360);
}

TEST(EditorProtocol, ALineOfOneKindIsNoneOfTheOthers) {
    struct Case {
        std::string line;
        bool parameter, rate, block, window;
    };
    const Case cases[] = {
        {protocol::parameterLine(1, 2.0f), true, false, false, false},
        {protocol::rateLine(48000.0), false, true, false, false},
        {protocol::blockLine(512), false, false, true, false},
        {protocol::windowLine(7, 1, 2), false, false, false, true},
        {protocol::kShow, false, false, false, false},
        {protocol::kHide, false, false, false, false},
        {protocol::kQuit, false, false, false, false},
        {"", false, false, false, false},
        {"P 1", false, false, false, false},   // a parameter without its value
        {"P x 2", false, false, false, false}, // an index that is no number
        {"W 7 1", false, false, false, false}, // a window without its height
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bool(protocol::readParameter(c.line)), c.parameter) << '"' << c.line << '"';
        EXPECT_EQ(bool(protocol::readRate(c.line)), c.rate) << '"' << c.line << '"';
        EXPECT_EQ(bool(protocol::readBlock(c.line)), c.block) << '"' << c.line << '"';
        EXPECT_EQ(bool(protocol::readWindow(c.line)), c.window) << '"' << c.line << '"';
    }
}

} // namespace
