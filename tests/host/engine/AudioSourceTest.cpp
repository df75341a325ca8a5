// SPDX-License-Identifier: MIT
// Files read through openSoundFile give the samples libsndfile's own float reads give, bit for bit: 16-bit
// files, which the source reads as integers and scales itself, in every container and layout it meets them
// in, with every value a 16-bit sample can hold, read in pieces smaller than the file and than the source's
// own; other sample formats as libsndfile reads them. [test-thread]
#include "host/engine/AudioSource.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <vector>

namespace {

struct SourceCase {
    const char* label;
    int format;
    int channels;
    UInt32 maxFrames;  // the source's largest read
    UInt32 readFrames; // what each read asks for
};
void PrintTo(const SourceCase& c, std::ostream* os) {
    *os << c.label;
}

// Every 16-bit value in each channel, in a different order per channel, the extremes among them; frames
// chosen so that no piece of the source's reads ends on the file's end.
std::vector<short> everyValue(int channels, std::size_t frames) {
    std::vector<short> samples(frames * std::size_t(channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * std::size_t(channels) + std::size_t(c)] = static_cast<short>(
                std::uint16_t((i * (2 * std::size_t(c) + 1) + 7919 * std::size_t(c)) & 0xFFFF));
    return samples;
}

class SoundFileSamples : public testing::TestWithParam<SourceCase> {};

TEST_P(SoundFileSamples, AreLibsndfilesFloatsBitForBit) {
    const SourceCase& c = GetParam();
    quillane::test::TempDir folder("quillane-source-");
    const std::string path = folder.file("samples");
    const std::size_t frames = 65536 + 4099;
    {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = c.channels;
        info.format = c.format;
        SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
        const std::vector<short> samples = everyValue(c.channels, frames);
        ASSERT_EQ(sf_writef_short(out, samples.data(), sf_count_t(frames)), sf_count_t(frames));
        sf_close(out);
    }
    // libsndfile's own reading of the file, as floats.
    std::vector<float> expected(frames * std::size_t(c.channels));
    {
        SF_INFO info{};
        SNDFILE* in = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(in, nullptr) << sf_strerror(nullptr);
        ASSERT_EQ(sf_readf_float(in, expected.data(), sf_count_t(frames)), sf_count_t(frames));
        sf_close(in);
    }

    std::unique_ptr<AudioSource> source = openSoundFile(path, c.maxFrames);
    ASSERT_EQ(source->channels(), UInt32(c.channels));
    std::vector<std::vector<Float32>> read(std::size_t(c.channels));
    std::vector<Float32> piece(std::size_t(c.readFrames) * std::size_t(c.channels));
    std::vector<Float32*> into(std::size_t(c.channels));
    for (;;) {
        for (int ch = 0; ch < c.channels; ++ch)
            into[std::size_t(ch)] = piece.data() + std::size_t(ch) * c.readFrames;
        const UInt32 got = source->read(into.data(), c.readFrames);
        for (int ch = 0; ch < c.channels; ++ch)
            read[std::size_t(ch)].insert(read[std::size_t(ch)].end(), into[std::size_t(ch)],
                                         into[std::size_t(ch)] + got);
        if (got < c.readFrames) break;
    }
    for (int ch = 0; ch < c.channels; ++ch) {
        ASSERT_EQ(read[std::size_t(ch)].size(), frames) << "channel " << ch;
        std::size_t differ = 0, first = frames;
        for (std::size_t i = 0; i < frames; ++i) {
            const float want = expected[i * std::size_t(c.channels) + std::size_t(ch)];
            if (std::memcmp(&read[std::size_t(ch)][i], &want, sizeof want) != 0 && differ++ == 0) first = i;
        }
        EXPECT_EQ(differ, 0u) << "channel " << ch << ", first at frame " << first;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SoundFileSamples,
    testing::Values(SourceCase{"Wav16Mono", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 65536, 65536},
                    SourceCase{"Wav16MonoSmallReads", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1000, 777},
                    SourceCase{"Wav16Stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 65536, 65536},
                    SourceCase{"Aiff16BigEndianStereo", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 4096, 4096},
                    SourceCase{"Flac16ThreeChannels", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 3, 8192, 5000},
                    SourceCase{"Wav24Stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 65536, 30000},
                    SourceCase{"WavFloatMono", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 65536, 65536}),
    [](const auto& p) { return std::string(p.param.label); });

} // namespace
