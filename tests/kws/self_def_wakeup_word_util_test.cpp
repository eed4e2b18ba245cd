/*
 * Exercises the handling of a user-defined wakeup word, from the decision to rebuild to the
 * lexicon build and the state file that remembers the word. UpdateLexicon reads command words from
 * multicmd_conf.json in the dictionary directory, appends the user word, stores the request in the
 * shared Kws2Info and has the adapter build it; the word is saved only after the build succeeds.
 * Builds run against a scripted engine whose recorded calls show whether and with what a build was
 * requested. Return value 0 means success and 3 a refusal or failed build.
 */
#include "self_def_wakeup_word_util.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/kws2_info.h"
#include "kws/kws2_adapter.h"
#include "kws/local_asr_engine_listener.h"
#include "kws_script.h"
#include "message_queue.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "vex_log.h"

namespace {
using namespace AudioEngine::Wakeup;
using namespace AudioEngine::Speech::Asr::Testing;
using AudioEngine::Speech::Utils::MessageQueue;
using Words = std::vector<std::string>;

const char *const TAG = "VQX SelfDefWakeupWordUtil";

bool Exists(const std::string &path)
{
    // stat succeeds for directories as well as files, which the tests with a directory at the .tmp
    // path rely on.
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// A file that cannot be opened reads as an empty string, so callers that must tell missing from
// empty use Exists as well.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Words go in without JSON escaping, so they must not contain quotes or backslashes. Two words a
// and b give the list ["a", "b"].
std::string CmdList(const Words &words)
{
    std::string json = R"({"driveMode": 1, "cmd_word_list": [)";
    for (size_t i = 0; i < words.size(); ++i) {
        json += (i == 0 ? "\"" : ", \"") + words[i] + "\"";
    }
    return json + "]}";
}

class SelfDefWakeupWordUtilTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The configuration file has to be in place before InitParams is given its directory, and
        // InitEngine follows on the same adapter once the parameters are accepted.
        mConfig.Write("wakeup_config.json", "{}");
        mParams->mResPath = mConfig.Path();
        mParams->mDictPath = mDict.Path();
        mParams->mLexiconPath = mLexicon.Path();
        mParams->mWorkPath = mWork.Path() + "/";
        ASSERT_TRUE(mAdapter->InitParams(mParams, mInfo));
        ASSERT_EQ(mAdapter->InitEngine("{}", std::make_shared<LocalAsrEngineListener>(mQueue, 3)), 0);
    }

    // Lies in the directory given as mLexiconPath, so this is the file UpdateLexicon writes.
    std::string StatePath() const { return mLexicon.File("wakeup_word.txt"); }

    int Update(const std::string &word)
    {
        return mUtil.UpdateLexicon(MULTI_SCENE_HIGH_POWER, word, mAdapter, mParams, mInfo);
    }

    // Declared first and therefore destroyed last: the script is still in place when the adapter
    // and its engine are released.
    ScopedKwsScript mScript;
    WakeupTest::TempDir mConfig;
    WakeupTest::TempDir mDict;
    WakeupTest::TempDir mLexicon;
    WakeupTest::TempDir mWork;
    std::shared_ptr<WakeupEngineParams> mParams = std::make_shared<WakeupEngineParams>();
    std::shared_ptr<Kws2Info> mInfo = std::make_shared<Kws2Info>();
    std::shared_ptr<Kws2Adapter> mAdapter = std::make_shared<Kws2Adapter>();
    std::shared_ptr<MessageQueue> mQueue = std::make_shared<MessageQueue>(200);
    SelfDefWakeupWordUtil mUtil;
};

TEST_F(SelfDefWakeupWordUtilTest, StateFileTellsWhetherToRebuild)
{
    struct Case {
        const char *stored;  // nullptr: no state file
        std::string word;
        bool rebuild;
        std::string fileAfter;
    };
    // A rebuild is due when the stored text and the requested word differ, with a missing file
    // counting as empty. The check writes the word only when no file exists: the second row
    // creates it, while the fourth asks for a rebuild but leaves the existing empty file alone,
    // since recording a word over an old one belongs to SaveWakeupWord.
    const Case cases[] = {
        {nullptr, "", false, ""},
        {nullptr, "你好小青", true, "你好小青"},
        {"", "", false, ""},
        {"", "你好小青", true, ""},
        {"小青小青", "", true, "小青小青"},
        {"小青小青\nrest", "", true, "小青小青\nrest"},
        {"小青小青", "你好小青", true, "小青小青"},
    };
    for (const auto &c : cases) {
        WakeupTest::LogCapture logs;
        WakeupTest::TempDir dir;
        std::string path = dir.File("wakeup_word.txt");
        if (c.stored != nullptr) {
            dir.Write("wakeup_word.txt", c.stored);
        }
        EXPECT_EQ(mUtil.IsSelfDefEnabled(path, c.word), c.rebuild) << c.word;
        EXPECT_EQ(ReadFile(path), c.fileAfter) << c.word;
        EXPECT_EQ(logs.Has(VEX_LOG_INFO, TAG, "the file to save custom wakeup word does not exist"),
            c.stored == nullptr);
        // No temporary file may remain beside the state file, whichever way the decision went.
        EXPECT_FALSE(Exists(path + ".tmp"));
    }
}

TEST_F(SelfDefWakeupWordUtilTest, UnreadableStateFileDecidesOnTheWordAlone)
{
    WakeupTest::LogCapture logs;
    WakeupTest::TempDir dir;
    ASSERT_EQ(mkdir(dir.File("wakeup_word.txt").c_str(), 0700), 0);  // exists, cannot be read as a file
    // With nothing readable to compare against, a non-empty word asks for a rebuild and an empty
    // one does not.
    EXPECT_TRUE(mUtil.IsSelfDefEnabled(dir.File("wakeup_word.txt"), "你好小青"));
    EXPECT_FALSE(mUtil.IsSelfDefEnabled(dir.File("wakeup_word.txt"), ""));
    EXPECT_TRUE(logs.Has(VEX_LOG_ERROR, TAG, "cannot read file"));
}

// A full disk keeps the old word: the UserWordState row of the writer table.
TEST_F(SelfDefWakeupWordUtilTest, StateFileIsReplacedBesideItsNeighbours)
{
    mLexicon.Write("wakeup_word.txt", "小青小青");
    ASSERT_EQ(mkdir((StatePath() + ".tmp").c_str(), 0700), 0);  // a neighbour, not in the way
    // The directory occupies the obvious temporary name, so the save has to succeed without
    // writing to or removing that path.
    mUtil.SaveWakeupWord(StatePath(), "你好小青");
    EXPECT_EQ(ReadFile(StatePath()), "你好小青");
    EXPECT_TRUE(Exists(StatePath() + ".tmp"));
    mUtil.SaveWakeupWord(mLexicon.File("missing/wakeup_word.txt"), "x");  // passed over
    EXPECT_FALSE(Exists(mLexicon.File("missing")));
}

TEST_F(SelfDefWakeupWordUtilTest, RebuildSendsCommandWordsAndUserWordThenRecordsTheWord)
{
    WakeupTest::LogCapture logs;
    mDict.Write("multicmd_conf.json", CmdList({"打开空调", "关闭车窗"}));
    ASSERT_EQ(Update("你好小青"), 0);
    EXPECT_TRUE(logs.Has(VEX_LOG_INFO, TAG, "update car scene lexicon success"));
    EXPECT_EQ(ReadFile(StatePath()), "你好小青");
    EXPECT_EQ(mInfo->mUserWord, "你好小青");
    EXPECT_EQ(mInfo->mScene, MULTI_SCENE_HIGH_POWER);
    // Command words keep their file order and the user word comes last.
    EXPECT_EQ(mInfo->mPhrases, (Words {"打开空调", "关闭车窗", "你好小青"}));
    EXPECT_EQ(mInfo->mCmdList, "/kws2_domainDict_03.dat");
    auto builds = KwsScript::Calls("UpdateLexiconSync");
    ASSERT_EQ(builds.size(), 1u);
    // Compares what the engine received with what the shared info holds, so the two cannot drift
    // apart unnoticed.
    EXPECT_EQ(builds[0].lexicon.mPhrases, mInfo->mPhrases);
    EXPECT_EQ(builds[0].lexicon.mCmdList, "/kws2_domainDict_03.dat");
    EXPECT_EQ(builds[0].lexicon.mUserWord, "你好小青");

    // An empty word rebuilds from the command words alone and empties the state file.
    ASSERT_EQ(Update(""), 0);
    EXPECT_EQ(ReadFile(StatePath()), "");
    EXPECT_EQ(mInfo->mPhrases, (Words {"打开空调", "关闭车窗"}));
    EXPECT_EQ(mInfo->mUserWord, "");
}

TEST_F(SelfDefWakeupWordUtilTest, FailedBuildLeavesTheStateFileIntact)
{
    WakeupTest::LogCapture logs;
    mDict.Write("multicmd_conf.json", CmdList({"打开空调"}));
    EXPECT_TRUE(mUtil.IsSelfDefEnabled(StatePath(), "你好小青"));  // first request creates the file
    // From here the scripted engine fails lexicon builds, so the next update gets past the command
    // file and fails at the build itself.
    KwsScript::SetLexiconOutcome(LexiconOutcome::FAIL);
    EXPECT_EQ(Update("小青小青"), 3);
    EXPECT_TRUE(logs.Has(VEX_LOG_ERROR, TAG, "update fst failed"));
    EXPECT_TRUE(logs.Has(VEX_LOG_ERROR, TAG, "generate fst failed"));
    // Keeping the old word matters for a retry: the file still differs from the requested word, so
    // the next check asks for a rebuild again.
    EXPECT_EQ(ReadFile(StatePath()), "你好小青");
    EXPECT_EQ(mInfo->mPhrases, (Words {"打开空调", "小青小青"}));  // the request keeps its fields
}

TEST_F(SelfDefWakeupWordUtilTest, UnusableCommandFileRefusesWithoutABuild)
{
    // One more than the accepted maximum; the list must hold 1 to 100 command words, and the test
    // after this one covers the upper bound.
    Words hundredAndOne(101, "打开空调");
    struct Case {
        const char *name;
        const char *content;  // nullptr: no file
        std::string line;
        int level;
    };
    // Kept in a named string because the table stores its c_str() pointer, which would dangle if
    // taken from a temporary.
    const std::string list101 = CmdList(hundredAndOne);
    const Case cases[] = {
        {"no file", nullptr, "get word from conf:open multicmd conf file fail", VEX_LOG_ERROR},
        {"not JSON", "{\"cmd_word_list\": [", "parse json error", VEX_LOG_ERROR},
        {"101 words", list101.c_str(), "fill word cmd list size:101", VEX_LOG_INFO},
        {"no words", R"({"cmd_word_list": []})", "fill word cmd list size:0", VEX_LOG_INFO},
        {"no list", R"({"driveMode": 1})", "fill word cmd list size:0", VEX_LOG_INFO},
        {"empty word", R"({"cmd_word_list": ["打开空调", ""]})", "fill word is empty, return", VEX_LOG_WARN},
        {"object word", R"({"cmd_word_list": ["打开空调", {"a": 1}]})", "fill word failed", VEX_LOG_ERROR},
        {"list is an object", R"({"cmd_word_list": {"a": "b"}})", "fill word failed", VEX_LOG_ERROR},
        {"root is an array", R"(["打开空调"])", "fill word failed", VEX_LOG_ERROR},
    };
    for (const auto &c : cases) {
        WakeupTest::LogCapture logs;
        WakeupTest::TempDir dict;
        if (c.content != nullptr) {
            dict.Write("multicmd_conf.json", c.content);
        }
        // Each row points the shared parameters at its own directory, so no command file carries
        // over to the next row.
        mParams->mDictPath = dict.Path();
        EXPECT_EQ(Update("你好小青"), 3) << c.name;
        EXPECT_TRUE(logs.Has(c.level, TAG, c.line)) << c.name;
        // This line is logged once the file has been read and parsed. Rows failing earlier, such
        // as the one that is not JSON, must lack it; "fill word failed" is also an error but comes
        // after parsing, hence the second half of the condition.
        EXPECT_EQ(logs.Has(VEX_LOG_INFO, TAG, "get word from conf:get drvmode cmds"), c.level != VEX_LOG_ERROR ||
            std::string(c.line) == "fill word failed") << c.name;
    }
    WakeupTest::LogCapture logs;
    mParams->mDictPath = "";
    EXPECT_EQ(Update("你好小青"), 3);
    EXPECT_TRUE(logs.Has(VEX_LOG_INFO, TAG, "word conf file is not exit"));
    // The script collects calls over the whole test, so this covers all rows at once: none reached
    // a build, and none created the state file.
    EXPECT_TRUE(KwsScript::Calls("UpdateLexiconSync").empty());
    EXPECT_FALSE(Exists(StatePath()));
}

TEST_F(SelfDefWakeupWordUtilTest, HundredCommandWordsPlusTheUserWordAreBuilt)
{
    Words hundred;
    // The limit applies to the command words alone: 100 of them pass, and the user word brings the
    // phrase list to 101.
    for (int i = 0; i < 100; ++i) {
        hundred.push_back("词" + std::to_string(i));
    }
    mDict.Write("multicmd_conf.json", CmdList(hundred));
    ASSERT_EQ(Update("你好小青"), 0);
    EXPECT_EQ(mInfo->mPhrases.size(), 101u);
    // Seeded with one entry to show that FillWords appends to the list and does not clear it.
    Words appended = {"first"};
    EXPECT_FALSE(mUtil.FillWords(Json::Value("text"), appended));
    Json::Value root;
    root["cmd_word_list"].append("a");
    // A number is accepted and stored as its text "7", unlike the object in the table above, which
    // is refused.
    root["cmd_word_list"].append(7);
    EXPECT_TRUE(mUtil.FillWords(root, appended));
    EXPECT_EQ(appended, (Words {"first", "a", "7"}));
    root["cmd_word_list"].append("");
    root["cmd_word_list"].append("b");
    EXPECT_FALSE(mUtil.FillWords(root, appended));  // stops at the empty word, keeps what came before
    // The second pass starts again at the first word and adds "a" and "7" before the empty word
    // stops it, so "b" is never reached.
    EXPECT_EQ(appended, (Words {"first", "a", "7", "a", "7"}));
}

TEST_F(SelfDefWakeupWordUtilTest, MissingObjectsAreRefused)
{
    // With a usable command file in place, the null object passed to each call is the reason left
    // for its refusal.
    mDict.Write("multicmd_conf.json", CmdList({"打开空调"}));
    EXPECT_EQ(mUtil.UpdateLexicon(6, "w", nullptr, mParams, mInfo), 3);
    EXPECT_EQ(mUtil.UpdateLexicon(6, "w", mAdapter, nullptr, mInfo), 3);
    EXPECT_EQ(mUtil.UpdateLexicon(6, "w", mAdapter, mParams, nullptr), 3);
    EXPECT_EQ(mUtil.GenLexicon(6, {"w"}, mAdapter, nullptr), 3);
    EXPECT_TRUE(KwsScript::Calls("UpdateLexiconSync").empty());
}

TEST_F(SelfDefWakeupWordUtilTest, DeleteLexiconRemovesTheBoundarySetJoinedToTheText)
{
    const Words names = {"boundary_wakeup.fst", "boundary_wakeup.txt", "boundary_wakeup.cfg", "boundary_wakeup.w2p",
        "boundary_wakeup_addr_map.txt"};
    WakeupTest::TempDir dir;
    // The loop stops before the last name, so the address map file is never created and the
    // deletion has to cope with its absence.
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        dir.Write("fst/" + names[i], "x");
        dir.Write("fst" + names[i], "x");  // beside the directory, named after it
    }
    dir.Write("fst/wakeup.fst", "x");
    // The argument is used as a plain text prefix: without a trailing slash, "fst" plus
    // "boundary_wakeup.fst" names the file beside the directory, and the files inside survive.
    // Callers must pass the slash to clear the directory.
    mUtil.DeleteLexicon(dir.File("fst"));
    EXPECT_FALSE(Exists(dir.File("fstboundary_wakeup.fst")));
    EXPECT_TRUE(Exists(dir.File("fst/boundary_wakeup.fst")));
    mUtil.DeleteLexicon(dir.File("fst/"));
    for (const auto &name : names) {
        EXPECT_FALSE(Exists(dir.File("fst/" + name))) << name;
    }
    // Only the boundary names are removed; another lexicon file in the same directory stays.
    EXPECT_TRUE(Exists(dir.File("fst/wakeup.fst")));
}
}  // namespace
