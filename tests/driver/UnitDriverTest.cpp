// SPDX-License-Identifier: MIT
// The unit driver over the real unit object (as the LV2 plug-in holds it): every block reaches the sink with
// the frame it ends at and its rate, whatever the call lengths; the clock follows the calls and a new rate;
// the audio passes through in place and out of place; a call longer than prepared is refused and kept as
// the failure. [test-thread]
#include "driver/UnitDriver.h"
#include "lv2/plugin/QuillaneLv2Unit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct Block {
    UInt32 frames;
    std::int64_t endFrame;
    double rate;
    bool operator==(const Block&) const = default;
};

struct RecordingSink : BlockSink {
    std::vector<Block> blocks;
    void takeBlock(const Float32*, UInt32 frames, std::int64_t endFrame, double rate) override {
        blocks.push_back({frames, endFrame, rate});
    }
};

struct DrivenTuner {
    TunerUnit unit{nullptr};
    QuillaneLv2Unit adapter{unit};
    UnitDriver driver{adapter};
    RecordingSink sink;
    DrivenTuner() {
        unit.PostConstructor();
        unit.SetProcessesInPlace(true);
    }
    ~DrivenTuner() {
        driver.setSink(nullptr);
        unit.PreDestructor();
    }
};

// Renders frames frames of a tone through the driver in place, in calls of the lengths given in turn.
void renderTone(UnitDriver& driver, std::uint64_t frames, const std::vector<UInt32>& lengths) {
    std::vector<std::vector<float>> buffers(driver.channels(), std::vector<float>(driver.maxFrames()));
    std::vector<float*> channels;
    for (auto& b : buffers)
        channels.push_back(b.data());
    for (std::size_t call = 0; frames > 0; ++call) {
        const UInt32 n = UInt32(std::min<std::uint64_t>(frames, lengths[call % lengths.size()]));
        for (auto& b : buffers)
            for (UInt32 i = 0; i < n; ++i)
                b[i] = 0.25f * std::sin(float(i) * 0.06f);
        ASSERT_EQ(driver.render(channels.data(), channels.data(), n), noErr);
        frames -= n;
    }
}

struct LengthsCase {
    const char* label;
    std::vector<UInt32> lengths;
};

class UnitDriverBlocks : public testing::TestWithParam<LengthsCase> {};

TEST_P(UnitDriverBlocks, EndAtMultiplesOfTheBlockAndFollowANewRate) {
    DrivenTuner t;
    t.driver.prepare(44100, 2, 8192);
    t.driver.setSink(&t.sink);
    renderTone(t.driver, 5 * 2405 + 100, GetParam().lengths);
    std::vector<Block> expected;
    for (std::int64_t n = 1; n <= 5; ++n)
        expected.push_back({2405, n * 2405, 44100});
    EXPECT_EQ(t.sink.blocks, expected);
    EXPECT_EQ(t.driver.sampleTime(), 5u * 2405 + 100);
    EXPECT_DOUBLE_EQ(t.driver.seconds(), (5 * 2405 + 100) / 44100.0);

    // A new rate: the clock runs on at it, the partial block goes, the next one ends a block on from here.
    t.sink.blocks.clear();
    t.driver.prepare(48000, 2, 8192);
    renderTone(t.driver, 2618, GetParam().lengths);
    EXPECT_EQ(t.sink.blocks, (std::vector<Block>{{2618, 5 * 2405 + 100 + 2618, 48000}}));
    EXPECT_DOUBLE_EQ(t.driver.seconds(), (5 * 2405 + 100 + 2618) / 48000.0);

    // Restarted, with the last block said to have ended 1000 frames before 0.
    t.sink.blocks.clear();
    t.driver.restartClock();
    t.unit.restartCapture(1000);
    t.driver.setBlockEnd(-1000);
    renderTone(t.driver, 2618, GetParam().lengths);
    EXPECT_EQ(t.sink.blocks, (std::vector<Block>{{2618, 1618, 48000}}));
}

INSTANTIATE_TEST_SUITE_P(Lengths, UnitDriverBlocks,
                         testing::Values(LengthsCase{"OneLength", {512}},
                                         LengthsCase{"TwoLengths", {1024, 682}},
                                         LengthsCase{"OneAndTheLongest", {1024, 1, 8192}}),
                         [](const auto& p) { return std::string(p.param.label); });

TEST(UnitDriverRender, PassesTheAudioThroughInPlaceAndOutOfPlace) {
    DrivenTuner t;
    t.driver.prepare(44100, 2, 256);
    std::vector<float> left(256), right(256), outLeft(256, 9.0f), outRight(256, 9.0f);
    for (int i = 0; i < 256; ++i) {
        left[i] = 0.001f * float(i);
        right[i] = -0.5f + 0.003f * float(i);
    }
    const float* const in[] = {left.data(), right.data()};
    float* const out[] = {outLeft.data(), outRight.data()};
    ASSERT_EQ(t.driver.render(in, out, 256), noErr);
    EXPECT_EQ(outLeft, left);
    EXPECT_EQ(outRight, right);
    EXPECT_EQ(left[7], 0.007f) << "the input was written";
    std::vector<float> inPlaceLeft = left, inPlaceRight = right;
    float* const inPlace[] = {inPlaceLeft.data(), inPlaceRight.data()};
    ASSERT_EQ(t.driver.render(inPlace, inPlace, 200), noErr);
    EXPECT_EQ(inPlaceLeft, left);
    EXPECT_EQ(inPlaceRight, right);
    EXPECT_EQ(t.driver.sampleTime(), 456u);
}

TEST(UnitDriverRender, RefusesACallLongerThanPreparedAndKeepsTheFirstFailure) {
    DrivenTuner t;
    std::vector<float> samples(300, 0.5f);
    float* const buffers[] = {samples.data()};
    EXPECT_EQ(t.driver.render(buffers, buffers, 1), kAudioUnitErr_TooManyFramesToProcess) << "before prepare";
    t.driver.prepare(44100, 1, 256);
    EXPECT_EQ(t.driver.render(buffers, buffers, 256), noErr);
    EXPECT_EQ(t.driver.render(buffers, buffers, 257), kAudioUnitErr_TooManyFramesToProcess);
    EXPECT_EQ(t.driver.firstFailure(), kAudioUnitErr_TooManyFramesToProcess);
    EXPECT_EQ(t.driver.render(buffers, buffers, 100), noErr) << "the next call that fits renders";
    EXPECT_EQ(t.driver.firstFailure(), kAudioUnitErr_TooManyFramesToProcess);
}

TEST(UnitDriverPrepare, NamesWhatTheUnitRefused) {
    DrivenTuner t;
    try {
        t.driver.prepare(0, 2, 256); // no rate
        FAIL() << "a rate of 0 was taken";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("refused the format"), std::string::npos) << e.what();
    }
}

} // namespace
