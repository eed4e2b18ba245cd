/*
 * Tests how CloneUtils lists the files to clone as JSON, copies a directory tree and restores a
 * cloned directory into the engine's backup and voice print paths. Each fixture gives its test a
 * temporary directory and a log capture, and many expectations read the captured messages, because
 * some failures are only logged while the call still succeeds. Tree turns a directory into sorted
 * "path=content" strings, so one comparison covers names, layout and contents. The restore tests
 * work below the platform's clone directory and are skipped without root.
 */
#include "config/clone_utils.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/file_contents.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "utils/string_util.h"
#include "vex_log.h"

namespace AudioEngine {
namespace Enroll {
namespace {

using WakeupTest::ReadFile;
namespace fs = std::filesystem;
using Wakeup::FeaturesController;
using Wakeup::WakeupEngineParams;

// HandleCloneFiles refuses a clone path outside this directory, so a temporary directory cannot
// stand in for it.
const std::string PLATFORM_CLONE_DIR = "/data/service/el0/intellligent_voice/wakeup/";

// Directory iteration has no fixed order, so lists built from it are compared sorted.
std::vector<std::string> Sorted(const Json::Value &array)
{
    std::vector<std::string> paths;
    for (const Json::Value &path : array) {
        paths.push_back(path.asString());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Every regular file below root as "relative path=content", sorted.
std::vector<std::string> Tree(const std::string &root)
{
    std::vector<std::string> entries;
    // The iterator would throw on a missing root. An empty result therefore means that no regular
    // file is there, whether or not the directory exists.
    if (!fs::exists(root)) {
        return entries;
    }
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        // This test follows a link to a file, so a file link carried over by a copy would appear
        // in the result. Directories themselves are not listed.
        if (entry.is_regular_file()) {
            entries.push_back(fs::relative(entry.path(), root).string() + "=" + ReadFile(entry.path()));
        }
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

class CloneFileListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list is produced for this phrase; another one leaves the output untouched.
        params->mPhrase = "青穗青穗";
        params->mEnrollBackupPath = dir.File("backup/");
        params->mVprDataPath = dir.File("vprdata");
        fs::create_directories(params->mEnrollBackupPath);
    }

    Json::Value List()
    {
        std::string out;
        CloneUtils::GetCloneFileList(out, params);
        Json::Value root;
        // ASSERT_TRUE cannot be used in a function that returns a value, so a parse failure is
        // recorded together with the text and the test goes on.
        EXPECT_TRUE(Speech::Utils::StringUtil::ParseJsonStr(out, root)) << out;
        return root;
    }

    WakeupTest::TempDir dir;
    WakeupTest::LogCapture logs;
    std::shared_ptr<WakeupEngineParams> params = std::make_shared<WakeupEngineParams>();
};

TEST_F(CloneFileListTest, ListsBackupsHistoryAndBackedUpSelfLearningAudio)
{
    std::string a = dir.Write("backup/enroll_1.pcm", "a");
    std::string b = dir.Write("backup/enroll_phrase.txt", "b");
    std::string history = dir.Write("vprdata/vpr/vpr_history_info.dat", "h");
    // Of these three, only x.pcm qualifies: y.txt has the wrong extension and z.pcm does not lie
    // in a backup directory.
    dir.Write("vprdata/vpr/autolearn/ghmm/backup/x.pcm", "x");
    dir.Write("vprdata/vpr/autolearn/ghmm/backup/y.txt", "y");
    dir.Write("vprdata/vpr/autolearn/ivector/z.pcm", "z");
    // The link leads to a file that is itself listed, yet it must not add an entry of its own.
    fs::create_symlink(a, dir.File("backup/link.pcm"));

    std::string out;
    CloneUtils::GetCloneFileList(out, params);
    // The first and last newline differ only if there are at least two. Without any, both searches
    // return npos and the check fails.
    EXPECT_NE(out.find('\n'), out.rfind('\n')) << "styled text spans several lines";
    Json::Value root = List();
    // Paths are compared as text, and the backup path already ends in a slash, so the expected
    // entries contain a doubled one.
    EXPECT_EQ(Sorted(root["enrollAudioBackup"]),
        (std::vector<std::string>{params->mEnrollBackupPath + "/enroll_1.pcm",
            params->mEnrollBackupPath + "/enroll_phrase.txt"}));
    const std::string autolearn = params->mVprDataPath + "/vpr/" + "/autolearn/";
    // Not sorted here, because the order is part of the contract: the history file comes first,
    // then the audio.
    ASSERT_EQ(root["autolearn"].size(), 2U);
    EXPECT_EQ(root["autolearn"][0].asString(), history);
    EXPECT_EQ(root["autolearn"][1].asString(), autolearn + "/ghmm/backup/x.pcm");
    EXPECT_TRUE(logs.Has("Get clone files list exit"));
}

TEST_F(CloneFileListTest, EmptyListsAreAbsent)
{
    dir.Write("backup/enroll_1.pcm", "a");
    Json::Value root = List();
    EXPECT_TRUE(root.isMember("enrollAudioBackup"));
    EXPECT_FALSE(root.isMember("autolearn"));

    fs::remove(dir.File("backup/enroll_1.pcm"));
    std::string out;
    CloneUtils::GetCloneFileList(out, params);
    // With nothing to list, the JSON root stays null instead of becoming an empty object, and the
    // writer prints it as such.
    EXPECT_EQ(out, "null\n");
}

TEST_F(CloneFileListTest, OnlyTheDefaultWordIsCloned)
{
    dir.Write("backup/enroll_1.pcm", "a");
    params->mPhrase = "小青小青";
    std::string out = "untouched";
    CloneUtils::GetCloneFileList(out, params);
    EXPECT_EQ(out, "untouched");
    // A different phrase is a normal case and leaves no log entry, unlike the invalid parameters
    // below.
    EXPECT_TRUE(logs.Records().empty());

    CloneUtils::GetCloneFileList(out, nullptr);
    // The phrase is still the other one, so the second log entry also shows that the parameters
    // are checked before the phrase.
    params->mEnrollBackupPath.clear();
    CloneUtils::GetCloneFileList(out, params);
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(logs.Count("Invalid input params"), 2U);
}

TEST_F(CloneFileListTest, RootsThatCannotTakeTheListAreLeftAlone)
{
    std::string history = dir.Write("vprdata/vpr/vpr_history_info.dat", "h");
    // Either "autolearn" holds something other than an array, or the root is no object. The
    // history file exists, so there would be an entry to append.
    const char *const refused[] = {R"({"autolearn": "x"})", R"({"autolearn": {"a": 1}})", R"({"autolearn": 3})",
        R"({"autolearn": true})", "[1]", R"("text")", "7"};
    for (const char *text : refused) {
        Json::Value root;
        ASSERT_TRUE(Speech::Utils::StringUtil::ParseJsonStr(text, root)) << text;
        const Json::Value before = root;
        // The JSON library throws when a value of the wrong type is used as an array or object, so
        // the types have to be checked before appending.
        EXPECT_NO_THROW(CloneUtils::AppendCloneFileList(root, {}, params)) << text;
        EXPECT_EQ(root, before) << text;
    }
    Json::Value root;
    // An existing array is extended behind its old entries, not replaced.
    ASSERT_TRUE(Speech::Utils::StringUtil::ParseJsonStr(R"({"autolearn": ["kept"], "other": 1})", root));
    CloneUtils::AppendCloneFileList(root, {}, params);
    ASSERT_EQ(root["autolearn"].size(), 2U);
    EXPECT_EQ(root["autolearn"][0].asString(), "kept");
    EXPECT_EQ(root["autolearn"][1].asString(), history);
}

class CopyCloneDirFilesTest : public ::testing::Test {
protected:
    WakeupTest::TempDir dir;
    WakeupTest::LogCapture logs;
};

TEST_F(CopyCloneDirFilesTest, RecreatesTheTreeBelowTheDestination)
{
    dir.Write("src/a.pcm", "1");
    dir.Write("src/sub/b.pcm", "2");
    dir.Write("src/sub/deeper/c.txt", "3");
    fs::create_directories(dir.File("dst"));
    // A trailing slash, none, or doubled slashes must make no difference to the relative paths
    // created below the destination.
    for (const std::string &source : {dir.File("src/"), dir.File("src"), dir.Path() + "//src//"}) {
        // Emptied on each pass, so that files from the previous spelling cannot satisfy the
        // comparison.
        fs::remove_all(dir.File("dst"));
        fs::create_directories(dir.File("dst"));
        EXPECT_TRUE(CloneUtils::CopyCloneDirFiles(source, dir.File("dst"))) << source;
        EXPECT_EQ(Tree(dir.File("dst")),
            (std::vector<std::string>{"a.pcm=1", "sub/b.pcm=2", "sub/deeper/c.txt=3"})) << source;
    }
}

TEST_F(CopyCloneDirFilesTest, LinksInsideTheTreeAreNotFollowed)
{
    std::string outside = dir.Write("outside/secret.txt", "s");
    dir.Write("src/a.pcm", "1");
    fs::create_symlink(outside, dir.File("src/file_link.txt"));
    fs::create_directory_symlink(dir.File("outside"), dir.File("src/dir_link"));
    fs::create_directories(dir.File("dst"));
    // Skipped links do not count as a failure: the call succeeds and only the real file arrives.
    EXPECT_TRUE(CloneUtils::CopyCloneDirFiles(dir.File("src/"), dir.File("dst")));
    EXPECT_EQ(Tree(dir.File("dst")), (std::vector<std::string>{"a.pcm=1"}));
}

TEST_F(CopyCloneDirFilesTest, Failures)
{
    EXPECT_FALSE(CloneUtils::CopyCloneDirFiles(dir.File("absent/"), dir.File("dst")));
    EXPECT_TRUE(logs.Has("source dir not exist"));

    dir.Write("src/sub/b.pcm", "2");
    // A plain file occupies the name needed for the directory "sub", so creating that directory
    // fails.
    dir.Write("dst/sub", "a file in the way");
    EXPECT_FALSE(CloneUtils::CopyCloneDirFiles(dir.File("src/"), dir.File("dst")));
    EXPECT_TRUE(logs.Has("make dst dir falied"));

    // Here a non-empty directory has the name of the file to be copied, so the directories are
    // fine and the copy itself fails.
    fs::create_directories(dir.File("dst2/b.pcm/x"));
    EXPECT_FALSE(CloneUtils::CopyCloneDirFiles(dir.File("src/sub"), dir.File("dst2")));
    EXPECT_TRUE(logs.Has("fail to copy file"));
}

// A fresh directory inside the platform's clone directory, which only root can create here.
class HandleCloneFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, but TearDown is still called.
        if (geteuid() != 0) {
            GTEST_SKIP() << "the platform clone directory " << PLATFORM_CLONE_DIR << " needs root";
        }
        // The platform levels stay: other test processes may be using them at the same time.
        fs::create_directories(PLATFORM_CLONE_DIR);
        std::string pattern = PLATFORM_CLONE_DIR + "clone_test_XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs the string's own writable
        // storage. The unique name keeps parallel test processes apart.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Set only after the directory was made, so TearDown can tell from an empty name that
        // there is nothing to remove.
        mCloneDir = pattern;
        features.mClonePath = mCloneDir;
        params.mEnrollBackupPath = dir.File("backup/");
        params.mVprDataPath = dir.File("vprdata/");
        fs::create_directories(params.mEnrollBackupPath);
        fs::create_directories(params.mVprDataPath);
    }

    void TearDown() override
    {
        if (!mCloneDir.empty()) {
            // Removes links as links, so the directories outside that some tests link to are not
            // emptied through them.
            fs::remove_all(mCloneDir);
        }
    }

    std::string Clone(const std::string &name, const std::string &content)
    {
        fs::path path = mCloneDir + "/" + name;
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the content is on disk
        // before the code under test reads it.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    WakeupTest::TempDir dir;
    WakeupTest::LogCapture logs;
    FeaturesController features;
    WakeupEngineParams params;
    std::string mCloneDir;
};

TEST_F(HandleCloneFilesTest, RestoresBackupsAndVoicePrintData)
{
    Clone("enrollAudioBackup/enroll_1.pcm", "e1");
    Clone("enrollAudioBackup/nested/enroll_phrase.txt", "p");
    // The outer "vpr" in the clone corresponds to mVprDataPath and the inner one is kept, so this
    // file ends up as vpr/vpr_history_info.dat below that path.
    Clone("vpr/vpr/vpr_history_info.dat", "h");
    Clone("vpr/vpr/autolearn/ghmm/backup/x.pcm", "g");
    Clone("vpr/vpr/autolearn/ivector/backup/y.pcm", "i");
    EXPECT_TRUE(CloneUtils::HandleCloneFiles(features, params));
    EXPECT_EQ(Tree(params.mEnrollBackupPath), (std::vector<std::string>{"enroll_1.pcm=e1", "nested/enroll_phrase.txt=p"}));
    EXPECT_EQ(Tree(params.mVprDataPath),
        (std::vector<std::string>{"vpr/autolearn/ghmm/backup/x.pcm=g", "vpr/autolearn/ivector/backup/y.pcm=i",
            "vpr/vpr_history_info.dat=h"}));
}

TEST_F(HandleCloneFilesTest, VoicePrintDataIsBestEffort)
{
    Clone("enrollAudioBackup/enroll_1.pcm", "e1");
    EXPECT_TRUE(CloneUtils::HandleCloneFiles(features, params));
    // A missing history file is logged, while the result depends on the enrollment backup.
    EXPECT_TRUE(logs.Has("copy history info file failed"));
    EXPECT_EQ(Tree(params.mEnrollBackupPath), (std::vector<std::string>{"enroll_1.pcm=e1"}));
}

TEST_F(HandleCloneFilesTest, VoicePrintDirectoriesThatCannotBeMadeOnlyWarn)
{
    Clone("enrollAudioBackup/enroll_1.pcm", "e1");
    Clone("vpr/vpr/vpr_history_info.dat", "h");
    // One file in the way blocks every directory needed below vpr. All four warnings must appear,
    // which shows that the later steps still run after an earlier one failed.
    dir.Write("vprdata/vpr", "a file in the way");
    EXPECT_TRUE(CloneUtils::HandleCloneFiles(features, params));
    for (const char *warning : {"create vpr history info path err", "copy history info file failed",
             "create ghmm autolearn path err", "create ivector autolearn path err"}) {
        EXPECT_TRUE(logs.Has(VEX_LOG_WARN, "VQX CloneUtils", warning)) << warning;
    }
    EXPECT_EQ(Tree(params.mEnrollBackupPath), (std::vector<std::string>{"enroll_1.pcm=e1"}));
}

TEST_F(HandleCloneFilesTest, MissingBackupDirectoryFails)
{
    Clone("vpr/vpr/vpr_history_info.dat", "h");
    EXPECT_FALSE(CloneUtils::HandleCloneFiles(features, params));
    EXPECT_TRUE(logs.Has("source dir not exist"));
    EXPECT_TRUE(logs.Has("clone enroll files failed"));
    // The history file was available but not copied: the enrollment backup is handled first, and
    // its failure ends the restore.
    EXPECT_TRUE(Tree(params.mVprDataPath).empty());
}

TEST_F(HandleCloneFilesTest, PathOutsideThePlatformDirectoryFailsFirst)
{
    // The backup is complete here, so the refusal comes from where it lies and not from its
    // content.
    dir.Write("elsewhere/enrollAudioBackup/enroll_1.pcm", "e1");
    features.mClonePath = dir.File("elsewhere");
    EXPECT_FALSE(CloneUtils::HandleCloneFiles(features, params));
    EXPECT_TRUE(logs.Has("check clone path failed"));
    EXPECT_TRUE(Tree(params.mEnrollBackupPath).empty());
}

TEST_F(HandleCloneFilesTest, SymbolicLinksBelowTheCloneRootAreRefused)
{
    dir.Write("outside/enroll_1.pcm", "stolen");
    dir.Write("outside/vpr_history_info.dat", "stolen");
    // The source directory itself is the link here, which makes the copy fail, whereas links found
    // inside a tree are merely skipped.
    fs::create_directory_symlink(dir.File("outside"), mCloneDir + "/enrollAudioBackup");
    EXPECT_FALSE(CloneUtils::HandleCloneFiles(features, params));
    EXPECT_TRUE(logs.Has("clone enroll files failed"));
    EXPECT_TRUE(Tree(params.mEnrollBackupPath).empty());

    // Removes just the link. Left in place, it would make the next Clone call write into the
    // outside directory.
    fs::remove(mCloneDir + "/enrollAudioBackup");
    Clone("enrollAudioBackup/enroll_1.pcm", "e1");
    fs::create_directories(mCloneDir + "/vpr");
    fs::create_directory_symlink(dir.File("outside"), mCloneDir + "/vpr/vpr");
    // Drops the messages of the first half, so the check below sees only those of the second call.
    logs.Reset();
    // The linked directory now holds voice print data, which is best effort, so the restore
    // succeeds and only the log tells of the refusal.
    EXPECT_TRUE(CloneUtils::HandleCloneFiles(features, params));
    EXPECT_TRUE(logs.Has("copy history info file failed"));
    EXPECT_TRUE(Tree(params.mVprDataPath + "vpr").empty());
}

}  // namespace
}  // namespace Enroll
}  // namespace AudioEngine
