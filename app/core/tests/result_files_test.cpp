// Result files appear whole under their name or not at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core_test_support.h"
#include "result_files.h"

namespace {

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

mode_t TypeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

std::size_t Entries(const std::string& folder) {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) n += entry.path().empty() ? 0 : 1;
    return n;
}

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

// What is not ours is not replaced: a FIFO is written into, a link's
// target is written and the link stays, a link to nothing or a folder is
// refused and left as it was.
TEST(ResultFiles, WritesOnlyWhatIsOurs) {
    coretest::TempDir dir;
    CResultFiles files;
    std::string reason;

    const std::string fifo = dir.Path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Open for reading first, so the writer need not wait for a reader.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(files.WriteWhole(fifo, "through the pipe\n", reason)) << reason;
    char heard[64] = {};
    EXPECT_EQ(::read(reader, heard, sizeof heard - 1), 17);
    ::close(reader);
    EXPECT_STREQ(heard, "through the pipe\n");
    EXPECT_EQ(TypeOf(fifo), mode_t(S_IFIFO));

    const std::string target = dir.Path("target.txt"), link = dir.Path("link.txt");
    std::ofstream(target) << "old\n";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_TRUE(files.WriteWhole(link, "new\n", reason)) << reason;
    EXPECT_EQ(TypeOf(link), mode_t(S_IFLNK));
    EXPECT_EQ(Slurp(target), "new\n");

    struct Refused {
        const char* name;
        std::string path;
        const char* why;
    };
    const std::string dangling = dir.Path("dangling.txt"), folder = dir.Path("folder");
    ASSERT_EQ(::symlink(dir.Path("nowhere").c_str(), dangling.c_str()), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    for (const Refused& r :
         {Refused{"a link to nothing", dangling, "symbolic link to nothing"}, Refused{"a folder", folder, "folder"}}) {
        const mode_t before = TypeOf(r.path);
        reason.clear();
        EXPECT_FALSE(files.WriteWhole(r.path, "x\n", reason)) << r.name;
        EXPECT_NE(reason.find(r.why), std::string::npos) << r.name << ": " << reason;
        EXPECT_NE(reason.find(r.path), std::string::npos) << r.name << ": " << reason;
        EXPECT_EQ(TypeOf(r.path), before) << r.name;
        EXPECT_FALSE(Exists(dir.Path("nowhere"))) << r.name;
    }
    EXPECT_EQ(Entries(dir.Path("")), 5u) << "no temporary file was left";
}

// Two writers of one name never share a temporary file, and a name as long
// as the file system allows still gets one that fits.
TEST(ResultFiles, TemporaryNamesAreUniqueAndFit) {
    coretest::TempDir dir;
    CResultFiles files;
    std::string reason;
    const std::string path = dir.Path("same.svg");
    std::string firstTemp, secondTemp;
    std::FILE* first = files.Create(path, firstTemp, reason);
    std::FILE* second = files.Create(path, secondTemp, reason);
    ASSERT_TRUE(first && second) << reason;
    EXPECT_NE(firstTemp, secondTemp);
    std::fputs("second\n", second);
    std::fputs("first\n", first);
    EXPECT_TRUE(files.Commit(second, secondTemp, path, reason)) << reason;
    EXPECT_TRUE(files.Commit(first, firstTemp, path, reason)) << reason;
    EXPECT_EQ(Slurp(path), "first\n");

    const std::string longest = dir.Path(std::string(255 - 4, 'n') + ".csv");
    EXPECT_TRUE(files.WriteWhole(longest, "row\n", reason)) << reason;
    EXPECT_EQ(Slurp(longest), "row\n");
    // The check before a search: the record ".done" beside it would not fit.
    EXPECT_TRUE(CheckOutputPath(longest, "", true, reason)) << reason;
    EXPECT_FALSE(CheckOutputPath(longest, ".done", true, reason));
    EXPECT_NE(reason.find("File name too long"), std::string::npos) << reason;
    EXPECT_FALSE(CheckOutputPath(dir.Path("missing/plot.svg"), "", false, reason));
    EXPECT_TRUE(CheckOutputPath(dir.Path("missing/plot.svg"), "", true, reason)) << reason;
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
        const std::string path =
            dir.Path("mode-" + std::to_string(c.umask) + "-" + std::to_string(c.existing) + ".csv");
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
