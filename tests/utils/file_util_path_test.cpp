/*
 * Checks FileUtil's path helpers, first those that only edit strings and then those that ask the
 * file system. The string tests run tables of input and expected output, chosen around leading,
 * trailing, repeated and absent slashes. The file system tests use a temporary directory and also
 * check which calls log and which stay silent, because several failures return a value that a
 * valid path can give as well. Log captures are opened in narrow scopes where a count or a message
 * must come from particular calls.
 */
#include "utils/file_util.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/log_capture.h"
#include "support/temp_dir.h"

using AudioEngine::Speech::Utils::FileUtil;

namespace {

TEST(FileUtilPathTest, GetCurrentDirCutsBeforeTheLastSlash)
{
    // The path is edited in place and the last slash goes too, so "/a" and "/" both become empty,
    // not "/". A trailing slash counts as the last one: "a/b/" only loses that slash.
    const std::vector<std::pair<std::string, std::string>> cut = {
        {"/a/b/c.txt", "/a/b"}, {"/a", ""}, {"a/b/", "a/b"}, {"/", ""},
    };
    WakeupTest::LogCapture logs;
    for (const auto &[input, expected] : cut) {
        std::string path = input;
        FileUtil::GetCurrentDir(path);
        EXPECT_EQ(path, expected) << input;
    }
    EXPECT_TRUE(logs.Records().empty());
    for (const std::string input : {"abc", ""}) {
        // A fresh capture for each input, so the warning has to come from this very call.
        WakeupTest::LogCapture warned;
        std::string path = input;
        FileUtil::GetCurrentDir(path);
        // With no slash to cut at, the path is left as it was. The log is what tells this apart
        // from a successful cut.
        EXPECT_EQ(path, input);
        EXPECT_TRUE(warned.Has(5, "FileUtil", "get current dir fail")) << input;
    }
}

TEST(FileUtilPathTest, GetParentDirNameDropsOneTrailingSlash)
{
    // At most one trailing slash is dropped before the cut. "/a/b/" becomes "/a/b" and then "/a",
    // but "/a/b//" becomes "/a/b/" and then "/a/b". Input without any slash comes back unchanged
    // and without a warning.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/a/b/", "/a"}, {"/a/b", "/a"}, {"a", "a"}, {"", ""}, {"/a", ""}, {"/a/b//", "/a/b"},
    };
    WakeupTest::LogCapture logs;
    for (const auto &[input, expected] : cases) {
        EXPECT_EQ(FileUtil::GetParentDirName(input), expected) << input;
    }
    EXPECT_TRUE(logs.Records().empty());
    // Dropping the slash leaves "a", which has nothing to cut, so the result is the directory's
    // own name plus the warning of GetCurrentDir.
    EXPECT_EQ(FileUtil::GetParentDirName("a/"), "a");
    EXPECT_TRUE(logs.Has("get current dir fail"));
}

TEST(FileUtilPathTest, GetDirNameGivesTheLastComponent)
{
    // Here all trailing slashes are ignored: "/a/b/c//" is read as "/a/b/c" and gives "c". If no
    // slash is left after that, the input is returned whole, so "b/" keeps its slash and "///"
    // stays as it is.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/a/b/c//", "c"}, {"b/", "b/"}, {"", ""}, {"///", "///"}, {"/a", "a"}, {"abc", "abc"}, {"x/y", "y"},
    };
    for (const auto &[input, expected] : cases) {
        EXPECT_EQ(FileUtil::GetDirName(input), expected) << input;
    }
}

TEST(FileUtilPathTest, GetDirAndFileNameSplitsAtTheLastSlash)
{
    using Pair = std::pair<std::string, std::string>;
    EXPECT_EQ(FileUtil::GetDirAndFileName("/a/b.txt"), (Pair{"/a", "b.txt"}));
    EXPECT_EQ(FileUtil::GetDirAndFileName("b.txt"), (Pair{"", "b.txt"}));
    // The directory part is empty for a file in the root as well as for a bare name, so callers
    // can't tell "/x" from "x" by it.
    EXPECT_EQ(FileUtil::GetDirAndFileName("/x"), (Pair{"", "x"}));
    EXPECT_EQ(FileUtil::GetDirAndFileName("a/"), (Pair{"a", ""}));
}

TEST(FileUtilPathTest, RemoveDupSlashesKeepsOneSlashPerRun)
{
    // Runs at the start and the end shrink like any other, so absolute paths stay absolute and a
    // trailing slash is kept.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a//b///c", "a/b/c"}, {"//", "/"}, {"abc", "abc"}, {"/a/", "/a/"}, {"", ""},
    };
    for (const auto &[input, expected] : cases) {
        std::string path = input;
        FileUtil::RemoveDupSlashes(path);
        EXPECT_EQ(path, expected) << input;
    }
}

TEST(FileUtilPathTest, GetRealPathResolvesAndMarksDirectories)
{
    WakeupTest::TempDir dir;
    std::string file = dir.Write("sub/f.txt", "x");
    // The expected values below build on the resolved path, because the temporary directory may
    // itself be reached through a link. It ends in a slash, so names are appended directly.
    std::string real = FileUtil::GetRealPath(dir.Path());
    ASSERT_FALSE(real.empty());
    EXPECT_EQ(real.back(), '/');
    EXPECT_EQ(FileUtil::GetRealPath(dir.Path() + "/sub/../sub//f.txt"), real + "sub/f.txt");
    EXPECT_EQ(FileUtil::GetRealPath(dir.Path() + "/sub"), real + "sub/");
    // The root already ends in a slash and must not get a second one.
    EXPECT_EQ(FileUtil::GetRealPath("/"), "/");

    WakeupTest::LogCapture logs;
    EXPECT_EQ(FileUtil::GetRealPath(dir.File("missing")), "");
    // 2 is ENOENT on Linux, the error for a path that does not exist.
    EXPECT_TRUE(logs.Has(6, "FileUtil", "real path error: 2"));
}

TEST(FileUtilPathTest, StatusChecksFollowLinks)
{
    WakeupTest::TempDir dir;
    std::string file = dir.Write("f", "12345");
    std::string empty = dir.Write("empty", "");
    ASSERT_EQ(symlink(dir.Path().c_str(), dir.File("dirlink").c_str()), 0);
    ASSERT_EQ(symlink(dir.File("gone").c_str(), dir.File("dangling").c_str()), 0);

    WakeupTest::LogCapture logs;
    EXPECT_TRUE(FileUtil::FileExist(file.c_str()));
    EXPECT_TRUE(FileUtil::FileExist(dir.Path().c_str()));
    // The link itself exists, but its target does not, and it is the target that counts.
    EXPECT_FALSE(FileUtil::FileExist(dir.File("dangling").c_str()));
    EXPECT_TRUE(FileUtil::FileExistNotEmpty(file.c_str()));
    EXPECT_FALSE(FileUtil::FileExistNotEmpty(empty.c_str()));
    EXPECT_EQ(FileUtil::GetFileSize(file.c_str()), 5u);
    EXPECT_EQ(FileUtil::IsDir(dir.Path().c_str()), 1);
    EXPECT_EQ(FileUtil::IsDir(dir.File("dirlink").c_str()), 1);
    EXPECT_EQ(FileUtil::IsDir(file.c_str()), 0);
    // IsDir has three results: 1 for a directory, 0 for a regular file and 2 for anything else,
    // including missing and null paths. It can't be used as a plain condition, since 2 is also
    // true.
    EXPECT_EQ(FileUtil::IsDir("/dev/null"), 2);
    EXPECT_TRUE(logs.Records().empty());
}

TEST(FileUtilPathTest, StatusChecksReportMissingAndNullPaths)
{
    WakeupTest::TempDir dir;
    std::string missing = dir.File("missing");
    {
        WakeupTest::LogCapture logs;
        EXPECT_FALSE(FileUtil::FileExist(missing.c_str()));
        // FileExist treats a missing file as a normal answer and logs nothing, unlike the two
        // calls that follow.
        EXPECT_TRUE(logs.Records().empty());
        EXPECT_FALSE(FileUtil::FileExistNotEmpty(missing.c_str()));
        // A size of 0 stands for a missing file as well as an empty one.
        EXPECT_EQ(FileUtil::GetFileSize(missing.c_str()), 0u);
        // Counted before IsDir runs, so the two records belong to FileExistNotEmpty and
        // GetFileSize.
        EXPECT_EQ(logs.Count("get file status failed"), 2u);
        EXPECT_EQ(FileUtil::IsDir(missing.c_str()), 2);
        EXPECT_TRUE(logs.Has(5, "FileUtil", "get file status failed"));
    }
    WakeupTest::LogCapture logs;
    EXPECT_FALSE(FileUtil::FileExist(nullptr));
    EXPECT_FALSE(FileUtil::FileExistNotEmpty(nullptr));
    EXPECT_EQ(FileUtil::GetFileSize(nullptr), 0u);
    // One record from each of the three calls above; IsDir words its own message differently.
    EXPECT_EQ(logs.Count("file is nullptr"), 3u);
    EXPECT_EQ(FileUtil::IsDir(nullptr), 2);
    EXPECT_TRUE(logs.Has(6, "FileUtil", "path is nullptr"));
}

TEST(FileUtilPathTest, CheckDirCountsTheLevelAndRefusesTooDeep)
{
    WakeupTest::TempDir dir;
    unsigned int depth = 0;
    EXPECT_TRUE(FileUtil::CheckDir(dir.Path().c_str(), depth));
    EXPECT_EQ(depth, 1u);
    // CheckDir raises the caller's depth first and then compares it, so 499 becomes 500 and
    // passes, while the next call reaches 501 and is refused. The depth is raised even when the
    // call fails.
    depth = 499;
    EXPECT_TRUE(FileUtil::CheckDir(dir.Path().c_str(), depth));
    EXPECT_EQ(depth, 500u);
    {
        WakeupTest::LogCapture logs;
        EXPECT_FALSE(FileUtil::CheckDir(dir.Path().c_str(), depth));
        EXPECT_EQ(depth, 501u);
        EXPECT_TRUE(logs.Has(6, "FileUtil", "number of recursions is more than maximum"));
    }
    WakeupTest::LogCapture logs;
    // Starts again from 0, so that the refusal comes from the missing path and not from the depth
    // left at 501.
    depth = 0;
    EXPECT_FALSE(FileUtil::CheckDir(dir.File("missing").c_str(), depth));
    EXPECT_TRUE(logs.Has(4, "FileUtil", "file status is error"));
    EXPECT_FALSE(FileUtil::CheckDir(nullptr, depth));
    EXPECT_TRUE(logs.Has(6, "FileUtil", "path is nullptr"));
}

}  // namespace
