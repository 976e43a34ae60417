// Result files appear whole under their name or not at all.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "core_test_support.h"
#include "result_files.h"

namespace {

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

TEST(ResultFiles, CommitRenamesAbandonDeletes) {
    coretest::TempDir dir;
    CResultFiles files;
    const std::string done = dir.Path("a/b/done.csv");
    std::string doneTemp, reason;
    std::FILE* doneFile = files.Create(done, doneTemp, reason);
    ASSERT_NE(doneFile, nullptr) << reason;
    std::fputs("row\n", doneFile);
    EXPECT_FALSE(Exists(done)) << "the name appears only when complete";
    ASSERT_TRUE(files.Commit(doneFile, doneTemp, done, reason)) << reason;
    EXPECT_FALSE(Exists(doneTemp));
    std::ifstream in(done);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "row\n");

    // Ended while a result is being written: its temporary file goes, the
    // complete one stays, and nothing new is made or renamed.
    const std::string open = dir.Path("a/open.csv");
    std::string openTemp;
    std::FILE* openFile = files.Create(open, openTemp, reason);
    ASSERT_NE(openFile, nullptr) << reason;
    EXPECT_TRUE(Exists(openTemp));
    files.Abandon();
    EXPECT_FALSE(Exists(openTemp));
    EXPECT_FALSE(files.Commit(openFile, openTemp, open, reason));
    EXPECT_FALSE(Exists(open));
    EXPECT_TRUE(Exists(done));
    std::string laterTemp;
    EXPECT_EQ(files.Create(dir.Path("later.csv"), laterTemp, reason), nullptr);
}

// Modes as any program's new files have them, and an overwritten file's own.
TEST(ResultFiles, ModeFollowsTheUmaskOrTheReplacedFile) {
    struct Case {
        mode_t umask;
        mode_t existing;  // 0: no file there before
        mode_t expected;
    };
    const Case cases[] = {{022, 0, 0644}, {077, 0, 0600}, {002, 0, 0664}, {022, 0640, 0640}, {077, 0664, 0664}};
    coretest::TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.Path("mode-" + std::to_string(c.umask) + "-" + std::to_string(c.existing) + ".csv");
        if (c.existing != 0) {
            std::ofstream(path) << "old\n";
            ASSERT_EQ(::chmod(path.c_str(), c.existing), 0);
        }
        const mode_t before = ::umask(c.umask);
        CResultFiles files;
        std::string reason;
        const bool written = files.WriteWhole(path, "new\n", reason);
        ::umask(before);
        ASSERT_TRUE(written) << reason;
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.expected) << path;
    }
}

}  // namespace
