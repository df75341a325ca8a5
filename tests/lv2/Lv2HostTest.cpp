// SPDX-License-Identifier: MIT
// The tuner's LV2 plug-ins in a host written on lilv: the audio comes out bit for bit as it went in (in place
// and out of place, at any run length); the readings follow the editor view's analysis of the same recording
// as `quillane analyze` logs it, at several settings, and read a port value that is no whole number in its
// range as the editor shows it; the block port carries the unit's mono blocks.
#include "Lv2TestHost.h"
#include "core/Temperaments.h"
#include "host/QuillaneProgram.h"
#include "support/TempDir.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>

namespace {

using namespace quillane::test;
namespace lv2 = quillane::lv2;

// A noisy tone with the values that break careless copies: NaNs with payloads, infinities, subnormals, -0.
std::vector<float> awkwardSignal(std::size_t frames, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> v(frames);
    for (std::size_t i = 0; i < frames; ++i)
        v[i] = 0.5f * std::sin(float(i) * 0.0627f) + 0.1f * noise(rng);
    const std::uint32_t nanPayload = 0x7FC12345u;
    float nan;
    std::memcpy(&nan, &nanPayload, sizeof nan);
    const float special[] = {nan,
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::denorm_min(),
                             -0.0f,
                             3e38f};
    for (std::size_t i = 0; i < frames; i += 997)
        v[i] = special[(i / 997) % std::size(special)];
    return v;
}

struct PassCase {
    const char* label;
    const char* uri;
    std::uint32_t channels;
    bool inPlace;
};

class Lv2PassThrough : public testing::TestWithParam<PassCase> {};

TEST_P(Lv2PassThrough, OutputIsInputBitForBit) {
    const PassCase& c = GetParam();
    Lv2TestHost host(c.uri, 44100);
    ASSERT_TRUE(host.ready());
    constexpr std::size_t kFrames = 40000;
    std::vector<std::vector<float>> in, out;
    for (std::uint32_t ch = 0; ch < c.channels; ++ch) {
        in.push_back(awkwardSignal(kFrames, 7 + ch));
        out.push_back(std::vector<float>(kFrames, 123.0f));
    }
    const auto original = in;
    const char* inSymbols[] = {"in", "in_l", "in_r"};
    const char* outSymbols[] = {"out", "out_l", "out_r"};
    host.activate();
    // Run lengths from one frame to more than one slice of the unit, out of step with the analysis blocks.
    const std::uint32_t lengths[] = {1, 511, 2405, 9000, 64, 4096, 4097, 333};
    std::size_t pos = 0;
    for (std::size_t k = 0; pos < kFrames; ++k) {
        const std::uint32_t n =
            std::uint32_t(std::min<std::size_t>(lengths[k % std::size(lengths)], kFrames - pos));
        for (std::uint32_t ch = 0; ch < c.channels; ++ch) {
            const int s = c.channels == 1 ? 0 : 1 + int(ch);
            float* io = in[ch].data() + pos;
            host.connect(inSymbols[s], io);
            host.connect(outSymbols[s], c.inPlace ? io : out[ch].data() + pos);
        }
        host.run(n);
        pos += n;
    }
    for (std::uint32_t ch = 0; ch < c.channels; ++ch) {
        const std::vector<float>& result = c.inPlace ? in[ch] : out[ch];
        EXPECT_EQ(std::memcmp(result.data(), original[ch].data(), kFrames * sizeof(float)), 0)
            << "channel " << ch;
        if (!c.inPlace) {
            EXPECT_EQ(std::memcmp(in[ch].data(), original[ch].data(), kFrames * sizeof(float)), 0)
                << "the input of channel " << ch << " was written";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lv2, Lv2PassThrough,
                         testing::Values(PassCase{"MonoInPlace", lv2::kMonoUri, 1, true},
                                         PassCase{"MonoOutOfPlace", lv2::kMonoUri, 1, false},
                                         PassCase{"StereoInPlace", lv2::kStereoUri, 2, true},
                                         PassCase{"StereoOutOfPlace", lv2::kStereoUri, 2, false}),
                         [](const auto& p) { return std::string(p.param.label); });

// One line of `quillane analyze`: the raw text of a field, or "" when the line lacks it.
std::string field(const std::string& line, const std::string& key) {
    const std::string k = "\"" + key + "\":";
    const auto at = line.find(k);
    if (at == std::string::npos) return "";
    auto begin = at + k.size();
    if (line[begin] == '"') {
        const auto end = line.find('"', begin + 1);
        return line.substr(begin + 1, end - begin - 1);
    }
    const auto end = line.find_first_of(",}", begin);
    return line.substr(begin, end - begin);
}

// The note number of a readout as the view writes it ("C" ... "B", an accidental, an octave).
int writtenMidi(const std::string& letter, const std::string& accidental, const std::string& octave) {
    static const std::map<std::string, int> kLetters{{"C", 0}, {"D", 2}, {"E", 4}, {"F", 5},
                                                     {"G", 7}, {"A", 9}, {"B", 11}};
    int pc = kLetters.at(letter);
    if (accidental == "\u266F") pc += 1;
    if (accidental == "\u266D") pc -= 1;
    return 12 * (std::stoi(octave) + 1) + pc;
}

// The view's cents text: "+N", "-N", or U+00B1 for 0.
int signedCents(const std::string& text) {
    if (text.empty() || (text[0] != '+' && text[0] != '-')) return 0;
    return std::stoi(text);
}

struct Setting {
    const char* label;
    float reference;
    int tuning; // into the plug-in's scale points, which name the same temperaments as the view's menu
    int tonic;
    int transposition;
};

// Werckmeister III and Vallotti are the 22nd and 21st named temperaments in the menu's order.
const Setting kSettings[] = {
    {"A440", 440.0f, 0, 0, 0},
    {"A442", 442.0f, 0, 0, 0},
    {"A415WerckmeisterIIIonD", 415.0f, 22, 2, 0},
    {"A430VallottiBflat", 430.0f, 21, 10, -2},
};

// The plug-in over one recording, run in the calls `quillane analyze` renders, next to the view's log of the
// same file at the same settings; with `precise`, the estimator port set to the precise estimator beside
// analyze --estimator precise.
void compareWithAnalyze(const char* uri, std::uint32_t channels, const std::string& file, const Setting& s,
                        bool precise = false) {
    SCOPED_TRACE(file + " " + s.label + (channels == 2 ? " stereo" : " mono") + (precise ? " precise" : ""));
    constexpr std::uint32_t kCall = 512;
    std::vector<std::string> args = {"analyze",
                                     file,
                                     "--ref",
                                     std::to_string(s.reference),
                                     "--tuning",
                                     std::to_string(s.tuning),
                                     "--tonic",
                                     std::to_string(s.tonic),
                                     "--transpose",
                                     std::to_string(s.transposition),
                                     "--frames-per-call",
                                     std::to_string(kCall)};
    if (precise) args.insert(args.end(), {"--estimator", "precise"});
    const ProgramRun log = runProgram(programPath(), args);
    ASSERT_EQ(log.exitCode, 0) << log.err;
    const std::vector<std::string> lines = log.outLines();

    const Sound sound = readSound(file);
    ASSERT_EQ(sound.channels, 1);
    std::vector<float> mono = sound.channel(0), out(mono.size());
    Lv2TestHost host(uri, sound.rate);
    ASSERT_TRUE(host.ready());
    host.control(lv2::kSymbolReference) = s.reference;
    host.control(lv2::kSymbolTemperament) = float(s.tuning);
    host.control(lv2::kSymbolTonic) = float(s.tonic);
    host.control(lv2::kSymbolTransposition) = float(s.transposition);
    EXPECT_EQ(host.control(lv2::kSymbolEstimator), 0.0f) << "the estimator port's default";
    host.control(lv2::kSymbolEstimator) = precise ? 1.0f : 0.0f;
    host.activate();

    const std::size_t blockFrames = std::size_t(double(sound.rate) * 0.05454545454545454);
    std::size_t block = 0, checkedReadouts = 0;
    for (std::size_t pos = 0; pos + kCall <= mono.size(); pos += kCall) {
        // The same recording on both channels: the unit's mono mix is the recording itself.
        for (const char* sym :
             channels == 1 ? std::vector<const char*>{"in"} : std::vector<const char*>{"in_l", "in_r"})
            host.connect(sym, mono.data() + pos);
        for (const char* sym :
             channels == 1 ? std::vector<const char*>{"out"} : std::vector<const char*>{"out_l", "out_r"})
            host.connect(sym, out.data() + pos);
        host.run(kCall);
        if ((pos + kCall) / blockFrames == block) continue;
        // A block ended in this call: the outputs read it.
        ASSERT_LT(block, lines.size());
        const std::string& line = lines[block];
        ASSERT_EQ(field(line, "block"), std::to_string(block));
        const float held = std::strtof(field(line, "accepted").c_str(), nullptr);
        EXPECT_EQ(host.control(lv2::kSymbolFrequency), held) << line;
        EXPECT_EQ(host.control(lv2::kSymbolLevel),
                  std::min(96.0f, std::strtof(field(line, "level").c_str(), nullptr)))
            << line;
        if (!field(line, "note").empty()) {
            // The view refreshed its readout: the same note as written, and the same whole cents (the view
            // truncates a 32-bit deviation, the plug-in reports the exact one: they may part at a boundary).
            EXPECT_EQ(int(host.control(lv2::kSymbolNote)),
                      writtenMidi(field(line, "note"), field(line, "accidental"), field(line, "octave")))
                << line;
            const int cents = signedCents(field(line, "cents"));
            EXPECT_LE(std::abs(std::trunc(host.control(lv2::kSymbolDeviation)) - float(cents)), 1.0f) << line;
            ++checkedReadouts;
        }
        // The exact readings the log gives for every block: the note as written, the unrounded deviation and
        // whether the centre LED is lit.
        ASSERT_FALSE(field(line, "midi").empty()) << "quillane analyze logs no midi field: " << line;
        EXPECT_EQ(host.control(lv2::kSymbolNote), std::strtof(field(line, "midi").c_str(), nullptr)) << line;
        EXPECT_NEAR(host.control(lv2::kSymbolDeviation),
                    std::strtod(field(line, "deviation").c_str(), nullptr), 1e-4)
            << line;
        EXPECT_EQ(host.control(lv2::kSymbolLocked) != 0.0f, field(line, "locked") == "true") << line;
        EXPECT_EQ(host.control(lv2::kSymbolLatency), 0.0f);
        ++block;
    }
    EXPECT_EQ(block, std::min(lines.size(), (mono.size() / kCall * kCall) / blockFrames));
    EXPECT_GT(checkedReadouts, 0u) << "the recording never gave a readout to compare";
}

TEST(Lv2Readings, FollowTheViewOnEveryRecordingAtSeveralSettings) {
    const auto files = recordings();
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files)
        for (const Setting& s : kSettings)
            compareWithAnalyze(lv2::kMonoUri, 1, file, s);
}

// The estimator port chooses the precise estimator: the outputs follow analyze --estimator precise. It is
// the last port, after every port a saved session knows.
TEST(Lv2Readings, FollowThePreciseEstimatorWhenThePortChoosesIt) {
    for (const char* stem : {"ebass-pick-E1", "eguitar-clean-A2-flat20c", "harpsichord-C4-sharp10c"})
        compareWithAnalyze(lv2::kMonoUri, 1, recording(stem), kSettings[2], true);
    compareWithAnalyze(lv2::kStereoUri, 2, recording("oboe-A4"), kSettings[0], true);
    for (std::uint32_t channels : {1u, 2u}) {
        Lv2TestHost host(channels == 1 ? lv2::kMonoUri : lv2::kStereoUri, 44100);
        ASSERT_TRUE(host.ready());
        EXPECT_EQ(host.port(lv2::kSymbolEstimator), lv2::portIndex(channels, lv2::kEstimator));
        EXPECT_EQ(host.port(lv2::kSymbolEstimator) + 1, lv2::portIndex(channels, lv2::kControlPortCount));
    }
}

TEST(Lv2Readings, StereoPlugInReadsTheMonoMix) {
    for (const std::string& file : recordings())
        compareWithAnalyze(lv2::kStereoUri, 2, file, kSettings[2]);
}

TEST(Lv2BlockPort, CarriesEveryBlockOfTheMonoMixStampedAtItsLastFrame) {
    Lv2TestHost host(lv2::kStereoUri, 44100);
    ASSERT_TRUE(host.ready());
    constexpr std::uint32_t kBlock = 2405,
                            kRun = 10000; // more than one block, and more than a slice, per run
    std::vector<float> left = awkwardSignal(5 * kRun, 1), right = awkwardSignal(5 * kRun, 2);
    std::vector<float> outLeft(5 * kRun), outRight(5 * kRun);
    host.connectNotify();
    host.setUi(Lv2TestHost::Ui::Open);
    host.activate();
    const LV2_URID vectorType = host.urid(LV2_ATOM__Vector), floatType = host.urid(LV2_ATOM__Float),
                   doubleType = host.urid(LV2_ATOM__Double);
    std::size_t blocks = 0;
    for (std::uint32_t r = 0; r < 5; ++r) {
        host.connect("in_l", left.data() + r * kRun);
        host.connect("in_r", right.data() + r * kRun);
        host.connect("out_l", outLeft.data() + r * kRun);
        host.connect("out_r", outRight.data() + r * kRun);
        host.run(kRun);
        std::int64_t rateAt = -1; // the frame of the rate that must come right before each block
        LV2_ATOM_SEQUENCE_FOREACH(&host.notify(), ev) {
            if (ev->body.type == doubleType) {
                EXPECT_EQ(reinterpret_cast<const LV2_Atom_Double*>(&ev->body)->body, 44100.0);
                rateAt = ev->time.frames;
                continue;
            }
            ASSERT_EQ(ev->body.type, vectorType);
            EXPECT_EQ(rateAt, ev->time.frames) << "block " << blocks << " without its rate";
            rateAt = -1;
            const auto* vec = reinterpret_cast<const LV2_Atom_Vector*>(&ev->body);
            ASSERT_EQ(vec->body.child_type, floatType);
            ASSERT_EQ(vec->body.child_size, sizeof(float));
            const std::uint32_t n = (vec->atom.size - sizeof(LV2_Atom_Vector_Body)) / sizeof(float);
            ASSERT_EQ(n, kBlock);
            const std::size_t end = (blocks + 1) * kBlock;
            EXPECT_EQ(std::int64_t(r) * kRun + ev->time.frames, std::int64_t(end) - 1);
            const auto* samples = reinterpret_cast<const float*>(vec + 1);
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::size_t f = end - kBlock + i;
                // The unit's mix: the first channel stored as itself + 0 (so -0 becomes +0), the last added
                // to it, halved.
                const float expected = (right[f] + (left[f] + 0.0f)) * 0.5f;
                ASSERT_EQ(std::memcmp(&samples[i], &expected, sizeof(float)), 0)
                    << "block " << blocks << " frame " << i;
            }
            ++blocks;
        }
    }
    EXPECT_EQ(blocks, 5 * kRun / kBlock);
}

// The block port carries blocks only while a user interface says it is open, within its lease: none before
// it opens (a session restored without its interface), none from the run() of its closing message, and none
// once kUiLeaseSeconds of audio passed without a renewal (an interface lost without closing). The outputs
// read the same either way; the port always holds a valid sequence.
TEST(Lv2BlockPort, CarriesBlocksOnlyWhileAUserInterfaceIsOpen) {
    constexpr std::uint32_t kRun = 4410; // 0.1 s: every run ends at least one block
    constexpr std::uint32_t kLeaseRuns = std::uint32_t(lv2::kUiLeaseSeconds * 44100) / kRun;
    const std::vector<float> in = awkwardSignal(kRun * (kLeaseRuns + 20), 1);
    std::vector<float> out(in.size());
    std::vector<float> levels[2];
    std::vector<std::size_t> blocks;
    for (const bool withUi : {false, true}) {
        Lv2TestHost host(lv2::kMonoUri, 44100);
        ASSERT_TRUE(host.ready());
        host.connectNotify();
        host.connectTransport();
        host.activate();
        const LV2_URID sequenceType = host.urid(LV2_ATOM__Sequence), vectorType = host.urid(LV2_ATOM__Vector);
        for (std::uint32_t r = 0; r * kRun < in.size(); ++r) {
            // Opens at run 3, closes at run 6, opens at run 8 and renews until run 10, then goes silent.
            if (withUi && (r == 3 || (r >= 8 && r <= 10))) host.setUi(Lv2TestHost::Ui::Open);
            if (withUi && r == 6) host.setUi(Lv2TestHost::Ui::Closing);
            if (withUi && (r == 7 || r == 11)) host.setUi(Lv2TestHost::Ui::None);
            host.connect("in", const_cast<float*>(in.data()) + r * kRun);
            host.connect("out", out.data() + r * kRun);
            host.run(kRun);
            ASSERT_EQ(host.notify().atom.type, sequenceType);
            std::size_t n = 0;
            LV2_ATOM_SEQUENCE_FOREACH(&host.notify(), ev) n += ev->body.type == vectorType;
            if (withUi) blocks.push_back(n);
            EXPECT_TRUE(withUi || n == 0) << "a block without a user interface, run " << r;
            levels[withUi].push_back(host.control(lv2::kSymbolLevel));
        }
    }
    EXPECT_EQ(levels[0], levels[1]) << "the outputs changed with the user interface";
    ASSERT_GT(levels[0].back(), 0.0f);
    for (std::uint32_t r = 0; r < blocks.size(); ++r) {
        // Run 10 renewed last: its lease covers it and kLeaseRuns - 1 runs more.
        const bool open = (r >= 3 && r < 6) || (r >= 8 && r < 10 + kLeaseRuns);
        EXPECT_EQ(blocks[r] > 0, open) << "run " << r << " carried " << blocks[r] << " blocks";
    }
}

// The bundle's own table of temperaments, as the plug-in and the tool that writes its data read it.
quillane::Temperaments bundleTemperaments() {
    std::ifstream in(lv2Path() + "/quillane.lv2/Temperaments.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    return quillane::Temperaments::load(std::string_view(text));
}

// Every value an enumeration port offers has a name, and every name a value in its range: the temperament
// port reaches exactly as far as the bundle's table (0 equal temperament, then its entries in order), the
// tonic port over the twelve notes.
TEST(Lv2Ports, EveryValueOfAnEnumerationHasItsName) {
    const quillane::Temperaments table = bundleTemperaments();
    ASSERT_GT(table.size(), 0u);
    std::vector<std::string> temperamentNames{"Equal Temperament"};
    for (const quillane::Temperament& t : table.entries())
        temperamentNames.push_back(t.name);
    std::vector<std::string> tonicNames{"C",     "C#/Db", "D",     "D#/Eb", "E",     "F",
                                        "F#/Gb", "G",     "G#/Ab", "A",     "A#/Bb", "B"};
    setenv("LV2_PATH", lv2Path().c_str(), 1);
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    for (const char* uri : {lv2::kMonoUri, lv2::kStereoUri}) {
        LilvNode* u = lilv_new_uri(world, uri);
        const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), u);
        lilv_node_free(u);
        ASSERT_TRUE(plugin) << uri;
        for (const auto& [symbol, names] : {std::pair{lv2::kSymbolTemperament, &temperamentNames},
                                            std::pair{lv2::kSymbolTonic, &tonicNames}}) {
            SCOPED_TRACE(std::string(uri) + " " + symbol);
            LilvNode* sym = lilv_new_string(world, symbol);
            const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, sym);
            lilv_node_free(sym);
            ASSERT_TRUE(port);
            LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
            lilv_port_get_range(plugin, port, &def, &min, &max);
            ASSERT_TRUE(min && max);
            EXPECT_EQ(lilv_node_as_float(min), 0.0f);
            EXPECT_EQ(lilv_node_as_float(max), float(names->size() - 1));
            lilv_node_free(def);
            lilv_node_free(min);
            lilv_node_free(max);
            std::map<int, std::string> labels;
            LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
            LILV_FOREACH(scale_points, i, points) {
                const LilvScalePoint* point = lilv_scale_points_get(points, i);
                labels[int(lilv_node_as_float(lilv_scale_point_get_value(point)))] =
                    lilv_node_as_string(lilv_scale_point_get_label(point));
            }
            lilv_scale_points_free(points);
            std::map<int, std::string> expected;
            for (std::size_t v = 0; v < names->size(); ++v)
                expected[int(v)] = (*names)[v];
            EXPECT_EQ(labels, expected);
        }
    }
    lilv_world_free(world);
}

// A host that writes a temperament beyond the port's range gets the last named one, as any port's value
// beyond its range is taken as the range's end, not equal temperament under another temperament's number.
TEST(Lv2Ports, ATemperamentBeyondTheTableIsTheLastNamedOne) {
    const float last = float(bundleTemperaments().size());
    // C5 in equal temperament against A440: the last temperament of the table puts C elsewhere.
    std::vector<float> tone(44100), out(tone.size());
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * std::sin(2.0f * float(M_PI) * 523.2511f * float(i) / 44100.0f);
    const auto idealAt = [&](float temperament) {
        Lv2TestHost host(lv2::kMonoUri, 44100);
        EXPECT_TRUE(host.ready());
        if (!host.ready()) return 0.0f;
        host.control(lv2::kSymbolTemperament) = temperament;
        host.connect("in", tone.data());
        host.connect("out", out.data());
        host.activate();
        host.run(std::uint32_t(tone.size()));
        return host.control(lv2::kSymbolIdeal);
    };
    const float equal = idealAt(0.0f), named = idealAt(last);
    ASSERT_NEAR(equal, 523.25f, 0.01f);
    ASSERT_NE(named, equal) << "the last temperament puts C where equal temperament does: pick another note";
    for (float beyond : {last + 1.0f, 31.0f, 1000.0f})
        EXPECT_EQ(idealAt(beyond), named) << beyond;
}

// A value a host writes into a parameter port that is no whole number in the port's range: the outputs read
// what the editor shows for it, the port's value taken to its range (not-a-number as the default) and then by
// its whole part, as the view reads the unit's parameters; `quillane analyze` with those whole settings is
// what the view shows. A plug-in that rounds reads tonic 2.6 as 3, where the editor shows 2.
struct PortValueCase {
    const char* label;
    float reference, temperament, tonic, transposition; // on the ports
    const char *ref, *tuning, *tonicShown, *transpose;  // as the editor shows them
};
void PrintTo(const PortValueCase& c, std::ostream* os) {
    *os << c.label;
}

class Lv2PortValues : public testing::TestWithParam<PortValueCase> {};

// A second of Eb4 a little sharp: Werckmeister III (the 22nd temperament) puts it elsewhere on each tonic.
Sound portValuesTone() {
    Sound tone;
    tone.channels = 1;
    tone.rate = 44100;
    tone.samples.resize(44100);
    for (std::size_t i = 0; i < tone.samples.size(); ++i)
        tone.samples[i] = 0.5f * std::sin(2.0f * float(M_PI) * 312.5f * float(i) / 44100.0f);
    return tone;
}

// The last line `quillane analyze` logs for a file at these settings.
std::string lastAnalyzeLine(const std::string& file, const char* ref, const char* tuning, const char* tonic,
                            const char* transpose) {
    const ProgramRun log = runProgram(programPath(), {"analyze", file, "--ref", ref, "--tuning", tuning,
                                                      "--tonic", tonic, "--transpose", transpose});
    EXPECT_EQ(log.exitCode, 0) << log.err;
    const std::vector<std::string> lines = log.outLines();
    return lines.empty() ? std::string() : lines.back();
}

TEST_P(Lv2PortValues, ReadAsTheEditorShowsThem) {
    const PortValueCase& c = GetParam();
    constexpr int kRate = 44100;
    Sound tone = portValuesTone();
    const TempDir dir("quillane-lv2-ports-");
    const std::string file = dir.file("tone.wav");
    ASSERT_TRUE(writeFloatWav(file, tone));

    const std::string line = lastAnalyzeLine(file, c.ref, c.tuning, c.tonicShown, c.transpose);
    ASSERT_FALSE(field(line, "midi").empty()) << line;

    Lv2TestHost host(lv2::kMonoUri, kRate);
    ASSERT_TRUE(host.ready());
    host.control(lv2::kSymbolReference) = c.reference;
    host.control(lv2::kSymbolTemperament) = c.temperament;
    host.control(lv2::kSymbolTonic) = c.tonic;
    host.control(lv2::kSymbolTransposition) = c.transposition;
    std::vector<float> out(tone.samples.size());
    host.connect("in", tone.samples.data());
    host.connect("out", out.data());
    host.activate();
    // One run to the end of the last whole block, as analyze reads the file.
    const auto blockFrames = std::uint32_t(double(kRate) * 0.05454545454545454);
    host.run(std::uint32_t(tone.samples.size()) / blockFrames * blockFrames);

    EXPECT_EQ(host.control(lv2::kSymbolFrequency), std::strtof(field(line, "accepted").c_str(), nullptr));
    EXPECT_EQ(host.control(lv2::kSymbolNote), std::strtof(field(line, "midi").c_str(), nullptr)) << line;
    EXPECT_NEAR(host.control(lv2::kSymbolDeviation), std::strtod(field(line, "deviation").c_str(), nullptr),
                1e-4)
        << line;
    EXPECT_EQ(host.control(lv2::kSymbolLocked) != 0.0f, field(line, "locked") == "true") << line;
}

// The tone tells the tonics and the temperaments of the cases apart, so that a plug-in that rounds fails.
TEST(Lv2PortValuesTone, TellsTheRoundedSettingsApart) {
    const TempDir dir("quillane-lv2-ports-");
    const std::string file = dir.file("tone.wav");
    ASSERT_TRUE(writeFloatWav(file, portValuesTone()));
    const auto deviation = [&](const char* tuning, const char* tonic) {
        return field(lastAnalyzeLine(file, "440", tuning, tonic, "0"), "deviation");
    };
    EXPECT_NE(deviation("22", "2"), deviation("22", "3"));
    EXPECT_NE(deviation("21", "2"), deviation("22", "2"));
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
INSTANTIATE_TEST_SUITE_P(
    Lv2, Lv2PortValues,
    testing::Values(
        PortValueCase{"TonicTwoPointSix", 440.0f, 22.0f, 2.6f, 0.0f, "440", "22", "2", "0"},
        PortValueCase{"TemperamentFraction", 440.0f, 21.7f, 2.0f, 0.0f, "440", "21", "2", "0"},
        PortValueCase{"TranspositionBelowZero", 440.0f, 0.0f, 0.0f, -2.6f, "440", "0", "0", "-2"},
        PortValueCase{"TranspositionJustUnderThree", 440.0f, 0.0f, 0.0f, 2.9999998f, "440", "0", "0", "2"},
        PortValueCase{"TonicNotANumber", 440.0f, 22.0f, kNaN, 0.0f, "440", "22", "0", "0"},
        PortValueCase{"TonicBeyondTheRange", 440.0f, 22.0f, 14.0f, 0.0f, "440", "22", "11", "0"},
        PortValueCase{"TranspositionBeyondTheRange", 440.0f, 0.0f, 0.0f, -30.0f, "440", "0", "0", "-11"},
        PortValueCase{"ReferenceNotANumber", kNaN, 0.0f, 0.0f, 0.0f, "440", "0", "0", "0"},
        PortValueCase{"ReferenceAboveTheRange", 600.0f, 0.0f, 0.0f, 0.0f, "499.9", "0", "0", "0"},
        PortValueCase{"ReferenceFraction", 441.37f, 0.0f, 0.0f, 0.0f, "441.37", "0", "0", "0"}),
    [](const auto& p) { return std::string(p.param.label); });

// What the outputs read after one run(), and the blocks the block port carried in it (their last frames
// counted from the start of the recording's playback).
struct Reading {
    std::vector<float> outputs;
    std::vector<std::int64_t> blockEnds;
    bool operator==(const Reading&) const = default;
};
Reading readingOf(Lv2TestHost& host, std::int64_t playedBefore) {
    Reading r;
    for (const char* symbol : {lv2::kSymbolFrequency, lv2::kSymbolNote, lv2::kSymbolDeviation,
                               lv2::kSymbolIdeal, lv2::kSymbolLevel, lv2::kSymbolLocked})
        r.outputs.push_back(host.control(symbol));
    const LV2_URID vectorType = host.urid(LV2_ATOM__Vector);
    LV2_ATOM_SEQUENCE_FOREACH(&host.notify(), ev)
    if (ev->body.type == vectorType) r.blockEnds.push_back(playedBefore + ev->time.frames);
    return r;
}

struct TransportCase {
    const char* label;
    std::uint32_t runsBefore; // whole runs before the one where the recording's playback starts
    bool rolling;             // the transport rolled through them (then the playback is a relocation to 0)
    std::uint32_t at;         // the frame of that run() where the playback starts
    bool everyRun;            // the host sends the position with every run(), not only when it changes
    std::uint32_t run = 512;  // frames per run()
};

void PrintTo(const TransportCase& c, std::ostream* os) {
    *os << c.label;
}

class Lv2Transport : public testing::TestWithParam<TransportCase> {};

// A host that runs the plug-in while its transport is stopped, and then plays: from the frame where the
// transport starts rolling (or lands, when it jumps while rolling) the plug-in reads exactly what it reads
// when the playback starts right at activation, however long it ran before and wherever in a run() the
// playback starts. A position sent every cycle while the transport rolls on restarts nothing.
TEST_P(Lv2Transport, PlaybackReadsTheSameHoweverLongThePlugInRanBefore) {
    const TransportCase& c = GetParam();
    const Sound sound = readSound(recordings().front());
    std::vector<float> recording = sound.channel(0);
    recording.resize(std::min<std::size_t>(recording.size(), std::size_t(sound.rate) * 2));
    const std::uint32_t kRun = c.run;
    ASSERT_LT(c.at, kRun);

    // The reference: the recording from activation on, in runs that end where the other host's runs end.
    std::vector<Reading> expected;
    {
        Lv2TestHost host(lv2::kMonoUri, sound.rate);
        ASSERT_TRUE(host.ready());
        std::vector<float> out(recording.size());
        host.connectNotify();
        host.setUi(Lv2TestHost::Ui::Open);
        host.activate();
        for (std::size_t pos = 0; pos < recording.size();) {
            const std::uint32_t n =
                std::uint32_t(std::min<std::size_t>(pos == 0 ? kRun - c.at : kRun, recording.size() - pos));
            host.connect("in", recording.data() + pos);
            host.connect("out", out.data() + pos);
            host.run(n);
            expected.push_back(readingOf(host, std::int64_t(pos)));
            pos += n;
        }
    }

    ASSERT_TRUE(std::any_of(expected.begin(), expected.end(), [](const Reading& r) {
        return r.outputs[5] != 0;
    })) << "the recording never gave a live reading to compare";

    // The host with a transport: something else plays before (a tone a fifth above), then the recording.
    const std::uint32_t lead = c.runsBefore * kRun + c.at;
    std::vector<float> audio(lead + recording.size()), out(audio.size());
    for (std::uint32_t i = 0; i < lead; ++i)
        audio[i] = 0.4f * std::sin(float(i) * 0.094f);
    std::copy(recording.begin(), recording.end(), audio.begin() + lead);
    Lv2TestHost host(lv2::kMonoUri, sound.rate);
    ASSERT_TRUE(host.ready());
    host.connectNotify();
    host.setUi(Lv2TestHost::Ui::Open);
    host.activate();
    std::vector<Reading> got;
    const float rolling = c.rolling ? 1.0f : 0.0f;
    for (std::size_t pos = 0; pos < audio.size(); pos += kRun) {
        const std::uint32_t n = std::uint32_t(std::min<std::size_t>(kRun, audio.size() - pos));
        const std::int64_t played =
            std::int64_t(pos) - std::int64_t(lead); // transport frame at this run's start
        std::vector<Lv2TestHost::Position> positions;
        if (played + n <= 0) {
            // Before the playback: stopped somewhere, or rolling far from 0.
            if (pos == 0 || c.everyRun)
                positions.push_back({0, rolling, 100000 + (c.rolling ? std::int64_t(pos) : 0)});
        } else if (played <= 0) {
            positions.push_back({std::uint32_t(-played), 1.0f, 0}); // the playback starts in this run
        } else if (c.everyRun) {
            positions.push_back({0, 1.0f, played});
        }
        host.setPositions(positions);
        host.connect("in", audio.data() + pos);
        host.connect("out", out.data() + pos);
        host.run(n);
        if (played + n > 0) got.push_back(readingOf(host, played));
    }
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].outputs, expected[i].outputs) << "run " << i << " of the playback";
        EXPECT_EQ(got[i].blockEnds, expected[i].blockEnds) << "run " << i << " of the playback";
        if (HasFailure()) break;
    }
    EXPECT_EQ(std::memcmp(out.data(), audio.data(), audio.size() * sizeof(float)), 0) << "the audio changed";
}

INSTANTIATE_TEST_SUITE_P(Lv2, Lv2Transport,
                         testing::Values(TransportCase{"RollsAtActivation", 0, false, 0, false},
                                         TransportCase{"StoppedAWhile", 13, false, 0, false},
                                         TransportCase{"StoppedAWhileRollsMidRun", 13, false, 300, false},
                                         TransportCase{"StoppedLongToldEveryRun", 59, false, 17, true},
                                         TransportCase{"RelocatesWhileRolling", 18, true, 0, false},
                                         TransportCase{"RelocatesMidRunToldEveryRun", 18, true, 211, true},
                                         // More than a block before the start within one run.
                                         TransportCase{"LongRunsStartPastABlock", 3, false, 3000, false,
                                                       4096}),
                         [](const auto& p) { return std::string(p.param.label); });

TEST(Lv2Instance, RunsWithoutAUridMapAndWithTheBlockPortUnconnected) {
    Lv2TestHost host(lv2::kMonoUri, 48000, false);
    ASSERT_TRUE(host.ready());
    const Sound sound = readSound(recordings().front());
    std::vector<float> in = sound.channel(0), out(in.size());
    host.connect("in", in.data());
    host.connect("out", out.data());
    host.activate();
    host.run(std::uint32_t(std::min<std::size_t>(in.size(), 4096)));
    EXPECT_EQ(std::memcmp(in.data(), out.data(), std::min<std::size_t>(in.size(), 4096) * sizeof(float)), 0);
}

} // namespace
