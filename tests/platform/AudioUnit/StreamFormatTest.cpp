// SPDX-License-Identifier: MIT
// FillOutASBDForLPCM: the one place that makes a linear PCM stream format, for float and integer samples,
// packed or aligned high, either byte order, interleaved or not. [test-thread]
#include "AudioUnit/CoreAudioTypes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct FormatCase {
    const char* label;
    UInt32 channels, validBits, totalBits;
    bool isFloat, bigEndian, nonInterleaved;
    AudioFormatFlags flags;
    UInt32 bytesPerFrame;
};
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.label;
}

class FillOutASBDForLPCMCase : public testing::TestWithParam<FormatCase> {};

TEST_P(FillOutASBDForLPCMCase, DescribesTheSamplesAndTheirLayout) {
    const FormatCase& c = GetParam();
    AudioStreamBasicDescription f;
    f.mReserved = 77; // whatever was there before goes
    FillOutASBDForLPCM(f, 48000, c.channels, c.validBits, c.totalBits, c.isFloat, c.bigEndian,
                       c.nonInterleaved);
    EXPECT_EQ(f.mSampleRate, 48000.0);
    EXPECT_EQ(f.mFormatID, kAudioFormatLinearPCM);
    EXPECT_EQ(f.mFormatFlags, c.flags);
    EXPECT_EQ(f.mBytesPerFrame, c.bytesPerFrame);
    EXPECT_EQ(f.mBytesPerPacket, c.bytesPerFrame);
    EXPECT_EQ(f.mFramesPerPacket, 1u);
    EXPECT_EQ(f.mChannelsPerFrame, c.channels);
    EXPECT_EQ(f.mBitsPerChannel, c.validBits);
    EXPECT_EQ(f.mReserved, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FillOutASBDForLPCMCase,
    testing::Values(
        // The unit's canonical format: one buffer per channel, so a frame of one buffer is one sample.
        FormatCase{"Float32StereoNonInterleaved", 2, 32, 32, true, false, true,
                   kAudioFormatFlagsAudioUnitCanonical, 4},
        FormatCase{"Float32StereoInterleaved", 2, 32, 32, true, false, false,
                   kAudioFormatFlagsNativeFloatPacked, 8},
        FormatCase{"Int16SixChannels", 6, 16, 16, false, false, false,
                   kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked, 12},
        FormatCase{"Int24In32BigEndian", 2, 24, 32, false, true, false,
                   kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsBigEndian |
                       kAudioFormatFlagIsAlignedHigh,
                   8}),
    [](const auto& p) { return std::string(p.param.label); });

} // namespace
