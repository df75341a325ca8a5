// SPDX-License-Identifier: MIT
// The capture's conversion, without a sound server: every sample format, the mix and a single channel,
// packets cut inside frames, calls of the fixed size; and the whole audio-thread path into the real unit
// allocating nothing. [test-thread]
#include "host/listen/CaptureConverter.h"
#include "host/engine/HostEngine.h"
#include "host/session/UnitRenderer.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Keeps every call it gets.
struct RecordingRenderer : InPlaceRenderer {
    std::vector<UInt32> calls;
    std::vector<Float32> samples;
    bool prepare(double, uint32_t, uint32_t, std::string*) override { return true; }
    bool sampleRateChanged(double, std::string*) override { return true; }
    void render(float* const* buffers, uint32_t frames) override {
        calls.push_back(frames);
        samples.insert(samples.end(), buffers[0], buffers[0] + frames);
    }
};

struct FormatCase {
    const char* label;
    CaptureSampleFormat format;
    int channel; // 0: the mix
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.label;
}

// Frame i of a stereo stream: channel 1 at i/64 of full scale, channel 2 at -i/32, both exactly
// representable in every format (8-bit: steps of 1/128 within ±1).
double expectedChannel(int channel, int i) {
    return channel == 1 ? (i % 64) / 64.0 : -(i % 32) / 32.0;
}

void appendSample(std::vector<unsigned char>& out, CaptureSampleFormat format, double value) {
    unsigned char bytes[4];
    switch (format) {
    case CaptureSampleFormat::UInt8:
        bytes[0] = static_cast<unsigned char>(128 + value * 128);
        break;
    case CaptureSampleFormat::Int16: {
        const auto v = static_cast<std::int16_t>(value * 32768);
        std::memcpy(bytes, &v, 2);
        break;
    }
    case CaptureSampleFormat::Int32: {
        const auto v = static_cast<std::int32_t>(value * 2147483648.0);
        std::memcpy(bytes, &v, 4);
        break;
    }
    case CaptureSampleFormat::Float32: {
        const auto v = static_cast<float>(value);
        std::memcpy(bytes, &v, 4);
        break;
    }
    }
    out.insert(out.end(), bytes, bytes + CaptureConverter::bytesPerSample(format));
}

class CaptureConverterFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(CaptureConverterFormats, ConvertsTheChosenChannelInCallsOfTheFixedSize) {
    const FormatCase& c = GetParam();
    constexpr int kFrames = 1000, kCall = 128;
    std::vector<unsigned char> stream;
    for (int i = 0; i < kFrames; ++i) {
        appendSample(stream, c.format, expectedChannel(1, i));
        appendSample(stream, c.format, expectedChannel(2, i));
    }
    RecordingRenderer renderer;
    CaptureConverter converter(renderer, c.format, 2, kCall);
    // Packets of 7 bytes: most of them end inside a sample or a frame.
    std::uint64_t frames = 0;
    for (std::size_t at = 0; at < stream.size(); at += 7)
        frames +=
            converter.write(stream.data() + at, std::min<std::size_t>(7, stream.size() - at), c.channel);

    EXPECT_EQ(frames, std::uint64_t(kFrames));
    ASSERT_EQ(renderer.calls.size(), std::size_t(kFrames / kCall)); // the rest waits for a full call
    for (UInt32 n : renderer.calls)
        EXPECT_EQ(n, UInt32(kCall));
    for (std::size_t i = 0; i < renderer.samples.size(); ++i) {
        const int f = int(i);
        const double want = c.channel == 0 ? (expectedChannel(1, f) + expectedChannel(2, f)) / 2
                                           : expectedChannel(c.channel, f);
        ASSERT_FLOAT_EQ(renderer.samples[i], float(want)) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, CaptureConverterFormats,
                         testing::Values(FormatCase{"UInt8Mix", CaptureSampleFormat::UInt8, 0},
                                         FormatCase{"Int16Mix", CaptureSampleFormat::Int16, 0},
                                         FormatCase{"Int16Channel2", CaptureSampleFormat::Int16, 2},
                                         FormatCase{"Int32Channel1", CaptureSampleFormat::Int32, 1},
                                         FormatCase{"Float32Channel2", CaptureSampleFormat::Float32, 2}),
                         [](const testing::TestParamInfo<FormatCase>& p) {
                             return std::string(p.param.label);
                         });

// What the audio thread does for every packet, into the real unit: no heap allocation once it runs.
TEST(ListenAudioThread, RendersTheUnitWithoutAllocating) {
    HostEngine::Options options;
    options.unitPath = std::string(QUILLANE_BUNDLE_DIR) + "/QuillaneAU.component";
    HostEngine engine(options);
    UnitRenderer renderer(engine);
    std::string error;
    ASSERT_TRUE(renderer.prepare(48000, 512, 1, &error)) << error;
    CaptureConverter converter(renderer, CaptureSampleFormat::Int16, 2, 512);
    // 10 ms packets of a 220 Hz tone at half scale, as the server sends them.
    std::vector<unsigned char> packet;
    for (int i = 0; i < 480; ++i)
        for (int c = 0; c < 2; ++c)
            appendSample(packet, CaptureSampleFormat::Int16, 0.5 * std::sin(2 * M_PI * 220 * i / 48000.0));
    for (int warm = 0; warm < 20; ++warm)
        converter.write(packet.data(), packet.size(), 0);

    quillane::test::AllocationCounter::Scope scope;
    for (int n = 0; n < 500; ++n) // five seconds of audio, some 90 analysis blocks
        converter.write(packet.data(), packet.size(), n % 3);
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(renderer.renderFailure(), noErr);
    EXPECT_NEAR(renderer.seconds(), 520 * 480 / 48000.0, 512 / 48000.0);
}

} // namespace
