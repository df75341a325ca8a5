// SPDX-License-Identifier: MIT
// Where the quillane program's output goes and how it ends, run as child processes on the built bundles:
// headless commands under any display setting, files replaced whole or not at all under a file-size limit,
// devices and FIFOs written in place and other nodes and read-only files refused, failed and closed standard
// output, the view's log lines alone for a missing layout, and the terminal line
// cut to the terminal's width, following resizes, ended by Ctrl-C with a newline and the settings saved.
// [test-thread], one child process per run.
#include "host/QuillaneProgram.h"
#include "host/cli/Interrupts.h"
#include "host/cli/StandardOutput.h"
#include "support/TempDir.h"

#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace quillane::test;

namespace {

// ---- commands that show no window run off screen, whatever the environment names ----------------------

struct HeadlessCase {
    const char* label;
    std::vector<std::string> args; // "{wav}" and "{png}" stand for files the test makes
    EnvChanges env;
};
void PrintTo(const HeadlessCase& c, std::ostream* os) {
    *os << c.label;
}

class QuillaneHeadless : public testing::TestWithParam<HeadlessCase> {};

TEST_P(QuillaneHeadless, RunsWithoutADisplayAndSaysNothingOfQt) {
    const HeadlessCase& c = GetParam();
    TempFolder tmp;
    const std::string wav = tmp.file("sine-440Hz-0.5s-44100-mono.wav");
    writeSineWav(wav, 440.0, 0.5, 44100, 1);
    std::vector<std::string> args;
    for (std::string a : c.args)
        args.push_back(a == "{wav}" ? wav : a == "{png}" ? tmp.file("view.png") : a);
    // No display of any kind, and no runtime folder (Qt remarks on that), as over SSH or from cron.
    EnvChanges env = {{"DISPLAY", std::nullopt},
                      {"WAYLAND_DISPLAY", std::nullopt},
                      {"XDG_RUNTIME_DIR", std::nullopt},
                      {"QUILLANE_QT_MESSAGES", std::nullopt}};
    for (const auto& [name, value] : c.env)
        env[name] = value;
    const ProgramRun run = runQuillane(args, env);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(run.out.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, QuillaneHeadless,
    testing::Values(
        HeadlessCase{"AnalyzeUnderXcb", {"analyze", "{wav}"}, {{"QT_QPA_PLATFORM", "xcb"}}},
        HeadlessCase{"SnapshotUnderWayland",
                     {"snapshot", "{wav}", "--at", "0.3", "-o", "{png}"},
                     {{"QT_QPA_PLATFORM", "wayland"}}},
        HeadlessCase{"FastTuneUnderWayland", {"tune", "{wav}", "--fast"}, {{"QT_QPA_PLATFORM", "wayland"}}},
        HeadlessCase{"InfoUnderWayland", {"info"}, {{"QT_QPA_PLATFORM", "wayland"}}},
        HeadlessCase{"ValidateUnderXcb", {"validate"}, {{"QT_QPA_PLATFORM", "xcb"}}}),
    [](const auto& p) { return std::string(p.param.label); });

// ---- analyze starts without the window system, the sound servers or Qt ------------------------------------

// The libraries the dynamic loader initialised for one run, as LD_DEBUG=libs writes them to its file
// (LD_DEBUG_OUTPUT with the process id appended) in the test's folder.
std::vector<std::string> librariesLoaded(const TempFolder& tmp, const std::string& name,
                                         const std::vector<std::string>& args) {
    const std::filesystem::path prefix = tmp.file(name);
    const ProgramRun run = runQuillane(args, {{"LD_DEBUG", "libs"}, {"LD_DEBUG_OUTPUT", prefix.string()}});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> libraries;
    for (const auto& entry : std::filesystem::directory_iterator(prefix.parent_path())) {
        if (!entry.path().filename().string().starts_with(name + ".")) continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);)
            if (const auto at = line.find("calling init: "); at != std::string::npos)
                libraries.push_back(line.substr(at + 14));
    }
    return libraries;
}

bool anyNamed(const std::vector<std::string>& libraries, const std::vector<std::string>& parts) {
    for (const std::string& library : libraries)
        for (const std::string& part : parts)
            if (library.find(part) != std::string::npos) return true;
    return false;
}

// What each command must start without: analyze, info and report's tables need the engine and the unit
// alone, never Qt, the window system or a sound server; report's pictures need Qt's painting, but no sound
// server.
struct StartUpCase {
    const char* label;
    std::vector<std::string> args; // "{wav}" stands for a 0.1 s file the test makes, "{out}" for an output
    std::vector<std::string> needed;
    std::vector<std::string> forbidden;
};
void PrintTo(const StartUpCase& c, std::ostream* os) {
    *os << c.label;
}

class QuillaneStartUp : public testing::TestWithParam<StartUpCase> {};

TEST_P(QuillaneStartUp, InitialisesOnlyWhatTheCommandNeeds) {
    const StartUpCase& c = GetParam();
    TempFolder tmp;
    const std::string wav = tmp.file("sine-440Hz-0.1s-44100-mono.wav");
    writeSineWav(wav, 440.0, 0.1, 44100, 1);
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(a == "{wav}" ? wav : a.starts_with("{out}") ? tmp.file("out" + a.substr(5)) : a);
    const std::vector<std::string> libraries = librariesLoaded(tmp, c.label, args);
    EXPECT_TRUE(anyNamed(libraries, c.needed)) << "the loader's log lists none of what the command needs";
    for (const std::string& library : libraries)
        EXPECT_FALSE(anyNamed({library}, c.forbidden)) << library;
}

const std::vector<std::string> kNoQtNoServer = {
    "libQt", "libicu", "libglib", "libX11", "libjack", "libpulse", "libQuillaneFoundation"};

INSTANTIATE_TEST_SUITE_P(
    Commands, QuillaneStartUp,
    testing::Values(StartUpCase{"analyze", {"analyze", "{wav}"}, {"libsndfile"}, kNoQtNoServer},
                    StartUpCase{"info", {"info"}, {"QuillaneAU"}, kNoQtNoServer},
                    StartUpCase{"reportTable", {"report", "{wav}"}, {"libsndfile"}, kNoQtNoServer},
                    StartUpCase{
                        "reportJson", {"report", "{wav}", "-o", "{out}.json"}, {"libsndfile"}, kNoQtNoServer},
                    StartUpCase{"reportSvg",
                                {"report", "{wav}", "-o", "{out}.svg"},
                                {"libQt6Svg"},
                                {"libjack", "libpulse", "libQuillaneHostCommands"}},
                    // The commands of the module bring Qt, and the same reading sees it.
                    StartUpCase{"temperaments", {"temperaments"}, {"libQt6Core"}, {}}),
    [](const auto& p) { return std::string(p.param.label); });

TEST(QuillaneQtMessages, AreShownWhenAskedFor) {
    // The headless table shows them kept away; here they are asked for.
    const ProgramRun shown =
        runQuillane({"validate"}, {{"XDG_RUNTIME_DIR", std::nullopt}, {"QUILLANE_QT_MESSAGES", "1"}});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.err.find("XDG_RUNTIME_DIR"), std::string::npos) << shown.err;
}

TEST(QuillaneMissingLayout, GivesTheViewsLogLineAndTheHostsErrorOnly) {
    TempFolder tmp;
    const std::string wav = tmp.file("sine-440Hz-0.5s-44100-mono.wav");
    writeSineWav(wav, 440.0, 0.5, 44100, 1);
    const std::string unit = tmp.file("NoLayout.component");
    std::filesystem::copy(std::string(QUILLANE_BUNDLE_DIR) + "/QuillaneAU.component", unit,
                          std::filesystem::copy_options::recursive);
    const std::filesystem::path resources =
        unit + "/Contents/Resources/QuillaneCocoaUI.bundle/Contents/Resources";
    for (const auto& entry : std::filesystem::directory_iterator(resources))
        if (entry.path().extension() == ".ui") std::filesystem::remove(entry.path());
    // snapshot shows the view; analyze, which needs no view, is not troubled by its missing layout.
    const ProgramRun run =
        runQuillane({"snapshot", wav, "--at", "0.2", "-o", tmp.file("v.png"), "--unit", unit});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(runQuillane({"analyze", wav, "--unit", unit}).exitCode, 0);
    const std::vector<std::string> lines = run.errLines();
    ASSERT_EQ(lines.size(), 2u) << run.err;
    EXPECT_TRUE(lines[0].ends_with("Unable to load nib for view.")) << run.err;
    EXPECT_TRUE(lines[1].starts_with("quillane: ")) << run.err;
}

// ---- files are replaced whole or not at all -------------------------------------------------------------

struct ReplaceCase {
    const char* label;
    std::vector<std::string> args; // "{wav}" the tone, "{old}" the file that is there already
    const char* old;               // the old file's name (its extension matters to nobody)
    long sizeLimit;                // bytes: less than the new file needs
};
void PrintTo(const ReplaceCase& c, std::ostream* os) {
    *os << c.label;
}

class QuillaneReplacesFiles : public testing::TestWithParam<ReplaceCase> {};

TEST_P(QuillaneReplacesFiles, WholeOrNotAtAll) {
    const ReplaceCase& c = GetParam();
    TempFolder tmp;
    const std::string wav = tmp.file("sine-440Hz-0.5s-44100-mono.wav");
    writeSineWav(wav, 440.0, 0.5, 44100, 1);
    const std::string old = tmp.file(c.old);
    // A preset of its own, so that --preset and --save-preset may name the same file.
    const ProgramRun first = runQuillane({"analyze", wav, "--ref", "445", "--save-preset", old});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::string before = readText(old);
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(a == "{wav}" ? wav : a == "{old}" ? old : a);

    // The limit cuts the new file short: the old one stays as it was, and no temporary file is left.
    const ProgramRun cut = runQuillane(args, {}, 120, ChildSetup{{}, false, c.sizeLimit, {}});
    EXPECT_EQ(cut.exitCode, 1) << cut.err;
    EXPECT_NE(cut.err.find(": cannot be written (File too large)"), std::string::npos) << cut.err;
    EXPECT_EQ(readText(old), before);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(tmp.file("")))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = {c.old, "sine-440Hz-0.5s-44100-mono.wav"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);

    // Without the limit the new file takes the old one's place, with the old one's permissions.
    ::chmod(old.c_str(), 0640);
    const ProgramRun whole = runQuillane(args);
    EXPECT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_NE(readText(old), before);
    struct stat st {};
    ASSERT_EQ(::stat(old.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(QuillaneReplacesFilesThroughALink, KeepsTheLinkAndReplacesWhatItNames) {
    TempFolder tmp;
    const std::string wav = tmp.file("sine-440Hz-0.5s-44100-mono.wav");
    writeSineWav(wav, 440.0, 0.5, 44100, 1);
    const std::string target = tmp.file("real.aupreset"), link = tmp.file("link.aupreset");
    writeText(target, "old");
    std::filesystem::create_symlink(target, link);
    const ProgramRun run = runQuillane({"analyze", wav, "--save-preset", link});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(readText(target).find("<key>data</key>"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Writers, QuillaneReplacesFiles,
                         testing::Values(ReplaceCase{"PresetOverItself",
                                                     {"analyze", "{wav}", "--preset", "{old}", "--ref", "450",
                                                      "--save-preset", "{old}"},
                                                     "settings.aupreset",
                                                     100},
                                         ReplaceCase{"PictureOverAnOldOne",
                                                     {"snapshot", "{wav}", "--at", "0.3", "-o", "{old}"},
                                                     "view.png",
                                                     300}),
                         [](const auto& p) { return std::string(p.param.label); });

// ---- what an output name may be: a regular file, a device or FIFO written in place, nothing else ----------

enum class Node { CharDevice, ReadFifo, UnreadFifo, BlockDevice, Socket };

struct TargetCase {
    const char* label;
    std::vector<std::string> args; // "{wav}" the tone, "{out}" the name given (the node, or a link to it)
    Node node;
    bool throughLink;
    const char* error; // the one line of a refusal; nullptr: written in place
};
void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.label;
}

class QuillaneOutputTargets : public testing::TestWithParam<TargetCase> {};

TEST_P(QuillaneOutputTargets, NeverTurnANodeIntoAFile) {
    const TargetCase& c = GetParam();
    TempFolder tmp;
    const std::string wav = tmp.file("sine-440Hz-0.5s-44100-mono.wav");
    writeSineWav(wav, 440.0, 0.5, 44100, 1);
    const std::string node = tmp.file("node"), name = c.throughLink ? tmp.file("out.html") : node;
    int made = 0;
    switch (c.node) {
    case Node::CharDevice:
        made = ::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3));
        break; // as /dev/null
    case Node::BlockDevice:
        made = ::mknod(node.c_str(), S_IFBLK | 0666, makedev(7, 0));
        break;
    case Node::Socket:
        made = ::mknod(node.c_str(), S_IFSOCK | 0666, 0);
        break;
    case Node::ReadFifo:
    case Node::UnreadFifo:
        made = ::mkfifo(node.c_str(), 0666);
        break;
    }
    if (made != 0) GTEST_SKIP() << "cannot make the node: " << std::strerror(errno) << " (devices need root)";
    if (c.throughLink) std::filesystem::create_symlink(node, name);
    struct stat before {};
    ASSERT_EQ(::stat(node.c_str(), &before), 0);
    // A reader for the FIFO, as a pipe into another program has one; open before the run, it never waits
    // for a writer, whatever the program does with the name.
    std::string received;
    const int readEnd = c.node == Node::ReadFifo ? ::open(node.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    std::atomic<bool> ended{false};
    std::thread reader([&] {
        for (bool last = false; readEnd >= 0 && !last;) {
            last = ended.load();
            pollfd p{readEnd, POLLIN, 0};
            ::poll(&p, 1, 50);
            char chunk[4096];
            for (ssize_t n; (n = ::read(readEnd, chunk, sizeof chunk)) > 0;)
                received.append(chunk, std::size_t(n));
        }
    });
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(a == "{wav}" ? wav : a == "{out}" ? name : a);
    const ProgramRun run = runQuillane(args, {}, 30);
    ended = true;
    reader.join();
    if (readEnd >= 0) ::close(readEnd);

    struct stat after {};
    ASSERT_EQ(::stat(node.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode) << "the node was replaced";
    EXPECT_EQ(after.st_ino, before.st_ino) << "the node was replaced";
    if (c.throughLink) {
        EXPECT_TRUE(std::filesystem::is_symlink(name));
    }
    EXPECT_FALSE(run.timedOut);
    if (c.error) {
        EXPECT_EQ(run.exitCode, 1);
        std::string line = std::string("quillane: ") + c.error + "\n";
        line.replace(line.find("{out}"), 5, name);
        EXPECT_EQ(run.err, line);
    } else {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
    }
    if (c.node == Node::ReadFifo) {
        EXPECT_TRUE(received.starts_with("<!DOCTYPE html>")) << received.substr(0, 200);
        EXPECT_NE(received.find("</html>"), std::string::npos) << "the page came short";
    }
    // Nothing is left behind in the test's folder or as a private copy.
    for (const auto& entry : std::filesystem::directory_iterator(tmp.file("")))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, QuillaneOutputTargets,
    testing::Values(TargetCase{"PresetToTheNullDevice",
                               {"analyze", "{wav}", "--save-preset", "{out}"},
                               Node::CharDevice,
                               false,
                               nullptr},
                    TargetCase{"ReportThroughALinkToTheNullDevice",
                               {"report", "{wav}", "-o", "{out}"},
                               Node::CharDevice,
                               true,
                               nullptr},
                    TargetCase{"ReportThroughALinkToAFifoBeingRead",
                               {"report", "{wav}", "-o", "{out}"},
                               Node::ReadFifo,
                               true,
                               nullptr},
                    // Nobody reads: an error at once, never a run that waits for ever.
                    TargetCase{"ReportToAFifoNobodyReads",
                               {"report", "{wav}", "-o", "{out}"},
                               Node::UnreadFifo,
                               true,
                               "-o {out}: cannot be written (nothing reads from the FIFO)"},
                    TargetCase{
                        "PresetToABlockDevice",
                        {"analyze", "{wav}", "--save-preset", "{out}"},
                        Node::BlockDevice,
                        false,
                        "--save-preset {out}: cannot be written (it is a block device, not a regular file)"},
                    TargetCase{"ReportThroughALinkToASocket",
                               {"report", "{wav}", "-o", "{out}"},
                               Node::Socket,
                               true,
                               "-o {out}: cannot be written (it is a socket, not a regular file)"}),
    [](const auto& p) { return std::string(p.param.label); });

// ---- standard output: a failed write is an error, a reader gone is a quiet end --------------------------

struct OutputCase {
    const char* label;
    std::vector<std::string> args; // "{wav}" and "{png}" stand for files the test makes
};
void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.label;
}

class QuillaneStandardOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(QuillaneStandardOutput, FullIsAnErrorAndClosedIsAQuietEnd) {
    TempFolder tmp;
    const std::string wav = tmp.file("sine-440Hz-0.5s-44100-mono.wav");
    writeSineWav(wav, 440.0, 0.5, 44100, 1);
    std::vector<std::string> args;
    for (const std::string& a : GetParam().args)
        args.push_back(a == "{wav}" ? wav : a == "{png}" ? tmp.file("view.png") : a);

    const ProgramRun full = runQuillane(args, {}, 120, ChildSetup{"/dev/full", false, -1, {}});
    EXPECT_EQ(full.exitCode, 1) << full.err;
    EXPECT_EQ(full.err, "quillane: standard output cannot be written (No space left on device)\n");

    const ProgramRun closed = runQuillane(args, {}, 120, ChildSetup{{}, true, -1, {}});
    EXPECT_EQ(closed.signal, SIGPIPE) << "exit " << closed.exitCode << ": " << closed.err;
    EXPECT_EQ(closed.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, QuillaneStandardOutput,
    testing::Values(OutputCase{"Analyze", {"analyze", "{wav}"}},
                    OutputCase{"AnalyzeTwoFilesAsCsv", {"analyze", "{wav}", "{wav}", "--format", "csv"}},
                    OutputCase{"Snapshot", {"snapshot", "{wav}", "--at", "0.3", "-o", "{png}"}},
                    OutputCase{"Info", {"info"}}, OutputCase{"Validate", {"validate"}},
                    OutputCase{"FastTune", {"tune", "{wav}", "--fast"}},
                    OutputCase{"TuneHelp", {"tune", "--help"}}, OutputCase{"ProgramHelp", {"--help"}}),
    [](const auto& p) { return std::string(p.param.label); });

// A file the user may not write is not theirs to replace, though its folder would let the rename through.
// Root may write any file: as root the run drops to the user nobody.
class QuillaneReadOnlyOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(QuillaneReadOnlyOutput, IsLeftAsItWasWithOneLine) {
    TempFolder tmp;
    const int user = userHeldToLimits();
    const uid_t owner = user >= 0 ? uid_t(user) : ::geteuid();
    ASSERT_EQ(::chown(tmp.file("").c_str(), owner, gid_t(-1)), 0);
    const std::string wav = tmp.file("sine-440Hz-0.5s-44100-mono.wav");
    writeSineWav(wav, 440.0, 0.5, 44100, 1);
    const std::string keep = tmp.file("keep.html");
    writeText(keep, "the user's own");
    ASSERT_EQ(::chown(keep.c_str(), owner, gid_t(-1)), 0);
    ASSERT_EQ(::chmod(keep.c_str(), 0444), 0);
    std::vector<std::string> args;
    for (const std::string& a : GetParam().args)
        args.push_back(a == "{wav}" ? wav : a == "{png}" ? keep : a);
    ChildSetup asUser;
    asUser.user = user;

    const ProgramRun refused = runQuillane(args, {}, 120, asUser);
    EXPECT_EQ(refused.exitCode, 1);
    const std::string option = args[args.size() - 2];
    EXPECT_EQ(refused.err, "quillane: " + option + " " + keep + ": cannot be written (Permission denied)\n");
    EXPECT_EQ(readText(keep), "the user's own");
    // The same file the user may write is replaced: what stopped the run was the file's own permission.
    ASSERT_EQ(::chmod(keep.c_str(), 0644), 0);
    const ProgramRun replaced = runQuillane(args, {}, 120, asUser);
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_NE(readText(keep), "the user's own");
}

INSTANTIATE_TEST_SUITE_P(Writers, QuillaneReadOnlyOutput,
                         testing::Values(OutputCase{"Report", {"report", "{wav}", "-o", "{png}"}},
                                         OutputCase{"Preset", {"analyze", "{wav}", "--save-preset", "{png}"}},
                                         OutputCase{"Snapshot",
                                                    {"snapshot", "{wav}", "--at", "0.3", "-o", "{png}"}}),
                         [](const auto& p) { return std::string(p.param.label); });

// ---- the terminal line ------------------------------------------------------------------------------------

// The program on a pseudo-terminal of the given width: what it drew, and how it ended. It keeps its settings
// in a folder of its own, never in the user's.
class TerminalRun {
  public:
    TerminalRun(const std::vector<std::string>& args, unsigned short columns) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        const std::string config = config_.file("config");
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            setenv("XDG_DATA_HOME", "/nonexistent/quillane-test-data", 1);
            execProgram(programPath(), args);
        }
    }
    ~TerminalRun() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    bool started() const { return pid_ > 0; }
    void resize(unsigned short columns) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        ioctl(master_, TIOCSWINSZ, &size); // the kernel tells the program with SIGWINCH
    }
    void signal(int s) { kill(pid_, s); }
    // Reads until the text holds `what` or the seconds pass.
    bool readUntil(const std::string& what, double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (text_.find(what) == std::string::npos && std::chrono::steady_clock::now() < until)
            if (!readSome(50)) break;
        return text_.find(what) != std::string::npos;
    }
    // Reads to the end and answers the exit status (-1: a signal or no end within the time).
    int finish(double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until && readSome(50)) {
        }
        // The terminal closes a little before the program has gone.
        int status = 0;
        pid_t ended = 0;
        while ((ended = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (ended != pid_) return -1;
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& text() const { return text_; }
    std::size_t mark() const { return text_.size(); }

  private:
    quillane::test::TempDir config_{"quillane-terminal-config-"};
    // False at the end of the output (the program has gone).
    bool readSome(int milliseconds) {
        pollfd fd{master_, POLLIN, 0};
        if (poll(&fd, 1, milliseconds) <= 0) return true;
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;
        text_.append(buffer, std::size_t(n));
        return true;
    }
    pid_t pid_ = -1;
    int master_ = -1;
    bool ended_ = false;
    std::string text_;
};

// The widest line drawn in a stretch of terminal output: what lies between carriage returns and newlines,
// in characters on screen (escape sequences take none).
std::size_t widestLine(const std::string& text) {
    std::size_t widest = 0, width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' || c == '\n') {
            width = 0;
        } else if (c == '\033') {
            while (i + 1 < text.size() && !std::isalpha(static_cast<unsigned char>(text[i + 1])))
                ++i;
            ++i;
        } else if ((c & 0xC0) != 0x80) {
            widest = std::max(widest, ++width);
        }
    }
    return widest;
}

TEST(QuillaneTerminal, CutsTheLineToTheWidthAndFollowsAResize) {
    TempFolder tmp;
    const std::string wav = tmp.file("sine-440Hz-2.5s-44100-mono.wav");
    writeSineWav(wav, 440.0, 2.5, 44100, 1);
    TerminalRun run({"tune", wav}, 40);
    ASSERT_TRUE(run.started());
    // The readout line, not the settings line before it ("A4 = 440.0 Hz, ..."), which is wrapped, not cut.
    ASSERT_TRUE(run.readUntil("0Hz", 20)) << run.text();
    const std::size_t resizedAt = run.mark();
    EXPECT_EQ(widestLine(run.text()), 40u) << run.text();
    run.resize(60);
    EXPECT_EQ(run.finish(20), 0) << run.text();
    const std::string after = run.text().substr(resizedAt);
    EXPECT_EQ(widestLine(after), 60u) << after; // the tuner line is 71 wide, cut to the new width
    EXPECT_TRUE(run.text().ends_with("\r\n") || run.text().ends_with("\n")) << run.text();
}

// Ctrl-C ends the terminal line with a newline, and the settings are saved, also in the window.
class QuillaneInterrupted : public testing::TestWithParam<bool> {};

TEST_P(QuillaneInterrupted, EndsTheLineAndSavesTheSettings) {
    const bool window = GetParam();
    TempFolder tmp;
    const std::string wav = tmp.file("sine-440Hz-20s-8000-mono.wav");
    writeSineWav(wav, 440.0, 20, 8000, 1);
    const std::string preset = tmp.file("saved.aupreset");
    std::vector<std::string> args = {"tune", wav, "--ref", "445", "--save-preset", preset};
    if (window) args.push_back("--gui");
    TerminalRun run(args, 100);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.readUntil("A4", 20)) << run.text();
    run.signal(SIGINT);
    EXPECT_EQ(run.finish(20), 128 + SIGINT) << run.text();
    EXPECT_TRUE(run.text().ends_with("\n")) << run.text();
    const std::string xml = readText(preset);
    EXPECT_NE(xml.find("<key>data</key>"), std::string::npos) << "no preset saved: " << run.text();
}

INSTANTIATE_TEST_SUITE_P(Displays, QuillaneInterrupted, testing::Values(false, true),
                         [](const auto& p) { return std::string(p.param ? "Window" : "Terminal"); });

// Ctrl-C that lands while a write waits on a reader who is behind: the write carries on, nothing of it is
// lost, and the stop is only noted. Before, the write failed with EINTR and the run ended as on an error,
// without its preset (seen on a loaded machine as "standard output cannot be written (Interrupted system
// call)").
TEST(QuillaneInterruptedWrite, CarriesOnAndLosesNothing) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // The pipe full before the child writes, so that its write waits having written nothing: a write that
    // has written some of its bytes answers their count when a signal lands, never EINTR.
    ASSERT_EQ(::fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK), 0);
    std::size_t filled = 0;
    const std::string filler(4096, 'f');
    for (ssize_t n = 0; (n = ::write(pipeEnds[1], filler.data(), filler.size())) > 0;)
        filled += std::size_t(n);
    ASSERT_EQ(::fcntl(pipeEnds[1], F_SETFL, 0), 0);
    const std::string text(1 << 16, 'q');
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        catchInterrupts();
        try {
            StandardOutput::write(text);
            StandardOutput::flush();
        } catch (...) {
            std::_Exit(1);
        }
        std::_Exit(interruptSignal() == SIGINT ? 0 : 2);
    }
    ::close(pipeEnds[1]);
    // Until the child waits in its write.
    const std::string state = "/proc/" + std::to_string(child) + "/stat";
    for (int i = 0; i < 500; ++i) {
        const std::string stat = readText(state);
        const std::size_t close = stat.rfind(')');
        if (close != std::string::npos && stat.compare(close + 1, 3, " S ") == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(child, SIGINT);
    // Nothing is read until the child has taken the signal: a reader who drains at once lets the write go on
    // before the signal is looked at, and hides the fault.
    const std::string pending = "/proc/" + std::to_string(child) + "/status";
    for (int i = 0; i < 500; ++i) {
        const std::string now = readText(pending);
        if (now.find("SigPnd:\t0000000000000000") != std::string::npos &&
            now.find("ShdPnd:\t0000000000000000") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::size_t received = 0;
    char buffer[65536];
    ssize_t n = 0;
    while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        received += std::size_t(n);
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write failed; 2: the stop was not noted";
    EXPECT_EQ(received, filled + text.size());
}

} // namespace
