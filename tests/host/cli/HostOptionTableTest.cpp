// SPDX-License-Identifier: MIT
// The common option table yields a plain value: it reads the names of a run's Scala files and nothing more,
// and the run's start reads them, installs the run's temperament for as long as the options live, and
// refuses what only the files or their combination can refuse. [test-thread]
#include "host/cli/HostOptionTable.h"
#include "host/engine/RunStart.h"
#include "host/engine/RunTemperament.h"
#include "host/errors/UsageError.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace test = quillane::test;

// The user's own temperament file is looked for under XDG_DATA_HOME: an empty folder of the test's.
class HostOptionTable : public ::testing::Test {
  protected:
    void SetUp() override { setenv("XDG_DATA_HOME", data_.file("").c_str(), 1); }
    void TearDown() override { unsetenv("XDG_DATA_HOME"); }

  private:
    test::TempDir data_{"quillane-option-table-"};
};

TEST_F(HostOptionTable, TheParserNamesTheScaleTheRunStartInstallsIt) {
    const std::string scale =
        std::string(QUILLANE_SOURCE_DIR) + "/tests/host/scala/fixtures/just-5-limit.scl";
    HostOptions options = parseHostOptions("analyze", {"take.wav", "--scala", scale}, kAnalyzeOptionSet);
    EXPECT_EQ(options.scalaFile, scale);
    EXPECT_EQ(options.runTemperament, nullptr);
    EXPECT_FALSE(options.settings.tuning);

    startRun(options);
    ASSERT_NE(options.runTemperament, nullptr);
    ASSERT_TRUE(options.settings.tuning);
    EXPECT_EQ(*options.settings.tuning, options.runTemperament->name());
    const std::string folder = options.runTemperament->folder();
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    // A copy keeps it installed; the last one to go takes the folder with it.
    HostOptions copy = options;
    options = HostOptions{};
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    copy = HostOptions{};
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
}

TEST_F(HostOptionTable, WhatTheFilesDecideIsRefusedWhenTheRunStarts) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
        bool usage; // exit status 2 rather than 1
    };
    const Case cases[] = {
        {{"--scala", "/nonexistent/a.scl"}, "/nonexistent/a.scl: No such file or directory", false},
        {{"--kbm", "a.kbm"}, "--kbm a.kbm: needs --scala FILE.scl to map", true},
        {{"--scala", "a.scl", "--tuning", "2"},
         "--scala a.scl: selects its own temperament; leave out --tuning",
         true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"take.wav"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        HostOptions options;
        ASSERT_NO_THROW(options = parseHostOptions("analyze", args, kAnalyzeOptionSet)) << c.message;
        try {
            startRun(options);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const HostError& e) {
            EXPECT_EQ(e.what(), c.message);
            EXPECT_EQ(dynamic_cast<const UsageError*>(&e) != nullptr, c.usage) << c.message;
        }
    }
}

} // namespace
