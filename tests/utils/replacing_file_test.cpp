/*
 * Checks that new content lands in the file at the end of a path's symbolic links while the links
 * themselves stay, and that a refused or uncommitted write changes nothing. Each test lays out
 * files and links in the fixture's own temporary folder, runs a write, a move or a reservation on
 * a path there, then compares content, mode, link status and directory listing. A whole write goes
 * through Open, Write and Commit in that order, and the target changes hands only at the last
 * step.
 */
#include "utils/replacing_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/disk_fault.h"
#include "support/temp_dir.h"

namespace {

using AudioEngine::Speech::Utils::MoveOnto;
using AudioEngine::Speech::Utils::ReplaceWithFile;
using AudioEngine::Speech::Utils::ReplacingFile;
using AudioEngine::Speech::Utils::ReserveBeside;
using WakeupTest::DirectoryEntries;
using WakeupTest::FileContent;

const std::string DATA = "new data";

// The chain stops at the first step that fails, so Commit is not reached after a failed Open or
// Write, and the writer is then destroyed uncommitted.
bool WriteWhole(const std::string &path, const std::string &data = DATA)
{
    ReplacingFile file(path);
    return file.Open() && file.Write(data.data(), data.size()) && file.Commit();
}

// lstat looks at the entry itself, where stat would follow the link and report on its target. A
// missing entry gives false.
bool IsLink(const std::string &path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// stat follows links, so a link's path gives its target's mode. The mask drops the file type bits,
// and a failed stat gives 0, which matches none of the modes expected below.
mode_t ModeOf(const std::string &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class ReplacingFileTest : public testing::Test {
protected:
    WakeupTest::TempDir mDir;
};

TEST_F(ReplacingFileTest, ChainOfLinksIsFollowedToItsEnd)
{
    mDir.Write("store/data", "old");
    // Relative link text is resolved from the folder that holds the link. The chain runs from
    // absolute to first to second to store/data.
    ASSERT_EQ(symlink("store/data", mDir.File("second").c_str()), 0);
    ASSERT_EQ(symlink("second", mDir.File("first").c_str()), 0);
    ASSERT_EQ(symlink(mDir.File("first").c_str(), mDir.File("absolute").c_str()), 0);

    EXPECT_TRUE(WriteWhole(mDir.File("absolute")));
    EXPECT_TRUE(IsLink(mDir.File("absolute")));
    EXPECT_TRUE(IsLink(mDir.File("first")));
    EXPECT_TRUE(IsLink(mDir.File("second")));
    EXPECT_EQ(FileContent(mDir.File("store/data")), DATA);
    EXPECT_EQ(DirectoryEntries(mDir.File("store")), std::vector<std::string>{"data"});
}

TEST_F(ReplacingFileTest, DanglingLinkGetsItsTargetMade)
{
    // The link points to a name that does not exist yet, so the write has to create "made" rather
    // than put a file in the link's place.
    ASSERT_EQ(symlink("made", mDir.File("link").c_str()), 0);
    EXPECT_TRUE(WriteWhole(mDir.File("link")));
    EXPECT_TRUE(IsLink(mDir.File("link")));
    EXPECT_EQ(FileContent(mDir.File("made")), DATA);
}

TEST_F(ReplacingFileTest, LoopOfLinksIsRefusedAndNothingIsMade)
{
    ASSERT_EQ(symlink("b", mDir.File("a").c_str()), 0);
    ASSERT_EQ(symlink("a", mDir.File("b").c_str()), 0);
    EXPECT_FALSE(WriteWhole(mDir.File("a")));
    EXPECT_EQ(DirectoryEntries(mDir.Path()), (std::vector<std::string>{"a", "b"}));
}

TEST_F(ReplacingFileTest, ReplacedFileKeepsItsModeThroughALink)
{
    const std::string data = mDir.Write("data", "old");
    // With the common umask 022 a new file gets 0644, so finding 0604 afterwards shows that the
    // old file's mode was carried over.
    ASSERT_EQ(chmod(data.c_str(), 0604), 0);
    ASSERT_EQ(symlink("data", mDir.File("link").c_str()), 0);
    EXPECT_TRUE(WriteWhole(mDir.File("link")));
    EXPECT_EQ(ModeOf(data), 0604U);
    EXPECT_EQ(FileContent(data), DATA);
}

TEST_F(ReplacingFileTest, DeviceBehindALinkIsWrittenInPlace)
{
    // Renaming a regular file onto a device would replace the device node, so the data must go
    // straight into it. Nothing can be read back from /dev/null, which leaves the result, the link
    // and the listing to check.
    ASSERT_EQ(symlink("/dev/null", mDir.File("sink").c_str()), 0);
    EXPECT_TRUE(WriteWhole(mDir.File("sink")));
    EXPECT_TRUE(IsLink(mDir.File("sink")));
    EXPECT_EQ(DirectoryEntries(mDir.Path()), std::vector<std::string>{"sink"});
}

TEST_F(ReplacingFileTest, UncommittedWriteLeavesEverythingAsItWas)
{
    const std::string data = mDir.Write("data", "old");
    {
        // The inner block destroys the writer before the checks, so they see what its destructor
        // left without a Commit.
        ReplacingFile file(data);
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write(DATA.data(), DATA.size()));
    }
    EXPECT_EQ(FileContent(data), "old");
    EXPECT_EQ(DirectoryEntries(mDir.Path()), std::vector<std::string>{"data"});
}

TEST_F(ReplacingFileTest, FinishedFileReplacesALinksTargetWithItsMode)
{
    const std::string data = mDir.Write("store/data", "old");
    ASSERT_EQ(chmod(data.c_str(), 0640), 0);
    ASSERT_EQ(symlink("store/data", mDir.File("link").c_str()), 0);
    const std::string finished = mDir.Write("finished", DATA);

    // Success uses up the source: "finished" is missing from the listing below, and the second
    // call fails for lack of it.
    EXPECT_TRUE(ReplaceWithFile(finished, mDir.File("link")));
    EXPECT_TRUE(IsLink(mDir.File("link")));
    EXPECT_EQ(FileContent(data), DATA);
    EXPECT_EQ(ModeOf(data), 0640U);
    EXPECT_EQ(DirectoryEntries(mDir.Path()), (std::vector<std::string>{"link", "store"}));

    EXPECT_FALSE(ReplaceWithFile(mDir.File("finished"), mDir.File("link")));  // already moved
    EXPECT_EQ(FileContent(data), DATA);
}

TEST_F(ReplacingFileTest, MovedFileKeepsItsOwnModeOverALinksTarget)
{
    const std::string data = mDir.Write("store/data", "old");
    ASSERT_EQ(chmod(data.c_str(), 0644), 0);
    ASSERT_EQ(symlink("store/data", mDir.File("link").c_str()), 0);
    const std::string moved = mDir.Write("moved", DATA);
    // The two files get different modes, 0644 and 0600, to tell whose survives. Here it is the
    // moved file's, whereas ReplaceWithFile keeps the target's.
    ASSERT_EQ(chmod(moved.c_str(), 0600), 0);

    EXPECT_TRUE(MoveOnto(moved, mDir.File("link")));
    EXPECT_TRUE(IsLink(mDir.File("link")));
    EXPECT_EQ(FileContent(data), DATA);
    EXPECT_EQ(ModeOf(data), 0600U);
    EXPECT_EQ(DirectoryEntries(mDir.Path()), (std::vector<std::string>{"link", "store"}));
    EXPECT_FALSE(MoveOnto(moved, mDir.File("link")));  // already moved
}

TEST_F(ReplacingFileTest, ReservedNameLiesBesideALinksTargetAndTakesNoExistingName)
{
    mDir.Write("store/data", "old");
    mDir.Write("store/data.enroll_new", "neighbour");
    ASSERT_EQ(symlink("store/data", mDir.File("link").c_str()), 0);

    std::string first;
    std::string second;
    ASSERT_TRUE(ReserveBeside(mDir.File("link"), first));
    ASSERT_TRUE(ReserveBeside(mDir.File("link"), second));
    EXPECT_NE(first, second);
    // rfind starting at 0 can match only at position 0, which makes this a prefix test.
    EXPECT_EQ(first.rfind(mDir.File("store/.data."), 0), 0U) << first;
    EXPECT_EQ(FileContent(first), "");
    // The data, its neighbour and two reserved files make four, so a reservation is a real file
    // that holds its name.
    EXPECT_EQ(DirectoryEntries(mDir.File("store")).size(), 4U);

    ASSERT_TRUE(ReplaceWithFile(mDir.Write("finished", DATA), mDir.File("link")));
    EXPECT_EQ(FileContent(mDir.File("store/data")), DATA);
    EXPECT_EQ(FileContent(mDir.File("store/data.enroll_new")), "neighbour");

    std::string none;
    EXPECT_FALSE(ReserveBeside(mDir.File("missing/data"), none));
    EXPECT_EQ(none, "");
}

}  // namespace
