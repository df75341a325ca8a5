// SPDX-License-Identifier: MIT
// The replacing writer: a file is replaced whole and keeps its permissions, a failed or abandoned write
// leaves the old file and no temporary one, the program's own files refuse a link in their place, and the
// input is never a target. Each fault is its own error. [test-thread]
#include "text/ReplacingWriter.h"
#include "text/ReplaceError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using quillane::text::ReplaceError;
using quillane::text::ReplacingWriter;
namespace fs = std::filesystem;

// Runs the writer on real files in a scratch folder and checks contents, permissions, leftover
// entries and errors. SetUp makes the folder afresh for each test and TearDown removes it. Most
// tests seed a file with put(), write through replace(), which goes on to commit, and read the
// result back with contents(). errorOf() turns a thrown ReplaceError into values to compare, and
// entries() exposes a temporary file left behind.
class ReplacingWriterTest : public testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps parallel runs apart, the test's name keeps the tests of one process
        // apart.
        folder_ = fs::temp_directory_path() / ("quillane-text-" + std::to_string(getpid()) + "-" +
                                               testing::UnitTest::GetInstance()->current_test_info()->name());
        // A killed run skips TearDown, and a later process can get the same id; leftovers would
        // upset the entry counts.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    static std::string contents(const std::string& p) {
        // A file that cannot be opened reads as "", the same as an empty one.
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void put(const std::string& p, const std::string& bytes) {
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before the caller goes on.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::size_t entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }
    static void replace(const std::string& p, const std::string& bytes,
                        ReplacingWriter::Target kind = ReplacingWriter::Target::UserOutput) {
        ReplacingWriter out("-o", p, kind);
        out.write(bytes.data(), bytes.size());
        // Without this call the destructor drops the new contents and the old file stays.
        out.commit();
    }
    // The error thrown by f, or a Kind that says there was none.
    template <class F> static std::pair<ReplaceError::Kind, std::string> errorOf(F f) {
        // Any other exception type passes through and fails the test.
        try {
            f();
        } catch (const ReplaceError& e) {
            return {e.kind(), e.what()};
        }
        // This kind is also that of a real refusal, so a test must compare the message too to know
        // that something was thrown.
        return {ReplaceError::Kind::CannotWrite, "(no error)"};
    }

    fs::path folder_;
};

TEST_F(ReplacingWriterTest, ReplacesWholeAndKeepsTheFilesPermissions) {
    const std::string target = path("preset.aupreset");
    // The old text is longer than "new": overwriting in place without truncating would leave its
    // tail.
    put(target, "an older and much longer file whose end must not show through");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    replace(target, "new");
    EXPECT_EQ(contents(target), "new");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
    // sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(), 1u); // renamed into place, nothing left beside it
}

TEST_F(ReplacingWriterTest, AnAbandonedWriteLeavesTheOldFileAndNoTemporaryOne) {
    const std::string target = path("kept.txt");
    put(target, "old");
    {
        ReplacingWriter out("-o", target);
        out.write("half", 4);
        // The target and the temporary file: the latter sits in the same folder and exists before
        // any commit.
        EXPECT_EQ(entries(), 2u);
    } // no commit: an error on the way
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(ReplacingWriterTest, AUsersLinkIsFollowedAnOwnFilesLinkRefused) {
    const std::string real = path("real.txt"), link = path("link.txt");
    put(real, "old");
    fs::create_symlink(real, link);

    replace(link, "through the link");
    // The link must survive: renaming over the link itself would put a regular file in its place
    // and leave real.txt old.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(contents(real), "through the link");

    const auto [kind, message] = errorOf([&] { replace(link, "planted", ReplacingWriter::Target::OwnFile); });
    EXPECT_EQ(kind, ReplaceError::Kind::CannotWrite);
    EXPECT_EQ(message, "-o " + link + ": cannot be written (it is a symbolic link, not a regular file)");
    // Still the text of the first replace, so the refused write did not reach the file behind the
    // link.
    EXPECT_EQ(contents(real), "through the link");
}

TEST_F(ReplacingWriterTest, RefusesTheInputAFolderAndAFolderThatIsGone) {
    const std::string input = path("take.flac");
    put(input, "audio");
    // A hard link gives the same file a second name, so comparing paths would not reveal that it
    // is the input.
    fs::create_hard_link(input, path("other-name.flac"));

    // Not const, unlike the pair in the link test, because std::tie assigns to both names again
    // below.
    auto [kind, message] =
        errorOf([&] { ReplacingWriter::checkPlace("-o", path("other-name.flac"), input, "the audio file"); });
    EXPECT_EQ(kind, ReplaceError::Kind::IsTheInput);
    EXPECT_EQ(message,
              "-o " + path("other-name.flac") + ": is the audio file being read; it is never overwritten");

    std::tie(kind, message) = errorOf([&] { replace(folder_.string(), "x"); });
    EXPECT_EQ(kind, ReplaceError::Kind::CannotWrite);
    EXPECT_EQ(message, "-o " + folder_.string() + ": cannot be written (it is a folder)");

    const std::string gone = path("gone/file.txt");
    std::tie(kind, message) = errorOf([&] { replace(gone, "x"); });
    // Only the start of the message is compared; the text after "the folder " is left open. "(no
    // error)" would not match.
    EXPECT_NE(message.find("-o " + gone + ": cannot be written (the folder "), std::string::npos) << message;
    EXPECT_EQ(contents(input), "audio");
}

} // namespace
