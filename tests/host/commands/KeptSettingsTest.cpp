// SPDX-License-Identifier: MIT
// The settings tune keeps between runs when their file is not what the program wrote (a symbolic link, a
// FIFO, a folder, a file far larger than a preset or one that grows into one as it is read), and the
// temperament they keep when imported ones move it in the menu, run as child
// processes on the built bundles. [test-thread], one child process per run.
#include "host/QuillaneProgram.h"

#include <sys/stat.h>

using namespace quillane::test;

namespace {

enum class Kept { LinkToAFile, LinkToEndlessDevice, Fifo, Folder, HugeFile, GrownName };

struct KeptCase {
    const char* label;
    Kept kept;
    const char* line; // what the run says of the file ("{file}" stands for its name)
};
void PrintTo(const KeptCase& c, std::ostream* os) {
    *os << c.label;
}

class QuillaneKeptSettingsFile : public testing::TestWithParam<KeptCase> {};

TEST_P(QuillaneKeptSettingsFile, IsNeverWrittenThroughNorReadBeyondAPreset) {
    const KeptCase& c = GetParam();
    TempFolder tmp;
    const std::string wav = tmp.file("sine-440Hz-0.5s-44100-mono.wav");
    writeSineWav(wav, 440.0, 0.5, 44100, 1);
    std::filesystem::create_directories(tmp.file("config/quillane"));
    const std::string kept = tmp.file("config/quillane/settings.plist"), other = tmp.file("other.txt");
    writeText(other, "someone else's file");
    switch (c.kept) {
    case Kept::LinkToAFile:
        std::filesystem::create_symlink(other, kept);
        break;
    case Kept::LinkToEndlessDevice:
        std::filesystem::create_symlink("/dev/zero", kept);
        break;
    case Kept::Fifo:
        ASSERT_EQ(::mkfifo(kept.c_str(), 0600), 0);
        break;
    case Kept::Folder:
        std::filesystem::create_directory(kept);
        break;
    case Kept::GrownName: { // a few kilobytes whose name an entity grows to 900000 characters
        const ProgramRun saved = runQuillane({"analyze", wav, "--save-preset", kept});
        ASSERT_EQ(saved.exitCode, 0) << saved.err;
        std::string preset = readText(kept), entity;
        for (int i = 0; i < 1000; ++i)
            entity += "&amp;";
        const auto type = preset.find("<!DOCTYPE");
        ASSERT_NE(type, std::string::npos) << preset;
        preset.replace(type, preset.find('>', type) + 1 - type,
                       "<!DOCTYPE plist [<!ENTITY a \"" + entity + "\">]>");
        std::string name;
        for (int i = 0; i < 900; ++i)
            name += "&a;";
        const auto at = preset.find("<string>Untitled</string>");
        ASSERT_NE(at, std::string::npos) << preset;
        preset.replace(at, 25, "<string>" + name + "</string>");
        writeText(kept, preset);
        break;
    }
    case Kept::HugeFile: // a hole costs no disk
        writeText(kept, "");
        std::filesystem::resize_file(kept, 2u << 20);
        break;
    }
    struct stat before {};
    ASSERT_EQ(::lstat(kept.c_str(), &before), 0);

    // A FIFO nobody writes to or an endless device would hold the start for ever or fill the memory.
    const ProgramRun run =
        runQuillane({"tune", "--fast", wav, "--ref", "445"}, {{"XDG_CONFIG_HOME", tmp.file("config")}}, 30);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::string line = std::string("quillane: ") + c.line + "\n";
    line.replace(line.find("{file}"), 6, kept);
    EXPECT_EQ(run.err, line);

    EXPECT_EQ(readText(other), "someone else's file");
    struct stat after {};
    ASSERT_EQ(::lstat(kept.c_str(), &after), 0);
    if (c.kept == Kept::HugeFile || c.kept == Kept::GrownName) {
        // A regular file of our own name that is no preset is written anew, as a damaged one is.
        EXPECT_TRUE(S_ISREG(after.st_mode));
        EXPECT_NE(readText(kept).find("<key>data</key>"), std::string::npos);
        EXPECT_LT(std::filesystem::file_size(kept), 4096u);
    } else {
        EXPECT_EQ(after.st_mode, before.st_mode) << "the file was replaced";
        EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, QuillaneKeptSettingsFile,
    testing::Values(
        KeptCase{"LinkToAnotherFile", Kept::LinkToAFile,
                 "the kept settings in {file} are left alone: it is a symbolic link, not a regular file"},
        KeptCase{"LinkToAnEndlessDevice", Kept::LinkToEndlessDevice,
                 "the kept settings in {file} are left alone: it is a symbolic link, not a regular file"},
        KeptCase{"FifoNobodyWritesTo", Kept::Fifo,
                 "the kept settings in {file} are left alone: it is a FIFO, not a regular file"},
        KeptCase{"Folder", Kept::Folder, "the kept settings in {file} are left alone: it is a folder"},
        KeptCase{"FarLargerThanAPreset", Kept::HugeFile,
                 "the kept settings in {file} are left out: too large for a preset (2097152 bytes; a preset "
                 "holds at most 1 MiB)"},
        KeptCase{"NameGrownByAnEntity", Kept::GrownName,
                 "the kept settings in {file} are left out: the string under the key \"name\" is 900000 "
                 "characters long; a preset's strings hold at most 4096"}),
    [](const auto& p) { return std::string(p.param.label); });

// ---- a kept temperament is kept by its name ---------------------------------------------------------------

// The ideal pitch of the last line of tune's plain display, or of analyze's log.
std::string lastIdeal(const ProgramRun& run) {
    const std::vector<std::string> lines = run.outLines();
    if (lines.empty()) return {};
    if (auto json = jsonString(lines.back(), "ideal")) return *json;
    const auto at = lines.back().find("ideal ");
    if (at == std::string::npos) return {};
    const auto from = lines.back().find_first_not_of(' ', at + 6);
    return lines.back().substr(from, lines.back().find(' ', from) - from);
}

// Imported temperaments take their places in the menu by name: these three come before every shipped one
// but equal temperament, and move each of those three numbers on.
void writeScales(const TempFolder& tmp) {
    for (const char* name : {"Aaron I", "Aaron II", "Aaron III"}) {
        std::string scale = std::string("! an imported one\n") + name + "\n12\n";
        for (int step = 1; step < 12; ++step)
            scale += std::to_string(step * 100 + 3) + ".0\n";
        writeText(tmp.file(std::string(name) + ".scl"), scale + "2/1\n");
    }
}

TEST(QuillaneKeptTemperament, IsTheOneOfItsNameAfterAnImportAndSaysSoWhenItIsGone) {
    TempFolder tmp;
    const std::string c5 = tmp.file("sine-523Hz-1s-44100-mono.wav"), preset = tmp.file("w3.aupreset");
    writeSineWav(c5, 523.25, 1.0, 44100, 1);
    writeScales(tmp);
    const EnvChanges env{{"XDG_CONFIG_HOME", tmp.file("config")}, {"XDG_DATA_HOME", tmp.file("data")}};
    const auto run = [&](const std::vector<std::string>& args) {
        const ProgramRun r = runQuillane(args, env);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r;
    };
    const std::string equal = lastIdeal(run({"tune", "--fast", c5, "--no-settings"}));
    const ProgramRun chosen =
        run({"tune", "--fast", c5, "--tuning", "Werckmeister III", "--save-preset", preset});
    const std::string werckmeister = lastIdeal(chosen);
    ASSERT_NE(werckmeister, equal); // C is not where equal temperament has it

    run({"temperaments", "import", tmp.file("Aaron I.scl"), tmp.file("Aaron II.scl"),
         tmp.file("Aaron III.scl")});
    const ProgramRun kept = run({"tune", "--fast", c5});
    EXPECT_EQ(lastIdeal(kept), werckmeister) << kept.out;
    EXPECT_EQ(kept.err, "");
    const ProgramRun restored = run({"analyze", c5, "--preset", preset});
    EXPECT_EQ(lastIdeal(restored), werckmeister);
    EXPECT_EQ(restored.err, "");

    // An imported temperament kept, then removed: its number would stand for another one now.
    const std::string aaron = lastIdeal(run({"tune", "--fast", c5, "--tuning", "Aaron II"}));
    ASSERT_NE(aaron, equal);
    run({"temperaments", "remove", "Aaron II"});
    const ProgramRun gone = run({"tune", "--fast", c5});
    EXPECT_EQ(gone.err, "quillane: the kept settings in " + tmp.file("config/quillane/settings.plist") +
                            ": the temperament \"Aaron II\" is no longer in the tuning menu; \"Equal "
                            "Temperament\" is used instead\n");
    EXPECT_EQ(lastIdeal(gone), equal);
    EXPECT_EQ(run({"tune", "--fast", c5}).err, ""); // what the run kept is what it used
}

} // namespace

namespace {

// tune --estimator precise: its terminal line follows the precise estimator (the bass's E1, which the
// faithful one reads in a few blocks only), the choice is kept and the next run without the option follows it
// again; --estimator faithful goes back to the view's line and keeps that.
TEST(QuillaneKeptEstimator, TuneFollowsAndKeepsTheChosenEstimator) {
    TempFolder tmp;
    const std::string file = std::string(QUILLANE_RECORDINGS_DIR) + "/ebass-pick-E1.flac";
    const EnvChanges env{{"XDG_CONFIG_HOME", tmp.file("config")}};
    const std::string kept = tmp.file("config/quillane/settings.plist");
    const auto tune = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"tune", "--fast", file};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProgramRun run = runQuillane(args, env, 60);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.out;
    };
    const std::string precise = tune({"--estimator", "precise"});
    EXPECT_NE(readText(kept).find("<key>quillane-estimator</key>\n\t<string>precise</string>"),
              std::string::npos)
        << readText(kept);
    EXPECT_EQ(tune({}), precise);
    const std::string faithful = tune({"--estimator", "faithful"});
    EXPECT_NE(faithful, precise);
    EXPECT_NE(readText(kept).find("<string>faithful</string>"), std::string::npos) << readText(kept);
    const ProgramRun alone = runQuillane({"tune", "--fast", file, "--no-settings"}, env, 60);
    EXPECT_EQ(alone.out, faithful);
    // The precise line reads E1 in most of the note's 37 blocks; every line names the note it shows.
    EXPECT_GT(std::count(precise.begin(), precise.end(), '\n'), 10) << precise;
    EXPECT_NE(precise.find(" E1 "), std::string::npos) << precise;
}

} // namespace
