// SPDX-License-Identifier: MIT
// The built man pages: one for the program and one for each command it lists, each rendering without a
// warning from groff or man, and each naming every option the program lists for its command. [test-thread]
#include "host/ProgramListing.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>

namespace {

namespace test = quillane::test;

std::string pagePath(const std::string& command) {
    return std::string(QUILLANE_BINARY_DIR) + "/man/man1/" +
           (command.empty() ? "quillane" : "quillane-" + command) + ".1";
}

// The page as plain text, on lines long enough and without hyphenation, so that no option is broken.
test::ProgramRun render(const std::string& page) {
    return test::runProgram(test::findOnPath("groff"),
                            {"-man", "-Tascii", "-rLL=400n", "-rHY=0", "-P-cbou", page});
}

// The names that do not stand in the text as words of their own ("--ref" in "--reference" is not one).
std::vector<std::string> missingFrom(const std::string& text, const std::vector<std::string>& names) {
    auto isWordChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    };
    std::vector<std::string> missing;
    for (const std::string& name : names) {
        bool found = false;
        for (std::size_t at = text.find(name); !found && at != std::string::npos;
             at = text.find(name, at + 1))
            found = (at == 0 || !isWordChar(text[at - 1])) &&
                    (at + name.size() == text.size() || !isWordChar(text[at + name.size()]));
        if (!found) missing.push_back(name);
    }
    return missing;
}

// groff's and man's complaints about the page; empty when it renders cleanly.
std::string warnings(const std::string& page) {
    const test::ProgramRun groff = test::runProgram(test::findOnPath("groff"), {"-ww", "-man", "-z", page});
    const test::ProgramRun man = test::runProgram(test::findOnPath("man"), {"--warnings", "-l", page},
                                                  {{"MANPAGER", "cat"}, {"PAGER", "cat"}});
    return groff.err + man.err + (groff.exitCode == 0 && man.exitCode == 0 ? "" : "(a non-zero exit)");
}

class ManPage : public testing::Test {
  protected:
    void SetUp() override {
        if (test::findOnPath("groff").empty() || test::findOnPath("man").empty())
            FAIL() << "groff or man is not installed (scripts/deps installs them: groff-base, man-db)";
    }
};

TEST_F(ManPage, EachCommandsPageRendersCleanlyAndNamesEveryOption) {
    std::vector<std::string> pages{""};
    for (const std::string& command : test::listedCommands())
        pages.push_back(command);
    for (const std::string& command : pages) {
        SCOPED_TRACE(command.empty() ? "quillane" : command);
        const std::string page = pagePath(command);
        ASSERT_TRUE(std::filesystem::exists(page)) << page << " was not built (host/man/CMakeLists.txt)";
        EXPECT_EQ(warnings(page), "");
        const test::ProgramRun text = render(page);
        ASSERT_EQ(text.exitCode, 0) << text.err;
        std::vector<std::string> names;
        for (const auto& [name, kind] : test::listedOptions(command))
            names.push_back(name);
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(missingFrom(text.out, names), std::vector<std::string>{}) << text.out;
    }
}

TEST_F(ManPage, TheProgramsPageRefersToEveryCommandsPage) {
    const test::ProgramRun text = render(pagePath(""));
    ASSERT_EQ(text.exitCode, 0) << text.err;
    for (const std::string& command : test::listedCommands())
        EXPECT_NE(text.out.find("quillane-" + command + "(1)"), std::string::npos) << command;
}

// The checks above on a page with a fault of each kind: an option that is only part of a longer one, an
// option not there at all, and a request groff does not know.
TEST_F(ManPage, TheChecksSeeAMissingOptionAndAWarning) {
    test::TempDir folder("quillane-man-");
    const std::string page = folder.file("broken.1");
    std::ofstream(page) << ".TH BROKEN 1\n.SH OPTIONS\n.TP\n\\fB\\-\\-reference\\fR HZ\nthe pitch\n.TP\n"
                           "\\fB\\-j\\fR N\nfiles at once\n.NOSUCHREQUEST\n";
    const test::ProgramRun text = render(page);
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(missingFrom(text.out, {"--ref", "-j", "--reference", "--jobs"}),
              (std::vector<std::string>{"--ref", "--jobs"}));
    EXPECT_NE(warnings(page), "");
}

} // namespace
