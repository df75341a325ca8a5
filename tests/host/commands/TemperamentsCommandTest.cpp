// SPDX-License-Identifier: MIT
// Temperaments from Scala files, end to end through the quillane program: an imported scale reads in the
// view as the same temperament written by hand in the view's format, tool tips and readout alike; --scala
// does the same for one run and leaves nothing behind; the menu's limit of 31; removal; a keyboard mapping's
// tonic and pitch; and each bad input's one line. Every run has a private XDG_DATA_HOME and TMPDIR.
// [test-thread], one child process per run.
#include "host/QuillaneProgram.h"
#include "support/Recordings.h"

#include "support/ChildProcess.h"

#include <algorithm>
#include <pwd.h>

using namespace quillane::test;

namespace {

std::string fixture(const std::string& name) {
    return std::string(QUILLANE_SOURCE_DIR) + "/tests/host/scala/fixtures/" + name;
}

// The temperament text as the view reads it: UTF-16, little-endian, with its mark (ASCII text only).
void writeUtf16(const std::string& path, const std::string& ascii) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string bytes("\xFF\xFE", 2);
    for (char c : ascii) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    writeText(path, bytes);
}

// A folder standing for one user: their data folder and their temporary folder.
struct User {
    std::string data, tmp;
    User(const TempFolder& t, const std::string& name)
        : data(t.file(name + "-data")), tmp(t.file(name + "-tmp")) {
        std::filesystem::create_directories(data);
        std::filesystem::create_directories(tmp);
    }
    EnvChanges env() const { return {{"XDG_DATA_HOME", data}, {"TMPDIR", tmp}}; }
    std::string file() const { return data + "/quillane/Temperaments.txt"; }
    ProgramRun run(const std::vector<std::string>& args) const { return runQuillane(args, env()); }
    // No temperament folder of a run is left (Qt keeps a runtime folder of its own there).
    bool noRunFolderLeft() const {
        for (const auto& entry : std::filesystem::directory_iterator(tmp))
            if (entry.path().filename().string().starts_with("quillane-scala-")) return false;
        return true;
    }
};

// The line of "quillane temperaments" for a name: "NN  NAME  cents = (...)", or empty.
std::string listed(const ProgramRun& list, const std::string& name) {
    for (const std::string& line : list.outLines())
        if (line.size() > 4 && line.compare(4, name.size() + 1, name + " ") == 0) return line;
    return {};
}
std::string toolTip(const std::string& line) {
    const auto at = line.find("cents = (");
    return at == std::string::npos ? std::string() : line.substr(at, line.find(')', at) + 1 - at);
}

std::string e2Recording() {
    return recording("eguitar-clean-E2");
}

const char* const kMeantoneByHand =
    "// written by hand in the view's format\n"
    "{\n    \"Meantone by hand\" = (0, -23.951, -6.843, 10.265, -13.686, 3.422, -20.529, -3.422, -27.373,\n"
    "        -10.265, 6.843, -17.108);\n}\n";

TEST(TemperamentsCommand, AnImportedScaleReadsAsTheSameTemperamentWrittenByHand) {
    TempFolder t;
    const User imported(t, "imported"), byHand(t, "byhand"), oneRun(t, "onerun");
    const std::string name = "Quarter-comma meantone (cents)";

    ProgramRun import = imported.run({"temperaments", "import", fixture("meantone-quarter-comma.scl")});
    ASSERT_EQ(import.exitCode, 0) << import.err;
    EXPECT_EQ(import.out, "imported \"" + name + "\" into " + imported.file() + "\n");
    writeUtf16(byHand.file(), kMeantoneByHand);

    // The tool tips, as the view wrote them on its menu items.
    const ProgramRun listA = imported.run({"temperaments"});
    const ProgramRun listB = byHand.run({"temperaments"});
    ASSERT_EQ(listA.exitCode, 0) << listA.err;
    ASSERT_EQ(listB.exitCode, 0) << listB.err;
    const std::string lineA = listed(listA, name), lineB = listed(listB, "Meantone by hand");
    EXPECT_NE(lineA.find("(imported)"), std::string::npos) << lineA;
    EXPECT_EQ(listA.outLines().size(), 1 + 27 + 1u) << listA.out; // equal temperament, shipped, imported
    EXPECT_FALSE(toolTip(lineA).empty()) << lineA;
    EXPECT_EQ(toolTip(lineA), toolTip(lineB)) << listA.out << listB.out;
    EXPECT_NE(toolTip(lineA), toolTip(listed(listA, "Equal Temperament")));

    // The readout of a recording of E2, where meantone and equal temperament differ by some cents.
    const ProgramRun logA = imported.run({"analyze", e2Recording(), "--tuning", name});
    const ProgramRun logB = byHand.run({"analyze", e2Recording(), "--tuning", "meantone by hand"});
    const ProgramRun logC =
        oneRun.run({"analyze", e2Recording(), "--scala", fixture("meantone-quarter-comma.scl")});
    const ProgramRun equal = oneRun.run({"analyze", e2Recording()});
    for (const ProgramRun* r : {&logA, &logB, &logC, &equal})
        ASSERT_EQ(r->exitCode, 0) << r->err;
    EXPECT_EQ(logA.out, logB.out);
    EXPECT_EQ(logA.out, logC.out);
    EXPECT_NE(logA.out, equal.out);
    // tune and snapshot take the scale the same way.
    const std::string png = t.file("view.png");
    for (std::vector<std::string> args : {std::vector<std::string>{"tune", e2Recording(), "--fast"},
                                          {"snapshot", e2Recording(), "--at", "1.5", "-o", png}}) {
        const ProgramRun named = imported.run([&] {
            auto a = args;
            a.insert(a.end(), {"--tuning", name});
            return a;
        }());
        const ProgramRun scala = oneRun.run([&] {
            auto a = args;
            a.insert(a.end(), {"--scala", fixture("meantone-quarter-comma.scl")});
            return a;
        }());
        ASSERT_EQ(named.exitCode, 0) << named.err;
        ASSERT_EQ(scala.exitCode, 0) << scala.err;
        EXPECT_FALSE(named.out.empty()) << args[0];
        EXPECT_EQ(named.out, scala.out) << args[0];
    }
    // The run's own file went with the run, and the user's folder was never written.
    EXPECT_TRUE(oneRun.noRunFolderLeft());
    EXPECT_FALSE(std::filesystem::exists(oneRun.file()));
}

TEST(TemperamentsCommand, TheMenuHoldsThirtyOneAndImportedOnesCanBeRemoved) {
    TempFolder t;
    const User user(t, "user");
    const std::string scale = readText(fixture("meantone-quarter-comma.scl"));
    std::vector<std::string> files;
    for (int i = 1; i <= 5; ++i) {
        files.push_back(t.file("scale" + std::to_string(i) + ".scl"));
        std::string text = scale;
        text.replace(text.find("Quarter-comma meantone (cents)"), 30, "Scale " + std::to_string(i));
        writeText(files.back(), text);
    }
    // Five at once would make 32: refused whole, nothing written.
    std::vector<std::string> all{"temperaments", "import"};
    all.insert(all.end(), files.begin(), files.end());
    ProgramRun r = user.run(all);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.errLines().size(), 1u) << r.err;
    EXPECT_NE(r.err.find(files[4] + ": too many temperaments: the tuning menu would hold 32"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(user.file()));

    all.pop_back();
    r = user.run(all);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = user.run({"temperaments"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.outLines().back().substr(0, 12), "31  Young II") << r.out;
    const std::string before = readText(user.file());

    for (const auto& args : std::vector<std::vector<std::string>>{
             {"temperaments", "import", files[4]}, {"analyze", e2Recording(), "--scala", files[4]}}) {
        r = user.run(args);
        EXPECT_EQ(r.exitCode, 1) << args[0];
        EXPECT_NE(r.err.find("31"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("quillane temperaments remove NAME makes room"), std::string::npos) << r.err;
    }
    EXPECT_EQ(readText(user.file()), before);
    EXPECT_TRUE(user.noRunFolderLeft());

    // A name already there: refused for import, taken over for one run.
    r = user.run({"temperaments", "import", files[0]});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("already holds a temperament named \"Scale 1\""), std::string::npos) << r.err;
    r = user.run({"analyze", e2Recording(), "--scala", files[0]});
    EXPECT_EQ(r.exitCode, 0) << r.err;

    r = user.run({"temperaments", "remove", "scale 2"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "removed \"Scale 2\" from " + user.file() + "\n");
    EXPECT_EQ(listed(user.run({"temperaments"}), "Scale 2"), "");
    for (const char* name : {"Pythagorean", "Scale 2"}) {
        r = user.run({"temperaments", "remove", name});
        EXPECT_EQ(r.exitCode, 1) << name;
        EXPECT_EQ(r.errLines().size(), 1u) << r.err;
    }
    EXPECT_NE(user.run({"temperaments", "remove", "Pythagorean"}).err.find("is shipped with the tuner"),
              std::string::npos);
    // The last imported one gone, the file goes too and the shipped temperaments apply as they are.
    for (const char* name : {"Scale 1", "Scale 3", "Scale 4"})
        EXPECT_EQ(user.run({"temperaments", "remove", name}).exitCode, 0) << name;
    EXPECT_FALSE(std::filesystem::exists(user.file()));
}

// Two imports at once: each changes the user's file under a lock and reads it again there, so neither
// writes over the other's temperament (unlocked, one was lost in most rounds).
TEST(TemperamentsCommand, ImportsAtTheSameTimeKeepBoth) {
    TempFolder t;
    const User user(t, "user");
    const std::string scale = readText(fixture("meantone-quarter-comma.scl"));
    std::vector<std::string> files;
    for (const char* name : {"Scale A", "Scale B"}) {
        files.push_back(t.file(std::string(name) + ".scl"));
        std::string text = scale;
        text.replace(text.find("Quarter-comma meantone (cents)"), 30, name);
        writeText(files.back(), text);
    }
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + user.data, "TMPDIR=" + user.tmp};
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ChildProcess a, b;
        ASSERT_TRUE(a.spawn({programPath(), "temperaments", "import", files[0]}, env));
        ASSERT_TRUE(b.spawn({programPath(), "temperaments", "import", files[1]}, env));
        EXPECT_EQ(a.waitFor(std::chrono::seconds(60)), 0) << a.err();
        EXPECT_EQ(b.waitFor(std::chrono::seconds(60)), 0) << b.err();
        const ProgramRun list = user.run({"temperaments"});
        ASSERT_EQ(list.exitCode, 0) << list.err;
        EXPECT_NE(listed(list, "Scale A"), "") << list.out;
        EXPECT_NE(listed(list, "Scale B"), "") << list.out;
        for (const char* name : {"Scale A", "Scale B"})
            user.run({"temperaments", "remove", name});
        ASSERT_FALSE(std::filesystem::exists(user.file()));
    }
}

// Without a home in the environment the password database's is the user's; never the current folder.
TEST(TemperamentsCommand, WithoutHomeThePasswordDatabaseNamesTheFolder) {
    const passwd* entry = getpwuid(getuid());
    ASSERT_TRUE(entry && entry->pw_dir && entry->pw_dir[0] == '/');
    const std::string expected =
        "quillane: " + std::string(entry->pw_dir) + "/.local/share/quillane/Temperaments.txt: no imported";
    for (const EnvChanges& env : {EnvChanges{{"HOME", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}},
                                  EnvChanges{{"HOME", "relative/home"}, {"XDG_DATA_HOME", "relative"}}}) {
        // A removal names the file it looked in, and writes nothing.
        const ProgramRun r = runQuillane({"temperaments", "remove", "No temperament of this name"}, env);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.rfind(expected, 0), 0u) << r.err;
    }
}

TEST(TemperamentsCommand, AKeyboardMappingSetsTheTonicAndThePitchOfA4) {
    TempFolder t;
    const User user(t, "user");
    const std::string scl = fixture("meantone-quarter-comma.scl");
    const ProgramRun mapped =
        user.run({"analyze", e2Recording(), "--scala", scl, "--kbm", fixture("tonic-d-442.kbm")});
    const ProgramRun spelled =
        user.run({"analyze", e2Recording(), "--scala", scl, "--tonic", "D", "--ref", "442"});
    const ProgramRun plain = user.run({"analyze", e2Recording(), "--scala", scl});
    for (const ProgramRun* r : {&mapped, &spelled, &plain})
        ASSERT_EQ(r->exitCode, 0) << r->err;
    EXPECT_EQ(mapped.out, spelled.out);
    EXPECT_NE(mapped.out, plain.out);
}

struct BadInput {
    const char* label;
    std::vector<std::string> args; // "@name" stands for the fixture, "%name" for a file of the test's folder
    const char* expected;          // in the one line on standard error, after "quillane: "
    int exitCode = 1;              // 2 for a command line the program cannot use
    const char* userFileUtf8 = nullptr; // the user's file as UTF-8 bytes, else a damaged one in UTF-16
};

void PrintTo(const BadInput& c, std::ostream* os) {
    *os << c.label;
}

class TemperamentsBadInput : public testing::TestWithParam<BadInput> {};

TEST_P(TemperamentsBadInput, GetsOneLineNamingTheFileAndLine) {
    const BadInput& c = GetParam();
    TempFolder t;
    const User user(t, "user");
    writeText(t.file("high.kbm"), "0\n0\n127\n60\n69\n600.0\n12\n");
    writeSineWav(t.file("a4.wav"), 440.0, 0.2, 44100, 1);
    if (c.userFileUtf8) {
        std::filesystem::create_directories(std::filesystem::path(user.file()).parent_path());
        writeText(user.file(), c.userFileUtf8);
    } else {
        writeUtf16(user.file(), "{ \"Broken\" = (0, 1, 2); }");
    }
    std::vector<std::string> args;
    std::string expected = c.expected;
    for (std::string a : c.args) {
        if (a[0] == '@') a = fixture(a.substr(1));
        if (a[0] == '%') a = t.file(a.substr(1));
        args.push_back(a);
    }
    for (const auto& [mark, path] : {std::pair{std::string("@"), fixture("")},
                                     {std::string("%"), t.file("")},
                                     {std::string("~"), user.file()}})
        if (auto at = expected.find(mark); at != std::string::npos) expected.replace(at, 1, path);
    // The damaged user file stands in the way of every case but its own only where a command reads it.
    if (std::string(c.label).find("UserFile") == std::string::npos) std::filesystem::remove(user.file());
    const ProgramRun r = user.run(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
    ASSERT_EQ(r.errLines().size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("quillane: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
    EXPECT_TRUE(user.noRunFolderLeft());
}

const BadInput kBadInputs[] = {
    {"NineteenNotes",
     {"temperaments", "import", "@nineteen-tone.scl"},
     "@nineteen-tone.scl line 3: 19 notes"},
    {"DamagedScale",
     {"analyze", "%a4.wav", "--scala", "@damaged.scl"},
     "@damaged.scl line 7: \"three-eighty-six\" is not a number"},
    {"MissingScale",
     {"snapshot", "%a4.wav", "--at", "0.1", "-o", "%v.png", "--scala", "%none.scl"},
     "%none.scl: No such file or directory"},
    {"WhiteKeyMapping",
     {"analyze", "%a4.wav", "--scala", "@just-5-limit.scl", "--kbm", "@white-keys.kbm"},
     "@white-keys.kbm line 8: the octave at degree 7 (the tuner follows only the plain twelve-key mapping"},
    {"A4OutOfRange",
     {"analyze", "%a4.wav", "--scala", "@just-5-limit.scl", "--kbm", "%high.kbm"},
     "%high.kbm: key 69 at this frequency puts A4 at 600.00 Hz, out of range (the reference pitch is 349 to "
     "499.9"},
    {"MappingAlone", {"analyze", "%a4.wav", "--kbm", "@tonic-d-442.kbm"}, "needs --scala FILE.scl", 2},
    {"ScaleAndTuning",
     {"analyze", "%a4.wav", "--scala", "@just-5-limit.scl", "--tuning", "3"},
     "selects its own temperament; leave out --tuning",
     2},
    {"MappingAndRef",
     {"analyze", "%a4.wav", "--scala", "@just-5-limit.scl", "--kbm", "@tonic-d-442.kbm", "--ref", "440"},
     "sets the reference pitch; leave out --ref",
     2},
    {"DamagedUserFile", {"analyze", "%a4.wav"}, "~ line 1: \"Broken\" has 3 numbers"},
    // An editor's re-save as UTF-8: the view would read no temperament in it and quietly fall back.
    {"UserFileInUtf8",
     {"temperaments"},
     "~: saved as UTF-8",
     1,
     "\xEF\xBB\xBF{ \"Pythagorean\" = (1.0, 1.067871094, 1.125, 1.185185185, 1.265625, 1.333333333, "
     "1.423828125, 1.5, 1.601806641, 1.6875, 1.777777778, 1.8984375); }\n"},
    {"UserFileInUtf8WithoutMark",
     {"analyze", "%a4.wav"},
     "~: saved as UTF-8",
     1,
     "{ \"Caf\xC3\xA9\" = (0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }\n"},
    {"ImportNothing", {"temperaments", "import"}, "temperaments import needs one FILE.scl or more", 2},
};

INSTANTIATE_TEST_SUITE_P(Faults, TemperamentsBadInput, testing::ValuesIn(kBadInputs),
                         [](const auto& p) { return std::string(p.param.label); });

} // namespace
