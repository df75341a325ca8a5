// SPDX-License-Identifier: MIT
// The tuner's LV2 bundle as Debian's LV2 tools and hosts see it, from the build tree: lilv's lv2ls and
// lv2info find and describe both plug-ins and their presets; sord_validate finds nothing wrong in the
// bundle's data against LV2's own vocabularies (lv2-dev), whatever other bundles are installed; lv2apply
// (audio and control ports only) gives back every recording bit for bit; jalv runs each plug-in in a JACK
// graph of a dummy server that the test starts, prints its readings and passes the audio through.
#include "Lv2TestHost.h"
#include "host/QuillaneProgram.h"
#include "host/live/JackTestSupport.h"
#include "host/live/RunAgainAfterAnXrun.h"
#include "support/TempDir.h"

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>

namespace {

using namespace quillane::test;
namespace lv2 = quillane::lv2;

// Where a tool is; a tool that is missing fails the test with the Debian package to install, since a user
// can install it.
std::string toolPath(const std::string& tool) {
    static const std::map<std::string, std::string> kPackages = {
        {"lv2ls", "lilv-utils"},    {"lv2info", "lilv-utils"}, {"lv2apply", "lilv-utils"},
        {"sord_validate", "sordi"}, {"jalv", "jalv"},          {"ldd", "libc-bin"}};
    const std::string path = findOnPath(tool);
    if (path.empty())
        ADD_FAILURE() << tool << " is not installed (Debian package " << kPackages.at(tool)
                      << "; scripts/deps installs it)";
    return path;
}

ProgramRun runTool(const std::string& tool, const std::vector<std::string>& args) {
    const std::string path = toolPath(tool);
    if (path.empty()) return {};
    return runProgram(path, args, {{"LV2_PATH", lv2Path()}}, 60);
}

TEST(Lv2Tools, Lv2lsFindsBothPlugIns) {
    const auto r = runTool("lv2ls", {});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, std::string(lv2::kMonoUri) + "\n" + lv2::kStereoUri + "\n");
}

TEST(Lv2Tools, Lv2infoDescribesPortsAndPresets) {
    struct Case {
        const char* uri;
        std::vector<std::string> audio;
    };
    for (const Case& c :
         {Case{lv2::kMonoUri, {"in", "out"}}, Case{lv2::kStereoUri, {"in_l", "in_r", "out_l", "out_r"}}}) {
        SCOPED_TRACE(c.uri);
        const auto r = runTool("lv2info", {c.uri});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (const std::string& s : c.audio)
            EXPECT_NE(r.out.find("Symbol:      " + s + "\n"), std::string::npos) << s;
        for (const char* text :
             {"Has latency:       yes", "Symbol:      reference", "Minimum:     349.000000",
              "Maximum:     499.899994", "Default:     440.000000", "\"Werckmeister III\"",
              "0.0 = \"Equal Temperament\"", "11.0 = \"B\"", "Minimum:     -11.000000",
              "Symbol:      deviation", "Symbol:      locked", "Symbol:      notify",
              "lv2core#connectionOptional", "Concert A440, equal temperament",
              "Orchestra A442, equal temperament", "Baroque A415, Werckmeister III",
              "Classical A430, Vallotti", "B-flat instrument (transposition -2)"})
            EXPECT_NE(r.out.find(text), std::string::npos) << text;
    }
}

// The Turtle files of LV2's own vocabularies, as Debian's lv2-dev installs them. Not every file under
// /usr/lib/lv2: other packages' plug-in bundles live there too, with faults of their own that are not ours.
std::vector<std::string> lv2VocabularyFiles(std::string* error) {
    const auto listed = runProgram(findOnPath("dpkg-query"), {"-L", "lv2-dev"}, {}, 60);
    std::vector<std::string> files;
    for (const std::string& file : ProgramRun::lines(listed.out))
        if (file.ends_with(".ttl") && std::filesystem::is_regular_file(file)) files.push_back(file);
    if (listed.exitCode != 0 || files.empty())
        *error = "no LV2 vocabulary data from the package lv2-dev (scripts/deps): " + listed.err;
    return files;
}

// Our bundle as built, and copies with one fault each, which the same check has to find: a check that
// found nothing in them would pass our bundle whatever it held.
TEST(Lv2Tools, SordValidateChecksTheBundleAgainstLv2sOwnVocabularies) {
    std::string error;
    const std::vector<std::string> vocabularies = lv2VocabularyFiles(&error);
    ASSERT_TRUE(error.empty()) << error;
    const std::string bundle = QUILLANE_BINARY_DIR "/lv2/quillane.lv2";
    struct Case {
        const char* label;
        const char* from; // in quillane.ttl, replaced once; none for the bundle as built
        const char* to;
        const char* error; // what sord_validate says about it; none: nothing at all
    };
    for (const Case& c : {Case{"as built", nullptr, nullptr, nullptr},
                          Case{"a port index that is no number", "lv2:index 0 ;", "lv2:index \"zero\" ;",
                               "error: Object not in range <http://www.w3.org/2001/XMLSchema#unsignedInt>"},
                          Case{"a property LV2 does not define", "lv2:minimum", "lv2:lowest",
                               "error: Use of undefined property"}}) {
        SCOPED_TRACE(c.label);
        TempDir copy("quillane-lv2-");
        std::vector<std::string> files = vocabularies;
        for (const auto& e : std::filesystem::directory_iterator(bundle)) {
            if (e.path().extension() != ".ttl") continue;
            std::string text = slurp(e.path());
            if (c.from && e.path().filename() == "quillane.ttl") {
                const auto at = text.find(c.from);
                ASSERT_NE(at, std::string::npos) << c.from;
                text.replace(at, std::strlen(c.from), c.to);
            }
            files.push_back(copy.file(e.path().filename().string()));
            std::ofstream(files.back()) << text;
        }
        const auto r = runTool("sord_validate", files);
        if (!c.error) {
            EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
            EXPECT_NE(r.out.find("Found 0 errors"), std::string::npos) << r.out << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
        } else {
            EXPECT_NE(r.exitCode, 0);
            EXPECT_NE((r.out + r.err).find(c.error), std::string::npos) << r.out << r.err;
        }
    }
}

TEST(Lv2Tools, Lv2applyGivesEveryRecordingBackBitForBit) {
    TempDir dir("quillane-lv2-");
    for (const std::string& recording : recordings()) {
        SCOPED_TRACE(recording);
        // Float files, so that nothing but the plug-in could change a sample; stereo with different channels.
        Sound mono = readSound(recording);
        ASSERT_EQ(mono.channels, 1);
        Sound stereo{{}, 2, mono.rate};
        for (std::size_t i = 0; i < mono.frames(); ++i) {
            stereo.samples.push_back(mono.samples[i]);
            stereo.samples.push_back(-0.5f * mono.samples[mono.frames() - 1 - i]);
        }
        struct Case {
            const char* uri;
            const Sound* sound;
            std::vector<std::string> controls;
        };
        for (const Case& c :
             {Case{lv2::kMonoUri, &mono, {}},
              Case{lv2::kStereoUri, &stereo, {"-c", "reference", "415", "-c", "temperament", "22"}}}) {
            const std::string in = dir.file("in.wav"), out = dir.file("out.wav");
            ASSERT_TRUE(writeFloatWav(in, *c.sound));
            std::vector<std::string> args{"-i", in, "-o", out};
            args.insert(args.end(), c.controls.begin(), c.controls.end());
            args.push_back(c.uri);
            const auto r = runTool("lv2apply", args);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            const Sound result = readSound(out);
            EXPECT_EQ(result.channels, c.sound->channels);
            ASSERT_EQ(result.samples.size(), c.sound->samples.size());
            EXPECT_EQ(std::memcmp(result.samples.data(), c.sound->samples.data(),
                                  result.samples.size() * sizeof(float)),
                      0)
                << c.uri;
        }
    }
}

TEST(Lv2Tools, TheInstalledBundleWorksWithoutTheBuildTree) {
    TempDir prefix("quillane-lv2-");
    const auto install =
        runProgram(CMAKE_COMMAND, {"--install", QUILLANE_BINARY_DIR, "--prefix", prefix.file("")}, {}, 120);
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    const std::string lv2Dir = prefix.file("lib/lv2");
    const auto listed = runProgram(toolPath("lv2ls"), {}, {{"LV2_PATH", lv2Dir}}, 60);
    EXPECT_EQ(listed.out, std::string(lv2::kMonoUri) + "\n" + lv2::kStereoUri + "\n") << listed.err;
    // The plug-in library finds the platform libraries beside it, not in the build tree.
    Sound sound = readSound(recordings().front());
    const std::string in = prefix.file("in.wav"), out = prefix.file("out.wav");
    ASSERT_TRUE(writeFloatWav(in, sound));
    const auto applied = runProgram(toolPath("lv2apply"), {"-i", in, "-o", out, lv2::kMonoUri},
                                    {{"LV2_PATH", lv2Dir}, {"LD_LIBRARY_PATH", std::nullopt}}, 60);
    ASSERT_EQ(applied.exitCode, 0) << applied.err;
    EXPECT_EQ(readSound(out).samples, sound.samples);
    const auto libraries = runProgram(toolPath("ldd"), {lv2Dir + "/quillane.lv2/quillane.so"}, {}, 60);
    EXPECT_NE(libraries.out.find(lv2Dir + "/quillane.lv2/libQuillaneCoreFoundation.so"), std::string::npos)
        << libraries.out;
    // The editor's process and the unit it opens are there too, and find their libraries in the bundle.
    EXPECT_TRUE(std::filesystem::exists(lv2Dir + "/quillane.lv2/QuillaneAU.component/Contents/Info.plist"));
    const auto editor = runProgram(toolPath("ldd"), {lv2Dir + "/quillane.lv2/quillane-lv2-editor"}, {}, 60);
    EXPECT_EQ(editor.out.find("not found"), std::string::npos) << editor.out;
    EXPECT_NE(editor.out.find(lv2Dir + "/quillane.lv2/libQuillaneAppKit.so"), std::string::npos)
        << editor.out;
}

// jalv reads commands from its standard input and ends at its end: the test holds a FIFO open for it.
class JalvProcess {
  public:
    bool start(const std::string& server, const std::string& client, const char* uri,
               const std::string& fifo) {
        if (mkfifo(fifo.c_str(), 0600) != 0) return false;
        fifo_ = fifo;
        holder_ = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        if (holder_ < 0) return false;
        const std::string jalv = toolPath("jalv");
        if (jalv.empty()) return false;
        return process_.spawn(
            {"/bin/sh", "-c", "exec \"$0\" -p -x -n \"$1\" \"$2\" < \"$3\"", jalv, client, uri, fifo},
            {"JACK_DEFAULT_SERVER=" + server, "LV2_PATH=" + lv2Path(), "JACK_NO_START_SERVER=1"});
    }
    ~JalvProcess() {
        process_.terminate();
        if (holder_ >= 0) close(holder_);
        if (!fifo_.empty()) unlink(fifo_.c_str());
    }
    ChildProcess& process() { return process_; }
    // One line of jalv's console commands.
    bool command(const std::string& line) {
        const std::string l = line + "\n";
        return write(holder_, l.data(), l.size()) == ssize_t(l.size());
    }

  private:
    ChildProcess process_;
    int holder_ = -1;
    std::string fifo_;
};

// The last value jalv printed for a port, "SYMBOL = VALUE" (after its prompt, "> ", when it answers a
// command).
std::optional<float> lastPrinted(const std::string& out, const std::string& symbol) {
    std::optional<float> v;
    const std::regex line("(^|\n)(> )*" + symbol + " = ([-0-9.e+]+)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        v = std::strtof((*it)[3].str().c_str(), nullptr);
    return v;
}

// jalv registers its ports before it activates its client, and JACK connects no port of a client that is not
// active yet: on a busy machine the ports can be there a while before it is.
bool connectOnceActive(jack_client_t* client, const std::string& from, const std::string& to,
                       ChildProcess& jalv) {
    for (int i = 0; i < 1000 && jalv.running(); ++i) {
        if (jack_connect(client, from.c_str(), to.c_str()) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void runsEachPlugInInAJackGraph();

// A cycle JACK dropped on a loaded machine shows as a gap in the recording: that attempt runs again.
TEST(Lv2Jalv, RunsEachPlugInInAJackGraphPrintsItsReadingsAndPassesTheAudioThrough) {
    runAgainAfterAnXrun(runsEachPlugInInAJackGraph);
}

void runsEachPlugInInAJackGraph() {
    if (!JackServer::installed()) GTEST_FAIL() << "jackd is not installed (scripts/deps)";
    const Sound oboe = readSound(recording("oboe-A4"));
    ASSERT_EQ(oboe.channels, 1);
    for (const auto& [uri, channels] : {std::pair{lv2::kMonoUri, 1u}, std::pair{lv2::kStereoUri, 2u}}) {
        SCOPED_TRACE(uri);
        JackServer server;
        std::string error;
        ASSERT_TRUE(server.start(std::uint32_t(oboe.rate), 256, &error)) << error;
        TempDir dir("quillane-lv2-");
        const std::string client = clientName("jalv");
        JalvProcess jalv;
        ASSERT_TRUE(jalv.start(server.name(), client, uri, dir.file("stdin")));

        // Two and a half seconds of the oboe: enough for the tuner to hold its pitch.
        const std::size_t frames = std::size_t(oboe.rate) * 5 / 2;
        std::vector<float> signal(oboe.samples.begin(), oboe.samples.begin() + std::ptrdiff_t(frames));
        Player player;
        ASSERT_TRUE(player.open(server.name(), channels, std::vector<std::vector<float>>(channels, signal),
                                frames + 4096));
        const std::vector<std::string> ins =
            channels == 1 ? std::vector<std::string>{"in"} : std::vector<std::string>{"in_l", "in_r"};
        const std::vector<std::string> outs =
            channels == 1 ? std::vector<std::string>{"out"} : std::vector<std::string>{"out_l", "out_r"};
        // jalv's ports appear once it has loaded the plug-in.
        bool ready = false;
        for (int i = 0; i < 1000 && !ready && jalv.process().running(); ++i) {
            ready = jack_port_by_name(player.client(), (client + ":" + outs.back()).c_str()) != nullptr;
            if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(ready) << jalv.process().out() << jalv.process().err();
        std::vector<std::string> outNames;
        for (std::uint32_t c = 0; c < channels; ++c) {
            const std::string play =
                std::string(jack_get_client_name(player.client())) + ":play_" + std::to_string(c + 1);
            ASSERT_TRUE(connectOnceActive(player.client(), play, client + ":" + ins[c], jalv.process()))
                << jalv.process().out() << jalv.process().err();
            outNames.push_back(client + ":" + outs[c]);
        }
        ASSERT_TRUE(player.recordFrom(outNames));
        player.arm();
        for (int i = 0; i < 1500 && !player.done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(player.done());
        // The readings as jalv's console shows them; then a factory preset, and the settings it shows after.
        // jalv flushes what it printed when it ends, as a user ends it.
        ASSERT_TRUE(jalv.command("monitors"));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(jalv.command("presets")); // jalv's console finds the presets when it lists them
        ASSERT_TRUE(jalv.command(std::string("preset ") + uri + "#preset-a415-werckmeister3"));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(jalv.command("controls"));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        jalv.process().terminate();
        const std::string all = jalv.process().out();
        const auto presetAt = all.find("preset-a415");
        EXPECT_EQ(lastPrinted(all, lv2::kSymbolReference), 415.0f) << all;
        EXPECT_EQ(lastPrinted(all, lv2::kSymbolTemperament), 22.0f) << all;
        const std::string printed = all.substr(0, presetAt);
        const auto frequency = lastPrinted(printed, lv2::kSymbolFrequency);
        ASSERT_TRUE(frequency) << printed;
        // The oboe plays A4 a few cents sharp; the tuner holds its last pitch through the silence after it.
        EXPECT_NEAR(*frequency, 442.0f, 4.0f) << printed;
        EXPECT_EQ(lastPrinted(printed, lv2::kSymbolNote), 69.0f) << printed;
        EXPECT_EQ(lastPrinted(printed, lv2::kSymbolIdeal), 440.0f) << printed;
        EXPECT_GT(lastPrinted(printed, lv2::kSymbolDeviation).value_or(0.0f), 0.0f) << printed;

        // What came back is what went in, a few periods later (the graph's loop through the player).
        for (std::uint32_t c = 0; c < channels; ++c) {
            const std::vector<float>& rec = player.recorded(c);
            std::size_t delay = 0;
            while (delay < 4096 && rec[delay] == 0.0f)
                ++delay;
            ASSERT_LT(delay, 4096u);
            // The signal's first nonzero sample marks where the copy starts.
            std::size_t lead = 0;
            while (signal[lead] == 0.0f)
                ++lead;
            ASSERT_GE(delay, lead);
            const std::size_t shift = delay - lead;
            EXPECT_EQ(std::memcmp(rec.data() + shift, signal.data(), (frames - 4096) * sizeof(float)), 0)
                << "channel " << c << " shifted by " << shift;
        }
    }
}

} // namespace
