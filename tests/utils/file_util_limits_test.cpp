/*
 * Pins what FileUtil does at its limits: 10,000 entries, 500 directory levels and a 4,096-byte
 * path buffer. The fixture builds flat directories, nested chains or very long paths in a
 * temporary directory, and each test then compares the result, what is left on disk and the
 * captured log. The entry that crosses the 10,000 limit is still handled before the work stops,
 * which is why 10,001 turns up in so many expectations. What the caller gets back differs: listing
 * with GetDirFiles and deleting report failure, while copying reports success.
 */
#include "utils/file_util.h"

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/log_capture.h"
#include "support/temp_dir.h"

using AudioEngine::Speech::Utils::FileUtil;

namespace {

class FileUtilLimitsTest : public testing::Test {
protected:
    // A directory holding count empty regular files.
    std::string MakeFiles(const std::string &name, unsigned int count) const
    {
        std::string dir = mDir.File(name);
        // The helpers that return a value use EXPECT, because gtest's ASSERT macros return without
        // a value and so only compile in void functions.
        EXPECT_EQ(mkdir(dir.c_str(), 0700), 0);
        for (unsigned int i = 0; i < count; ++i) {
            int fd = open((dir + "/f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0600);
            EXPECT_GE(fd, 0);
            EXPECT_EQ(close(fd), 0);
        }
        return dir;
    }

    // levels nested directories, the first being level 1, each holding one file; the deepest path.
    std::string MakeChain(const std::string &name, unsigned int levels) const
    {
        std::string path = mDir.File(name);
        for (unsigned int level = 1; level <= levels; ++level) {
            EXPECT_EQ(mkdir(path.c_str(), 0700), 0) << level;
            int fd = open((path + "/file").c_str(), O_CREAT | O_WRONLY, 0600);
            EXPECT_GE(fd, 0);
            EXPECT_EQ(close(fd), 0);
            // No step down after the last level, so the returned path is a directory that exists.
            // Three levels give top, top/d and top/d/d.
            if (level < levels) {
                path += "/d";
            }
        }
        return path;
    }

    // Directories from top down whose deepest entry, one file, has a path of exactly length
    // characters; returns the deepest directory. Paths of 4,096 characters and more are out of
    // reach of plain path calls, so the file is made relative to its directory.
    static std::string MakeEntryWithPathLength(const std::string &top, size_t length)
    {
        std::string dir = top;
        EXPECT_EQ(mkdir(dir.c_str(), 0700), 0);
        // Characters left for the directories between top and the file, each counted with its
        // leading slash; the 1 is the slash before the file name. The arithmetic is unsigned, so
        // length must be at least the size of top plus 101, or it wraps.
        size_t rest = length - dir.size() - 1 - LONG_FILE_NAME.size();
        while (rest > 0) {
            // A level is a slash plus its name. With 500 left, the loop takes 201, then 201, then
            // the last 98 as a 97-character name. Taking the full 256 each time could leave a rest
            // of 1, which would mean an empty name; taking 201 from more than 256 leaves at least
            // 56.
            const size_t level = rest > MAX_NAME_LENGTH + 1 ? LEVEL_NAME_LENGTH + 1 : rest;
            dir += "/" + std::string(level - 1, 'd');
            EXPECT_EQ(mkdir(dir.c_str(), 0700), 0) << dir.size();
            rest -= level;
        }
        // The directory path is 101 characters shorter than the entry path, 3,995 for an entry of
        // 4,096, so it can still be opened by path. Only the file needs openat.
        int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        EXPECT_GE(dirFd, 0);
        int fd = openat(dirFd, LONG_FILE_NAME.c_str(), O_CREAT | O_WRONLY, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(close(fd), 0);
        EXPECT_EQ(close(dirFd), 0);
        return dir;
    }

    // Removes the file of MakeEntryWithPathLength; false when it is no longer there.
    static bool RemoveEntryWithLongPath(const std::string &dir)
    {
        int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        // The normal outcome after a successful DeleteDir, since the whole chain is gone, so it is
        // not reported as a test failure.
        if (dirFd < 0) {
            return false;
        }
        bool removed = unlinkat(dirFd, LONG_FILE_NAME.c_str(), 0) == 0;
        EXPECT_EQ(close(dirFd), 0);
        return removed;
    }

    static inline const std::string LONG_FILE_NAME = std::string(100, 'f');
    static constexpr size_t LEVEL_NAME_LENGTH = 200;
    // The longest single name that common Linux file systems accept.
    static constexpr size_t MAX_NAME_LENGTH = 255;

    static size_t EntryCount(const std::string &dir)
    {
        // The iterator leaves out "." and "..", so an empty directory counts as 0.
        auto entries = std::filesystem::directory_iterator(dir);
        return static_cast<size_t>(std::distance(begin(entries), end(entries)));
    }

    WakeupTest::TempDir mDir;
};

TEST_F(FileUtilLimitsTest, GetDirFilesTakesTenThousandEntries)
{
    std::string full = MakeFiles("full", 10000);
    std::vector<std::string> names;
    EXPECT_TRUE(FileUtil::GetDirFiles(full, names));
    EXPECT_EQ(names.size(), 10000u);

    // One check covers both calls: if open fails, close gets -1 and fails too.
    ASSERT_EQ(close(open((full + "/one_more").c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    WakeupTest::LogCapture logs;
    // GetDirFiles appends, and names left from the first call would count towards the limit.
    names.clear();
    EXPECT_FALSE(FileUtil::GetDirFiles(full, names));
    // The false result does not mean an empty list: the names that were read, including the one
    // over the limit, stay in the vector.
    EXPECT_EQ(names.size(), 10001u);
    EXPECT_TRUE(logs.Has(6, "FileUtil", "files num is too big"));
}

TEST_F(FileUtilLimitsTest, GetDirFilesCountsWhatNamesHeldBefore)
{
    std::string dir = MakeFiles("two", 2);
    // With 9,999 names already there, the two files bring the total to 10,001, so a directory of
    // two files is refused.
    std::vector<std::string> names(9999, "earlier");
    WakeupTest::LogCapture logs;
    EXPECT_FALSE(FileUtil::GetDirFiles(dir, names));
    EXPECT_EQ(names.size(), 10001u);
    EXPECT_TRUE(logs.Has("files num is too big"));
}

TEST_F(FileUtilLimitsTest, GetCurrentPathDirsStopsAfterTooManyDirectories)
{
    std::string dir = mDir.File("dirs");
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(mkdir((dir + "/d" + std::to_string(i)).c_str(), 0700), 0);
    }
    WakeupTest::LogCapture logs;
    std::vector<std::string> names(9999, "earlier");
    FileUtil::GetCurrentPathDirs(dir, names);
    // The first directory makes 10,000, which is allowed, and the second makes 10,001 and ends the
    // listing. The third is never added, or the size would be 10,002.
    EXPECT_EQ(names.size(), 10001u);
    EXPECT_TRUE(logs.Has(6, "FileUtil", "dirs num is too big"));
}

TEST_F(FileUtilLimitsTest, GetSubFilesStopsAtTheEntryLimit)
{
    std::string exact = MakeFiles("exact", 10000);
    std::string over = MakeFiles("over", 10002);
    WakeupTest::LogCapture logs;
    std::vector<std::string> files;
    FileUtil::GetSubFiles(exact, files, true, 0);
    EXPECT_EQ(files.size(), 10000u);
    // Exactly 10,000 entries is within the limit, so no warning may appear.
    EXPECT_TRUE(logs.Records().empty());

    files.clear();
    FileUtil::GetSubFiles(over, files, true, 0);
    // Two files over the limit are needed to see the stop: the first extra one is still listed,
    // the second is not.
    EXPECT_EQ(files.size(), 10001u);
    EXPECT_TRUE(logs.Has(5, "FileUtil", "files num is more than maximum: 10000, stop to get sub files"));
}

TEST_F(FileUtilLimitsTest, DeleteDirStopsAtTheEntryLimitAndFails)
{
    std::string dir = MakeFiles("many", 10002);
    WakeupTest::LogCapture logs;
    EXPECT_FALSE(FileUtil::DeleteDir(dir.c_str(), 0));
    EXPECT_TRUE(logs.Has(5, "FileUtil", "files num is more than maximum: 10000, stop to delete dir"));
    // 10,001 of the 10,002 files are gone when the call gives up, so a failed DeleteDir has still
    // removed data. Calling it again finishes the job.
    EXPECT_EQ(EntryCount(dir), 1u);
    EXPECT_TRUE(FileUtil::DeleteDir(dir.c_str(), 0));
    EXPECT_FALSE(FileUtil::FileExist(dir.c_str()));
}

TEST_F(FileUtilLimitsTest, CopyDirFilesStopsAtTheEntryLimitAndSucceeds)
{
    std::string src = MakeFiles("src", 10002);
    std::string dst = mDir.File("dst");
    ASSERT_EQ(mkdir(dst.c_str(), 0700), 0);
    WakeupTest::LogCapture logs;
    // The return value stays true although one file was not copied; only the log shows that the
    // copy is incomplete.
    EXPECT_TRUE(FileUtil::CopyDirFiles(src, dst));
    EXPECT_TRUE(logs.Has(5, "FileUtil", "files num is more than maximum: 10000, stop to copy"));
    // The source directory itself is recreated under dst, so the files are counted in dst/src.
    EXPECT_EQ(EntryCount(dst + "/src"), 10001u);
}

TEST_F(FileUtilLimitsTest, DeleteDirHandlesFiveHundredLevels)
{
    std::string deepest = MakeChain("top", 500);
    WakeupTest::LogCapture logs;
    EXPECT_TRUE(FileUtil::DeleteDir(mDir.File("top").c_str(), 0));
    EXPECT_FALSE(FileUtil::FileExist(mDir.File("top").c_str()));
    EXPECT_TRUE(logs.Records().empty());
}

TEST_F(FileUtilLimitsTest, DeleteDirRefusesLevelFiveHundredAndOne)
{
    std::string deepest = MakeChain("top", 501);
    WakeupTest::LogCapture logs;
    EXPECT_FALSE(FileUtil::DeleteDir(mDir.File("top").c_str(), 0));
    EXPECT_TRUE(logs.Has(6, "FileUtil", "number of recursions is more than maximum"));
    // Level 501 is refused before its contents are touched, so its file survives, and with it the
    // chain of directories above.
    EXPECT_EQ(FileUtil::IsDir(deepest.c_str()), 1);
    EXPECT_TRUE(FileUtil::FileExist((deepest + "/file").c_str()));
}

TEST_F(FileUtilLimitsTest, DeleteDirNeedsRoomForEveryEntryPathInItsBuffer)
{
    // The 4,096-byte path buffer holds an entry path of 4,095 characters and its NUL.
    struct Case {
        size_t length;
        bool deleted;
    };
    for (const Case c : {Case{4095, true}, Case{4096, false}}) {
        const std::string top = mDir.File("long" + std::to_string(c.length));
        const std::string deepest = MakeEntryWithPathLength(top, c.length);
        WakeupTest::LogCapture logs;
        EXPECT_EQ(FileUtil::DeleteDir(top.c_str(), 0), c.deleted) << c.length;
        // The entry that does not fit is refused without any log record, so the return value is
        // the caller's only sign of it.
        EXPECT_TRUE(logs.Records().empty()) << c.length;
        // IsDir gives 2 for a path that no longer exists and 1 for a directory.
        EXPECT_EQ(FileUtil::IsDir(top.c_str()), c.deleted ? 2 : 1) << c.length;
        // Checks and cleans up at once. For 4,096 the file must still be there and is removed
        // here, since its full path is too long for plain calls; for 4,095 there is nothing left
        // to remove.
        EXPECT_EQ(RemoveEntryWithLongPath(deepest), !c.deleted) << c.length;
    }
}

TEST_F(FileUtilLimitsTest, GetSubFilesListsFiveHundredLevelsOnly)
{
    std::string deepest = MakeChain("top", 501);
    WakeupTest::LogCapture logs;
    std::vector<std::string> files;
    FileUtil::GetSubFiles(mDir.File("top"), files, true, 0);
    // One file per level, so 500 files means that levels 1 to 500 were listed. The loop below
    // confirms that the missing one is the deepest.
    EXPECT_EQ(files.size(), 500u);
    EXPECT_TRUE(logs.Has(6, "FileUtil", "number of recursions is more than maximum"));
    for (const std::string &file : files) {
        EXPECT_NE(file, deepest + "/file");
    }
}

}  // namespace
