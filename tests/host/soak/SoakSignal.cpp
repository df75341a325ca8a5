// SPDX-License-Identifier: MIT
// quillane-soaksignal FILE SECONDS [RATE]: writes the long stereo file of scripts/soak, a chromatic sequence
// of harmonic tones over noise with a noise-only slot now and then, as 16-bit WAV. Single-threaded.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kChannels = 2;
constexpr std::int64_t kFramesPerWrite = 4096;
// 1.3 s per note: not a whole number of 55 ms analysis blocks, so notes start anywhere in a block.
constexpr double kNoteSeconds = 1.3;
constexpr double kAttackSeconds = 0.01, kReleaseSeconds = 0.05;
constexpr int kLowestNote = 40, kNotes = 37; // E2 ... E5 in MIDI numbers, one after another
constexpr int kSilentEvery = 9;              // every ninth slot holds noise only: no pitch to find
constexpr int kHarmonics = 6;
constexpr double kTonePeak = 0.5, kNoisePeak = 0.01; // noise about 34 dB below the tone

// White noise from a fixed seed (never the clock), so that every soak file of a length is the same file.
struct Noise {
    std::uint32_t state;
    double next() {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / 8388608.0 - 1.0;
    }
};

// One note as a sum of harmonics with falling weights, each a phasor rotated once per frame.
class Tone {
  public:
    void start(double frequency, double rate) {
        for (int h = 0; h < kHarmonics; ++h) {
            const double w = 2.0 * M_PI * frequency * (h + 1) / rate;
            phasors_[h] = {1.0, 0.0, std::cos(w), std::sin(w)};
        }
    }
    double next() {
        double y = 0.0;
        for (int h = 0; h < kHarmonics; ++h) {
            Phasor& p = phasors_[h];
            y += p.s / (h + 1);
            const double c = p.c * p.cw - p.s * p.sw;
            p.s = p.s * p.cw + p.c * p.sw;
            p.c = c;
        }
        return y / 2.45; // the sum of the weights 1 + 1/2 + ... + 1/6: peaks stay below 1
    }

  private:
    struct Phasor {
        double c, s, cw, sw;
    };
    Phasor phasors_[kHarmonics]{};
};

int write(const std::string& path, double seconds, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = kChannels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "quillane-soaksignal: %s: cannot be written (%s)\n", path.c_str(),
                     sf_strerror(nullptr));
        return 1;
    }
    const auto total = static_cast<std::int64_t>(seconds * rate);
    const auto slotFrames = static_cast<std::int64_t>(kNoteSeconds * rate);
    Tone tone;
    Noise left{12345}, right{67890};
    std::vector<float> frames(kFramesPerWrite * kChannels);
    std::int64_t written = 0, slot = -1;
    while (written < total) {
        const std::int64_t n = std::min(kFramesPerWrite, total - written);
        for (std::int64_t i = 0; i < n; ++i) {
            const std::int64_t t = written + i;
            if (t / slotFrames != slot) {
                slot = t / slotFrames;
                tone.start(440.0 * std::pow(2.0, (kLowestNote + slot % kNotes - 69) / 12.0), rate);
            }
            const double inSlot = double(t % slotFrames) / rate;
            const double envelope =
                std::min({1.0, inSlot / kAttackSeconds, (kNoteSeconds - inSlot) / kReleaseSeconds});
            const double y =
                slot % kSilentEvery == kSilentEvery - 1 ? 0.0 : kTonePeak * envelope * tone.next();
            // The right channel a little softer: the mono mix is not just one channel.
            frames[2 * i] = float(y + kNoisePeak * left.next());
            frames[2 * i + 1] = float(0.8 * y + kNoisePeak * right.next());
        }
        if (sf_writef_float(file, frames.data(), n) != n) {
            std::fprintf(stderr, "quillane-soaksignal: %s: write failed (%s)\n", path.c_str(),
                         sf_strerror(file));
            sf_close(file);
            return 1;
        }
        written += n;
    }
    sf_close(file);
    std::printf("%lld frames at %d Hz\n", static_cast<long long>(written), rate);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 || argc == 4) {
        char* end = nullptr;
        const double seconds = std::strtod(argv[2], &end);
        const bool secondsOk = *end == '\0' && seconds > 0.0 && seconds <= 24.0 * 3600.0;
        const long rate = argc == 4 ? std::strtol(argv[3], &end, 10) : 44100;
        const bool rateOk = argc == 3 || (*end == '\0' && rate >= 8000 && rate <= 192000);
        if (secondsOk && rateOk) return write(argv[1], seconds, static_cast<int>(rate));
    }
    std::fprintf(stderr, "usage: quillane-soaksignal FILE SECONDS (0 to 86400) [RATE (8000 to 192000 Hz)]\n");
    return 2;
}
