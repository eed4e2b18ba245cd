/*
 * Runs the static FileUtil functions against real files in a temporary directory and compares what
 * is left on disk with what was asked for. FileTreeTest builds a fixed tree with links out of it
 * for the listing, deleting and directory-copying calls, while FileUtilTest starts from a bare
 * directory for single files, directory creation, mapping and reading. Failures are judged by the
 * return value, the log text caught by a LogCapture, and outputs that must stay as they were. A
 * capture is usually made just before the call it watches, so that messages from setup or from
 * another case do not count.
 */
#include "utils/file_util.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/log_capture.h"
#include "support/temp_dir.h"

using AudioEngine::Speech::Utils::FileUtil;

namespace {

// Reads in binary mode so that zero bytes and line ends survive. A file that cannot be opened also
// reads as an empty string, so a test that expects empty content has to check Exists as well.
std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool Exists(const std::string &path)
{
    struct stat info {};
    // lstat looks at the link itself, so a dangling link still counts as existing. With stat, a
    // link left behind by a failed delete could pass for removed.
    return lstat(path.c_str(), &info) == 0;
}

// The mask drops the file type and keeps the permission, set-id and sticky bits. If stat fails,
// the expectation is recorded and the zeroed struct yields 0.
mode_t PermissionBits(const std::string &path)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

mode_t NewDirBits()
{
    // The umask can be read only by setting it, so it is put back at once. It belongs to the whole
    // process: a file created by another thread between the two calls would miss the mask. With a
    // mask of 022, for example, the result is NEW_DIR_MODE without write access for group and
    // others.
    mode_t mask = umask(0);
    umask(mask);
    return FileUtil::NEW_DIR_MODE & ~mask;
}

// Directory entries come back in no fixed order, so listings are compared sorted. The argument is
// a copy, which leaves the caller's vector in its original order for checks that depend on it.
std::vector<std::string> Sorted(std::vector<std::string> items)
{
    std::sort(items.begin(), items.end());
    return items;
}

// A tree with regular files at two levels, an empty directory and links leading out of it.
class FileTreeTest : public testing::Test {
protected:
    // The order matters: mkdir and symlink need the parents that the earlier writes bring into
    // being. A failed ASSERT here ends the setup, and the test body is then not run.
    void SetUp() override
    {
        mRoot = mDir.File("tree");
        mDir.Write("tree/a.txt", "a");
        mDir.Write("tree/sub/b.txt", "bb");
        mDir.Write("tree/sub/deeper/c.txt", "ccc");
        ASSERT_EQ(mkdir(mDir.File("tree/empty").c_str(), 0700), 0);
        // This file can be reached from the tree only through the two links below. If its text is
        // still "keep" after a delete, the links were not followed.
        mOutsideFile = mDir.Write("outside/keep.txt", "keep");
        // To stat this link looks like a directory and to lstat like a link, so code that asks the
        // wrong one would walk out of the tree.
        ASSERT_EQ(symlink(mDir.File("outside").c_str(), mDir.File("tree/dirlink").c_str()), 0);
        ASSERT_EQ(symlink(mOutsideFile.c_str(), mDir.File("tree/sub/filelink").c_str()), 0);
        // The target is never created, so stat fails on this entry while a plain directory listing
        // still shows its name.
        ASSERT_EQ(symlink(mDir.File("gone").c_str(), mDir.File("tree/dangling").c_str()), 0);
    }

    WakeupTest::TempDir mDir;
    std::string mRoot;
    std::string mOutsideFile;
};

TEST_F(FileTreeTest, GetDirFilesAppendsNamesOfEveryType)
{
    // The entry already present must survive, which shows that results are appended and the vector
    // is not cleared first.
    std::vector<std::string> names = {"earlier"};
    EXPECT_TRUE(FileUtil::GetDirFiles(mRoot, names));
    EXPECT_EQ(Sorted(names), (std::vector<std::string>{"a.txt", "dangling", "dirlink", "earlier", "empty", "sub"}));

    std::vector<std::string> paths;
    // The path form puts the directory in front of each name and stays on one level: deeper is
    // listed, but deeper/c.txt is not.
    FileUtil::GetDirFilePath(mRoot + "/sub", paths);
    EXPECT_EQ(Sorted(paths), (std::vector<std::string>{mRoot + "/sub/b.txt", mRoot + "/sub/deeper",
        mRoot + "/sub/filelink"}));
}

TEST_F(FileTreeTest, ListingsReportBadDirectories)
{
    // Shared by all the cases, so the check after the loop proves that none of the failing calls
    // added a name.
    std::vector<std::string> names;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "path is empty"}, {mDir.File("missing"), "can not open file"}, {mRoot + "/a.txt", "can not open file"},
    };
    for (const auto &[path, log] : cases) {
        WakeupTest::LogCapture logs;
        EXPECT_FALSE(FileUtil::GetDirFiles(path, names)) << path;
        EXPECT_TRUE(logs.Has(6, "FileUtil", log)) << path;
        std::vector<std::string> paths;
        // The result of this call is seen through the untouched vector and a message of its own,
        // logged in addition to the one from the listing.
        FileUtil::GetDirFilePath(path, paths);
        EXPECT_TRUE(paths.empty());
        EXPECT_TRUE(logs.Has(6, "FileUtil", "get dir files failed"));
    }
    EXPECT_TRUE(names.empty());
}

TEST_F(FileTreeTest, GetCurrentPathDirsTakesOnlyRealDirectories)
{
    std::vector<std::string> names;
    FileUtil::GetCurrentPathDirs(mRoot, names);
    // dirlink leads to a directory but is missing here, so the type is taken from the entry itself
    // and not from what it points to.
    EXPECT_EQ(Sorted(names), (std::vector<std::string>{"empty", "sub"}));

    for (const std::string &path : {std::string(""), mRoot + "/a.txt", mDir.File("missing")}) {
        WakeupTest::LogCapture logs;
        std::vector<std::string> none;
        FileUtil::GetCurrentPathDirs(path, none);
        EXPECT_TRUE(none.empty());
        EXPECT_TRUE(logs.Has(6, "FileUtil", "path is invalid")) << path;
    }
}

TEST_F(FileTreeTest, GetSubFilesWalksRegularFilesDepthFirstWithoutFollowingLinks)
{
    std::vector<std::string> files;
    // The blank in front and the tab behind are trimmed before use. The returned paths begin with
    // mRoot itself, without the blank.
    FileUtil::GetSubFiles(" " + mRoot + "\t", files, true, 0);
    EXPECT_EQ(Sorted(files), (std::vector<std::string>{mRoot + "/a.txt", mRoot + "/sub/b.txt",
        mRoot + "/sub/deeper/c.txt"}));
    // These lookups need the order in which the walk produced the files, which is why only copies
    // were sorted above. With three results, a.txt landing between the two would make the distance
    // 2 instead of 1.
    auto b = std::find(files.begin(), files.end(), mRoot + "/sub/b.txt");
    auto c = std::find(files.begin(), files.end(), mRoot + "/sub/deeper/c.txt");
    EXPECT_EQ(std::abs(b - c), 1) << "the files of one subdirectory are appended together";

    std::vector<std::string> dirs;
    // With false the call returns directories of the first level and does not descend: sub/deeper
    // is absent, and so is the link to a directory.
    FileUtil::GetSubFiles(mRoot, dirs, false, 0);
    EXPECT_EQ(Sorted(dirs), (std::vector<std::string>{mRoot + "/empty", mRoot + "/sub"}));

    WakeupTest::LogCapture logs;
    FileUtil::GetSubFiles(mDir.File("missing"), files, true, 0);
    EXPECT_TRUE(logs.Has(6, "FileUtil", "open path fail"));
    // The vector still holds the three files of the first call, so a failed walk neither clears it
    // nor adds to it.
    EXPECT_EQ(files.size(), 3u);
}

TEST_F(FileTreeTest, DeleteDirRemovesLinksWithoutFollowingThem)
{
    WakeupTest::LogCapture logs;
    EXPECT_TRUE(FileUtil::DeleteDir(mRoot.c_str(), 0));
    EXPECT_FALSE(Exists(mRoot));
    EXPECT_EQ(ReadAll(mOutsideFile), "keep");
    // A complete delete is silent, even with a dangling link and an empty directory in the tree.
    EXPECT_TRUE(logs.Records().empty());
}

TEST_F(FileTreeTest, DeleteDirOnALinkRemovesOnlyTheLink)
{
    std::string link = mDir.File("rootlink");
    ASSERT_EQ(symlink(mRoot.c_str(), link.c_str()), 0);
    // Following the link would empty the real tree, so the deepest file is checked afterwards to
    // show that nothing below the target was touched.
    EXPECT_TRUE(FileUtil::DeleteDir(link.c_str(), 0));
    EXPECT_FALSE(Exists(link));
    EXPECT_TRUE(Exists(mRoot + "/sub/deeper/c.txt"));
}

TEST_F(FileTreeTest, DeleteDirRemovesARegularFile)
{
    EXPECT_TRUE(FileUtil::DeleteDir((mRoot + "/a.txt").c_str(), 0));
    EXPECT_FALSE(Exists(mRoot + "/a.txt"));
}

TEST_F(FileTreeTest, DeleteDirRefusesMissingAndNullPaths)
{
    WakeupTest::LogCapture logs;
    EXPECT_FALSE(FileUtil::DeleteDir(mDir.File("missing").c_str(), 0));
    // A missing path leaves two messages, one for the failed status lookup and one for the status
    // that came out of it.
    EXPECT_TRUE(logs.Has(5, "FileUtil", "get file status failed"));
    EXPECT_TRUE(logs.Has(4, "FileUtil", "file status is error"));
    EXPECT_FALSE(FileUtil::DeleteDir(nullptr, 0));
    EXPECT_TRUE(logs.Has(6, "FileUtil", "path is nullptr"));
}

TEST_F(FileTreeTest, DeleteDirLeavesOtherFileTypesAndFails)
{
    // A fifo is neither a regular file, a link nor a directory, so it is left in place, and its
    // parents cannot be removed because they are not empty. The failure does not stop the walk:
    // b.txt and deeper, its neighbours, are gone whatever order the entries were read in.
    ASSERT_EQ(mkfifo((mRoot + "/sub/fifo").c_str(), 0600), 0);
    EXPECT_FALSE(FileUtil::DeleteDir(mRoot.c_str(), 0));
    EXPECT_TRUE(Exists(mRoot + "/sub/fifo"));
    EXPECT_FALSE(Exists(mRoot + "/sub/b.txt"));
    EXPECT_FALSE(Exists(mRoot + "/sub/deeper"));
}

TEST_F(FileTreeTest, ClearDirLeavesAnEmptyDirectory)
{
    FileUtil::ClearDir(mRoot);
    std::vector<std::string> names;
    EXPECT_TRUE(FileUtil::GetDirFiles(mRoot, names));
    EXPECT_TRUE(names.empty());
    // The directory ends up with the mode of a newly made one, so permissions it had before the
    // call should not be relied on.
    EXPECT_EQ(PermissionBits(mRoot), NewDirBits());
    EXPECT_EQ(ReadAll(mOutsideFile), "keep");

    WakeupTest::LogCapture logs;
    // When the delete fails nothing is created in its place, so clearing a missing path does not
    // bring the directory into existence.
    FileUtil::ClearDir(mDir.File("missing"));
    EXPECT_TRUE(logs.Has(6, "FileUtil", "delete dir files failed"));
    EXPECT_FALSE(Exists(mDir.File("missing")));
}

TEST_F(FileTreeTest, DeleteFilesRemovesFilesLinksAndEmptyDirectories)
{
    // The trailing slash is accepted. An empty directory is removed like a file, while sub has
    // content and remains as the single entry.
    FileUtil::DeleteFiles(mRoot + "/");
    std::vector<std::string> names;
    EXPECT_TRUE(FileUtil::GetDirFiles(mRoot, names));
    EXPECT_EQ(names, std::vector<std::string>{"sub"});
    EXPECT_EQ(ReadAll(mOutsideFile), "keep");
}

TEST_F(FileTreeTest, CopyDirFilesCopiesOneLevelOfRegularFiles)
{
    std::string target = mDir.File("copy");
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    WakeupTest::LogCapture logs;
    // The copy lands in a directory named after the last part of the source, so tree/sub copied to
    // copy becomes copy/sub.
    EXPECT_TRUE(FileUtil::CopyDirFiles(mRoot + "/sub", target));
    std::vector<std::string> names;
    EXPECT_TRUE(FileUtil::GetDirFiles(target + "/sub", names));
    // The link filelink and the directory deeper are passed over. That does not count as a
    // failure: the call returns true and logs nothing.
    EXPECT_EQ(names, std::vector<std::string>{"b.txt"});
    EXPECT_EQ(ReadAll(target + "/sub/b.txt"), "bb");
    EXPECT_EQ(PermissionBits(target + "/sub"), NewDirBits());
    EXPECT_TRUE(logs.Records().empty());
    // A second copy into the existing target overwrites.
    mDir.Write("tree/sub/b.txt", "new");
    EXPECT_TRUE(FileUtil::CopyDirFiles(mRoot + "/sub", target));
    EXPECT_EQ(ReadAll(target + "/sub/b.txt"), "new");
}

// Copying one file must not disturb another copied before it, whatever their names.
TEST_F(FileTreeTest, CopyDirFilesCopiesNamesThatLookTemporary)
{
    // These names are the ones a copy through a temporary file would be likely to collide with. If
    // "a" were first written to "a.tmp" and then renamed, a finished copy of "a.tmp" would be
    // lost. The three contents differ so that a mix-up shows.
    mDir.Write("named/a.tmp", "first");
    mDir.Write("named/a", "second");
    mDir.Write("named/.a.tmp", "third");
    std::string target = mDir.File("copy");
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    EXPECT_TRUE(FileUtil::CopyDirFiles(mDir.File("named"), target));
    std::vector<std::string> names;
    EXPECT_TRUE(FileUtil::GetDirFiles(target + "/named", names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".a.tmp", "a", "a.tmp"}));
    EXPECT_EQ(ReadAll(target + "/named/a.tmp"), "first");
    EXPECT_EQ(ReadAll(target + "/named/a"), "second");
    EXPECT_EQ(ReadAll(target + "/named/.a.tmp"), "third");
}

TEST_F(FileTreeTest, CopyDirFilesReportsFailures)
{
    std::string target = mDir.File("copy");
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    // The last row shows that the destination must already exist: the level named after the source
    // is created inside it, but the destination itself is not.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"", target, "path is empty"},
        {mRoot, "", "path is empty"},
        {mDir.File("missing"), target, "open src dir failed"},
        {mRoot, mDir.File("missing"), "make dst dir failed"},
    };
    for (const auto &[src, dst, log] : cases) {
        WakeupTest::LogCapture logs;
        EXPECT_FALSE(FileUtil::CopyDirFiles(src, dst)) << src << " -> " << dst;
        EXPECT_TRUE(logs.Has(6, "FileUtil", log)) << log;
    }
    // A directory where a copied file should go makes that copy fail.
    ASSERT_EQ(mkdir((target + "/sub").c_str(), 0700), 0);
    // A directory cannot be opened for writing, so the copy of b.txt fails. Both the single-file
    // copy and the directory copy then log a message.
    ASSERT_EQ(mkdir((target + "/sub/b.txt").c_str(), 0700), 0);
    WakeupTest::LogCapture logs;
    EXPECT_FALSE(FileUtil::CopyDirFiles(mRoot + "/sub", target));
    EXPECT_TRUE(logs.Has(6, "FileUtil", "open dest file fail"));
    EXPECT_TRUE(logs.Has(6, "FileUtil", "copy file error"));
}

// Each test gets a new fixture object and with it a directory of its own, so names such as "src"
// and "file" can be used again without clashing.
class FileUtilTest : public testing::Test {
protected:
    WakeupTest::TempDir mDir;
};

TEST_F(FileUtilTest, CopyFileCopiesEveryByteAndTruncates)
{
    std::string content;
    // The pattern repeats every 251 bytes, which does not divide the usual block sizes: byte 1024
    // holds 20, not 0, so a dropped or repeated block changes the result. The first byte is zero,
    // so a copy that treated the data as a C string would stop at once.
    for (int i = 0; i < 3000; ++i) {
        content.push_back(static_cast<char>(i % 251));
    }
    std::string src = mDir.Write("src", content);
    // The old destination is longer than the source. Without truncation, 2000 of its characters
    // would remain behind the 3000 copied bytes.
    std::string dst = mDir.Write("dst", std::string(5000, 'x'));
    EXPECT_TRUE(FileUtil::CopyFile(src.c_str(), dst.c_str()));
    EXPECT_EQ(ReadAll(dst), content);

    std::string empty = mDir.Write("empty", "");
    EXPECT_TRUE(FileUtil::CopyFile(empty.c_str(), mDir.File("empty_copy").c_str()));
    // Needed because ReadAll also returns an empty string for a missing file.
    EXPECT_TRUE(Exists(mDir.File("empty_copy")));
    EXPECT_EQ(ReadAll(mDir.File("empty_copy")), "");
}

TEST_F(FileUtilTest, CopyFileReportsEveryFailure)
{
    std::string src = mDir.Write("src", "data");
    const std::vector<std::tuple<const char *, const char *, std::string>> cases = {
        {nullptr, "x", "src or dest is nullptr"},
        {src.c_str(), nullptr, "src or dest is nullptr"},
        {"/nonexistent/src", "x", "open src file fail"},
        {src.c_str(), "/nonexistent/dst", "open dest file fail"},
        // Opens, but cannot be read.
        {mDir.Path().c_str(), "/dev/null", "read file error"},
        // A full disk: the bytes are refused when they reach the device.
        {src.c_str(), "/dev/full", "write file error"},
    };
    for (const auto &[from, to, log] : cases) {
        WakeupTest::LogCapture logs;
        EXPECT_FALSE(FileUtil::CopyFile(from, to)) << log;
        EXPECT_TRUE(logs.Has(6, "FileUtil", log)) << log;
        // Once, and under the operation's own name.
        ASSERT_EQ(logs.Count(log), 1u) << log;
        // Searching backwards from position 0 can match at the very start alone, so a result of 0
        // means that the text begins with this prefix.
        EXPECT_EQ(logs.Records().back().text.rfind("CopyFile<", 0), 0u) << logs.Records().back().text;
    }
}

TEST_F(FileUtilTest, CopyFileFailsOnAFullDiskMidCopy)
{
    // The four bytes of the full-disk case above may sit in a buffer until the end. This content
    // is much larger, so the refusal can arrive while there is still data to copy.
    std::string src = mDir.Write("big", std::string(20000, 'z'));
    WakeupTest::LogCapture logs;
    EXPECT_FALSE(FileUtil::CopyFile(src.c_str(), "/dev/full"));
    EXPECT_TRUE(logs.Has(6, "FileUtil", "write file error"));
}

TEST_F(FileUtilTest, MoveFileRenames)
{
    std::string src = mDir.Write("a", "1");
    EXPECT_TRUE(FileUtil::MoveFile(src.c_str(), mDir.File("b").c_str()));
    EXPECT_EQ(ReadAll(mDir.File("b")), "1");
    WakeupTest::LogCapture logs;
    // The first move took the source away, so this one fails for lack of it, and that failure is
    // not logged. The check for an empty log must come before the null calls, which do write to
    // the same capture.
    EXPECT_FALSE(FileUtil::MoveFile(src.c_str(), mDir.File("c").c_str()));
    EXPECT_TRUE(logs.Records().empty());
    EXPECT_FALSE(FileUtil::MoveFile(nullptr, mDir.File("c").c_str()));
    EXPECT_FALSE(FileUtil::MoveFile(src.c_str(), nullptr));
    EXPECT_EQ(logs.Count("src or dest is nullptr"), 2u);
}

TEST_F(FileUtilTest, CheckAndCreateDirCreatesOneLevel)
{
    std::string file = mDir.Write("file", "x");
    // Success means that something exists at the path, not that it is a directory: a regular file
    // passes too. A caller that needs a directory has to ask IsDir, which gives 0 here.
    EXPECT_TRUE(FileUtil::CheckAndCreateDir(file));
    EXPECT_EQ(FileUtil::IsDir(file.c_str()), 0);
    EXPECT_TRUE(FileUtil::CheckAndCreateDir(mDir.File("new")));
    EXPECT_EQ(PermissionBits(mDir.File("new")), NewDirBits());
    WakeupTest::LogCapture logs;
    // One level is made and no more. The missing parent makes the call fail, without a message.
    EXPECT_FALSE(FileUtil::CheckAndCreateDir(mDir.File("missing/child")));
    EXPECT_TRUE(logs.Records().empty());
}

TEST_F(FileUtilTest, CreateRecursiveDirCreatesMissingAncestors)
{
    std::string path = mDir.File("a/b/c");
    EXPECT_TRUE(FileUtil::CreateRecursiveDir(path, 0));
    EXPECT_EQ(FileUtil::IsDir(path.c_str()), 1);
    EXPECT_EQ(PermissionBits(mDir.File("a")), NewDirBits());
    // A trailing slash works both for a directory that exists and, in the next call, for one whose
    // last level is still to be made.
    EXPECT_TRUE(FileUtil::CreateRecursiveDir(mDir.File("a/b/"), 0));
    EXPECT_TRUE(FileUtil::CreateRecursiveDir(mDir.File("a/x/"), 0));
    EXPECT_EQ(FileUtil::IsDir(mDir.File("a/x").c_str()), 1);

    std::string file = mDir.Write("file", "x");
    // Unlike CheckAndCreateDir, this function does not accept a regular file at the path, nor as
    // an ancestor of it.
    EXPECT_FALSE(FileUtil::CreateRecursiveDir(file, 0));
    EXPECT_FALSE(FileUtil::CreateRecursiveDir(file + "/below", 0));
    std::string dangling = mDir.File("dangling");
    // Such a link looks missing to stat, yet mkdir refuses the name because it is taken. The path
    // can therefore not be turned into a directory, and the call has to fail.
    ASSERT_EQ(symlink(mDir.File("gone").c_str(), dangling.c_str()), 0);
    WakeupTest::LogCapture logs;
    EXPECT_FALSE(FileUtil::CreateRecursiveDir(dangling, 0));
    EXPECT_TRUE(logs.Has(6, "FileUtil", "make destination dir path failed"));
}

TEST_F(FileUtilTest, CreateRecursiveDirAcceptsARelativePath)
{
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(mDir.Path().c_str()), 0);
    // The working directory belongs to the whole process, so the result is kept and judged after
    // the old directory is back. A failed creation then cannot leave later tests running in the
    // wrong place.
    bool created = FileUtil::CreateRecursiveDir("rel/a", 0);
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_TRUE(created);
    EXPECT_EQ(FileUtil::IsDir(mDir.File("rel/a").c_str()), 1);
}

TEST_F(FileUtilTest, CreateRecursiveDirRefusesEmptyPathAndTooDeepCalls)
{
    WakeupTest::LogCapture logs;
    EXPECT_FALSE(FileUtil::CreateRecursiveDir("", 0));
    EXPECT_TRUE(logs.Has(6, "FileUtil", "destination dir path is empty"));
    // The second argument is the current depth. At 501 the call is refused before it touches the
    // disk, while 500 is still accepted, as the call on the existing directory below shows.
    EXPECT_FALSE(FileUtil::CreateRecursiveDir(mDir.File("deep"), 501));
    EXPECT_TRUE(logs.Has(6, "FileUtil", "number of recursions is more than maximum"));
    EXPECT_FALSE(Exists(mDir.File("deep")));
    EXPECT_TRUE(FileUtil::CreateRecursiveDir(mDir.Path(), 500));
    // Each missing ancestor is one level deeper.
    EXPECT_FALSE(FileUtil::CreateRecursiveDir(mDir.File("deep"), 500));
    // From 499 the step up to the parent runs at 500, the last depth allowed. Starting from 500 it
    // would run at 501 and be refused.
    EXPECT_TRUE(FileUtil::CreateRecursiveDir(mDir.File("deep"), 499));
    EXPECT_EQ(FileUtil::IsDir(mDir.File("deep").c_str()), 1);
}

TEST_F(FileUtilTest, CreateRecursiveDirBelowRootCreatesEachLevel)
{
    std::string root = mDir.File("data/x");
    ASSERT_TRUE(FileUtil::CreateRecursiveDir(root, 0));
    // A string as second argument selects the form that takes a root and a full path below it. The
    // doubled slash adds no level: y is made first and then z.
    EXPECT_TRUE(FileUtil::CreateRecursiveDir(root, root + "//y/z"));
    EXPECT_EQ(FileUtil::IsDir((root + "/y/z").c_str()), 1);
    EXPECT_EQ(PermissionBits(root + "/y"), NewDirBits());

    WakeupTest::LogCapture logs;
    // The path does not lie under the given root, so the call stops before anything is made,
    // although the parent of w exists.
    EXPECT_FALSE(FileUtil::CreateRecursiveDir(mDir.File("other"), root + "/w"));
    EXPECT_TRUE(logs.Has(6, "FileUtil", "find rootDir failed"));
    EXPECT_FALSE(Exists(root + "/w"));
    // The root itself is never created.
    EXPECT_FALSE(FileUtil::CreateRecursiveDir(mDir.File("none"), mDir.File("none/q")));
    EXPECT_TRUE(logs.Has(6, "FileUtil", "create dir failed"));
}

TEST_F(FileUtilTest, OpenReadonlyMmapMapsTheWholeFile)
{
    std::string path = mDir.Write("data", "mapped bytes");
    unsigned long size = 0;
    void *addr = FileUtil::OpenReadonlyMmap(path.c_str(), MAP_PRIVATE, size);
    ASSERT_NE(addr, nullptr);
    // The length comes back through the last argument and is used to build the string, since a
    // mapping has no terminator to rely on. UnMap needs the same length again.
    EXPECT_EQ(std::string(static_cast<const char *>(addr), size), "mapped bytes");
    FileUtil::UnMap(addr, size);
}

TEST_F(FileUtilTest, OpenReadonlyMmapAcceptsExactlyTheLimit)
{
    std::string limit = mDir.Write("limit", "");
    // Truncating upwards gives the file its size without writing the data, so the limit of
    // 104857600 bytes, which is 100 times 1024 times 1024, is cheap to reach. The limit itself is
    // allowed and one byte more is not.
    ASSERT_EQ(truncate(limit.c_str(), FileUtil::MAX_MMAP_FILE_SIZE), 0);
    unsigned long size = 0;
    void *addr = FileUtil::OpenReadonlyMmap(limit.c_str(), MAP_SHARED | MAP_POPULATE, size);
    ASSERT_NE(addr, nullptr);
    EXPECT_EQ(size, 104857600u);
    FileUtil::UnMap(addr, size);

    std::string over = mDir.Write("over", "");
    ASSERT_EQ(truncate(over.c_str(), FileUtil::MAX_MMAP_FILE_SIZE + 1), 0);
    WakeupTest::LogCapture logs;
    // A value other than zero shows that a refused file resets the size instead of leaving it
    // alone.
    size = 7;
    EXPECT_EQ(FileUtil::OpenReadonlyMmap(over.c_str(), MAP_PRIVATE, size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(logs.Has(6, "FileUtil", "file too large"));
}

TEST_F(FileUtilTest, OpenReadonlyMmapReportsFailures)
{
    // An empty file opens but has no length to map. A directory can likewise be opened for reading
    // and then not be mapped, so both fail one step later than the missing file.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {mDir.Write("empty", ""), "fail to mmap"},
        {mDir.File("missing"), "fail to open"},
        {mDir.Path(), "fail to mmap"},
    };
    for (const auto &[path, log] : cases) {
        WakeupTest::LogCapture logs;
        unsigned long size = 7;
        EXPECT_EQ(FileUtil::OpenReadonlyMmap(path.c_str(), MAP_PRIVATE, size), nullptr) << path;
        EXPECT_EQ(size, 0u);
        EXPECT_TRUE(logs.Has(6, "FileUtil", log)) << path;
    }
    WakeupTest::LogCapture logs;
    unsigned long size = 7;
    EXPECT_EQ(FileUtil::OpenReadonlyMmap(nullptr, MAP_PRIVATE, size), nullptr);
    // The null check comes before the size is reset, so here the old value stays, in contrast to
    // the failures above.
    EXPECT_EQ(size, 7u);
    EXPECT_TRUE(logs.Has(6, "FileUtil", "file is nullptr"));
    FileUtil::UnMap(nullptr, 1);
    EXPECT_TRUE(logs.Has(6, "FileUtil", "pAddr is nullptr"));
    // Address 1 is not on a page boundary, so munmap rejects it and no memory is released.
    FileUtil::UnMap(reinterpret_cast<void *>(1), 1);
    EXPECT_TRUE(logs.Has(6, "FileUtil", "fail to munmap"));
}

TEST_F(FileUtilTest, GetFileStringReadsAtMostMaxLen)
{
    std::string content(5000, 'q');
    // Marks the beginning of the file. Without it, 2048 bytes taken from any other place would
    // look the same.
    content[0] = 'A';
    std::string path = mDir.Write("report", content);
    std::string out = "old";
    EXPECT_EQ(FileUtil::GetFileString(path, out, 2048), 0);
    EXPECT_EQ(out, content.substr(0, 2048));
    EXPECT_EQ(FileUtil::GetFileString(mDir.Write("short", "abc"), out, 2048), 0);
    EXPECT_EQ(out, "abc");
    // An empty file is a success with an empty result, so callers can tell it from a failure by
    // the return value alone.
    EXPECT_EQ(FileUtil::GetFileString(mDir.Write("none", ""), out, 2048), 0);
    EXPECT_EQ(out, "");
}

TEST_F(FileUtilTest, GetFileStringReportsFailures)
{
    // Passed to all the failing calls and compared at the end, so none of them may clear or change
    // it.
    std::string out = "kept";
    {
        WakeupTest::LogCapture logs;
        EXPECT_EQ(FileUtil::GetFileString(mDir.File("missing"), out, 2048), -1);
        // A failed status lookup does not end the call: it goes on to open the file, and that
        // failure is logged as well.
        EXPECT_TRUE(logs.Has(6, "FileUtil", "get file status failed"));
        EXPECT_TRUE(logs.Has(6, "FileUtil", "fail open file"));
    }
    std::string path = mDir.Write("f", "abc");
    for (int maxLen : {0, -1}) {
        WakeupTest::LogCapture logs;
        EXPECT_EQ(FileUtil::GetFileString(path, out, maxLen), -1);
        EXPECT_TRUE(logs.Has("Make shared array size is error"));
    }
    {
        // Opens, but every read fails.
        WakeupTest::LogCapture logs;
        EXPECT_EQ(FileUtil::GetFileString(mDir.Path(), out, 2048), -1);
        EXPECT_TRUE(logs.Has(6, "FileUtil", "read file failed"));
    }
    EXPECT_EQ(out, "kept");
}

TEST_F(FileUtilTest, WriteFillWritesZeroBytes)
{
    std::string path = mDir.File("fill");
    FILE *file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    FileUtil::WriteFill(file, 10);
    // The bytes may still be in the stream's buffer, so the file must be closed before it is read
    // back.
    ASSERT_EQ(fclose(file), 0);
    EXPECT_EQ(ReadAll(path), std::string(10, '\0'));

    WakeupTest::LogCapture logs;
    FileUtil::WriteFill(nullptr, 3);
    EXPECT_TRUE(logs.Has(5, "FileUtil", "des is null,return"));
    FILE *full = fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // The amount is far above a usual stream buffer, so the device refuses it during the call. A
    // few bytes would stay buffered, and the error would come up later, in fclose.
    FileUtil::WriteFill(full, 100000);
    EXPECT_TRUE(logs.Has(6, "FileUtil", "write fill failed"));
    (void)fclose(full);
}

}  // namespace
