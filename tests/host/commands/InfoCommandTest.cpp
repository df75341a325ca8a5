// SPDX-License-Identifier: MIT
// Runs the built quillane program's info command on the built unit bundle, through both entry points, and
// with a bundle that is not there. [test-thread], one child process per case.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the program through the shell and checks its exit code and what it wrote to each output
// stream. quillane() sends both streams to temporary files, reads them back into a ProgramRun and
// deletes them. The parameterised test expects the same report from either argument string, while
// the failure tests expect a nonzero exit and a message on standard error.
struct ProgramRun {
    int exitCode;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

ProgramRun quillane(const std::string& arguments) {
    const auto dir = std::filesystem::temp_directory_path();
    // rand() is not seeded here, so the process id keeps parallel test processes apart and rand()
    // separates calls within one.
    const std::string tag = std::to_string(getpid()) + "-" + std::to_string(std::rand());
    const auto out = dir / ("quillane-info-" + tag + ".out");
    const auto err = dir / ("quillane-info-" + tag + ".err");
    // The shell splits the arguments, so "info --legacy" arrives as two words.
    const std::string command = std::string(QUILLANE_BINARY_DIR) + "/bin/quillane " + arguments + " >" +
                                out.string() + " 2>" + err.string();
    int status = std::system(command.c_str());
    // Both files must be read before they are removed below; -1 marks a child that did not exit
    // normally.
    ProgramRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
}

class QuillaneInfo : public testing::TestWithParam<const char*> {};

TEST_P(QuillaneInfo, ReportsTheUnitAndItsDeliveredBlocks) {
    ProgramRun run = quillane(GetParam());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // 2 s at 44100 Hz in blocks of 2405 frames: 88200 / 2405 = 36 whole blocks.
    EXPECT_NE(run.out.find("\nDelivered blocks: 36 of 2405 frames\n"), std::string::npos) << run.out;
    // 0xC8000000 is bits 27, 30 and 31, matching the three flag names in that order.
    EXPECT_NE(
        run.out.find("\n  0 \"Reference Pitch\": kAudioUnitParameterUnit_Hertz, 349 to 499.9, default 440, "
                     "value 440, flags 0xC8000000 HasCFNameString|IsReadable|IsWritable\n"),
        std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("output identical to input"), std::string::npos) << run.out;
}

// Index 0 is "info", so the names depend on the order of the values.
INSTANTIATE_TEST_SUITE_P(EntryPoints, QuillaneInfo, testing::Values("info", "info --legacy"),
                         [](const auto& p) { return std::string(p.index == 0 ? "Factory" : "LegacyEntry"); });

TEST(QuillaneInfoFailure, AMissingBundleIsOneLineNamingTheCallAndAFailingExit) {
    ProgramRun run = quillane("info --unit /nonexistent/QuillaneAU.component");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "quillane: AudioComponentRegisterBundle(/nonexistent/QuillaneAU.component) failed: "
              "kAudio_FileNotFoundError (-43) (no bundle folder at /nonexistent/QuillaneAU.component)\n");
}

TEST(QuillaneInfoFailure, AnUnknownOptionIsRefused) {
    ProgramRun run = quillane("info --loud");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("unknown option \"--loud\""), std::string::npos) << run.err;
}

} // namespace
