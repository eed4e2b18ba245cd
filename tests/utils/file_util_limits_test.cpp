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
            if (level < levels) {
                path += "/d";
            }
        }
        return path;
    }

    static size_t EntryCount(const std::string &dir)
    {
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

    ASSERT_EQ(close(open((full + "/one_more").c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    WakeupTest::LogCapture logs;
    names.clear();
    EXPECT_FALSE(FileUtil::GetDirFiles(full, names));
    EXPECT_EQ(names.size(), 10001u);
    EXPECT_TRUE(logs.Has(6, "FileUtil", "files num is too big"));
}

TEST_F(FileUtilLimitsTest, GetDirFilesCountsWhatNamesHeldBefore)
{
    std::string dir = MakeFiles("two", 2);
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
    EXPECT_TRUE(logs.Records().empty());

    files.clear();
    FileUtil::GetSubFiles(over, files, true, 0);
    EXPECT_EQ(files.size(), 10001u);
    EXPECT_TRUE(logs.Has(5, "FileUtil", "files num is more than maximum: 10000, stop to get sub files"));
}

TEST_F(FileUtilLimitsTest, DeleteDirStopsAtTheEntryLimitAndFails)
{
    std::string dir = MakeFiles("many", 10002);
    WakeupTest::LogCapture logs;
    EXPECT_FALSE(FileUtil::DeleteDir(dir.c_str(), 0));
    EXPECT_TRUE(logs.Has(5, "FileUtil", "files num is more than maximum: 10000, stop to delete dir"));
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
    EXPECT_TRUE(FileUtil::CopyDirFiles(src, dst));
    EXPECT_TRUE(logs.Has(5, "FileUtil", "files num is more than maximum: 10000, stop to copy"));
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
    EXPECT_EQ(FileUtil::IsDir(deepest.c_str()), 1);
    EXPECT_TRUE(FileUtil::FileExist((deepest + "/file").c_str()));
}

TEST_F(FileUtilLimitsTest, GetSubFilesListsFiveHundredLevelsOnly)
{
    std::string deepest = MakeChain("top", 501);
    WakeupTest::LogCapture logs;
    std::vector<std::string> files;
    FileUtil::GetSubFiles(mDir.File("top"), files, true, 0);
    EXPECT_EQ(files.size(), 500u);
    EXPECT_TRUE(logs.Has(6, "FileUtil", "number of recursions is more than maximum"));
    for (const std::string &file : files) {
        EXPECT_NE(file, deepest + "/file");
    }
}

}  // namespace
