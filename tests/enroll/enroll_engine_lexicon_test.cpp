// The scene lexicons an enrolment builds.
#include "cmd_word_tables.h"
#include "enroll/enroll_engine_fixture.h"
#include "support/log_capture.h"

namespace {
using namespace AudioEngine::Wakeup;
using namespace WakeupTest;
using AudioEngine::Speech::Asr::LexiconInfo;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Speech::Asr::Testing::LexiconOutcome;

// Enrols one utterance, commits, and compares the lexicon requests recorded by the keyword script
// with the scenes expected for the language, configuration and command files in place. Init
// already builds lexicons of its own, so the helper keeps only requests made during the commit.
// Commit finishes its builds before it returns; the result event comes later, and only if the
// builds succeeded. Files and parameters therefore have to be set before EnrolOne, which
// initialises the engine, while scripted build failures have to be queued after it.
class EnrollEngineLexiconTest : public EnrollEngineFixture {
protected:
    // The lexicon requests of the commit (after those of the init).
    std::vector<LexiconInfo> CommitBuilds(int expectedResult = ERR_OK)
    {
        // The script's record also holds the builds of Init and of earlier commits; this count
        // marks where the new ones start.
        size_t before = KwsScript::Calls("UpdateLexiconSync").size();
        // EXPECT rather than ASSERT, because ASSERT works only in functions that return void.
        EXPECT_EQ(mEngine->Commit(), expectedResult);
        std::vector<LexiconInfo> builds;
        auto calls = KwsScript::Calls("UpdateLexiconSync");
        for (size_t i = before; i < calls.size(); ++i) {
            builds.push_back(calls[i].lexicon);
        }
        return builds;
    }

    void EnrolOne()
    {
        InitReady();
        // A failed ASSERT leaves this helper only; the test that called it goes on.
        ASSERT_EQ(AcceptedUtterance().param1, 1);
    }
};

TEST_F(EnrollEngineLexiconTest, ChineseCommitBuildsNormalAecAndBoundaryScenes)
{
    EnrolOne();
    auto builds = CommitBuilds();
    // Stops the test on a wrong count, as a fourth build would index past the end of expected.
    ASSERT_EQ(builds.size(), 3u);
    // The order of the builds counts too. Silence is inserted in scene 401 alone, and 408 is the
    // one scene here with an index other than -1.
    const struct {
        int scene;
        bool insertSil;
        std::string cmdList;
        int index;
    } expected[] = {
        {401, true, WakeupConf::GetCmdListNormal(), -1},
        {406, false, "/kws2_domainDict_13.dat", -1},
        {408, false, "/kws2_domainDict_14.dat", 0},
    };
    for (size_t i = 0; i < builds.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(builds[i].mAsrScene, expected[i].scene);
        EXPECT_EQ(builds[i].mInsertSil, expected[i].insertSil);
        EXPECT_EQ(builds[i].mCmdList, expected[i].cmdList);
        EXPECT_EQ(builds[i].mEnrollFstIndex, expected[i].index);
        EXPECT_EQ(builds[i].mPhrases, std::vector<std::string>{"小蓝小蓝"});
        EXPECT_EQ(builds[i].mNnetType, 3);
    }
    EXPECT_EQ(mListener->WaitFor(ENROLL_EVENT_COMMIT_RESULT).size(), 1u);
}

TEST_F(EnrollEngineLexiconTest, EnglishCommitAddsTheNoiseSceneOnlyWithSnrBeforeRecognition)
{
    for (bool snrFirst : {false, true}) {
        SCOPED_TRACE(snrFirst);
        Renew({"language=en"});
        // The setting is the JSON string "true", not a boolean. It and the command lists must be
        // written before EnrolOne initialises the engine.
        mDirs.Write("res/DEFAULT/wakeup_config.json", snrFirst ? R"({"GetSnrBeforeAsr": "true"})" : "{}");
        // A missing list can make a commit skip a scene, so all the lists are written in both
        // rounds and only the setting makes the difference.
        for (const char *list : {"/cmd_list_normal", "/kws2_domainDict_04.dat", "/kws2_domainDict_13.dat",
                 "/kws2_domainDict_14.dat", "/kws2_domainDict_15.dat"}) {
            mDirs.Write(std::string("res/DEFAULT/condict") + list, "commands\n");
        }
        EnrolOne();
        std::vector<int> scenes;
        std::vector<int> indexes;
        for (const LexiconInfo &build : CommitBuilds()) {
            scenes.push_back(build.mAsrScene);
            indexes.push_back(build.mEnrollFstIndex);
            // Holds for scene 401 as well, unlike in a Chinese commit.
            EXPECT_FALSE(build.mInsertSil);
        }
        // With the setting on, 413 with index 6 comes in between 416 and 408; the other scenes
        // keep their order and indexes.
        EXPECT_EQ(scenes, snrFirst ? (std::vector<int>{401, 416, 413, 408}) : (std::vector<int>{401, 416, 408}));
        EXPECT_EQ(indexes, snrFirst ? (std::vector<int>{-1, 3, 6, 0}) : (std::vector<int>{-1, 3, 0}));
    }
}

TEST_F(EnrollEngineLexiconTest, DefaultWordGetsTheWakeupScenePhrasesFirst)
{
    // A bad file never fails the commit: the phrase itself still goes in, last. Entries read
    // before the bad one stay, so ["a", ""] gives "a" and then the phrase, with -12 logged. A
    // wrong JSON type gives -1 and an absent key -2.
    const struct {
        const char *file;
        std::vector<std::string> phrases;
        const char *log;
    } cases[] = {
        {R"({"wakeupScene": {"cmd_word_list": ["a", "b"]}})", {"a", "b", "青穗青穗"}, nullptr},
        {R"({"wakeupScene": {"cmd_word_list": ["a", ""]}})", {"a", "青穗青穗"}, "push wakeup phrases failed, ret:-12"},
        {R"({"wakeupScene": {"cmd_word_list": "a"}})", {"青穗青穗"}, "push wakeup phrases failed, ret:-1"},
        {R"({"wakeupScene": "a"})", {"青穗青穗"}, "push wakeup phrases failed, ret:-1"},
        {R"(["a"])", {"青穗青穗"}, "push wakeup phrases failed, ret:-1"},
        {R"({"wakeupScene": {}})", {"青穗青穗"}, "push wakeup phrases failed, ret:-2"},
        {R"({"otherScene": {}})", {"青穗青穗"}, "push wakeup phrases failed, ret:-2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        mDirs.Write("dict" + WakeupConf::GetMultiCmdsConf(), c.file);
        Renew();
        mRecord.mPhrase = "青穗青穗";
        EnrolOne();
        // Starts after the enrolment, so that the message has to come from the commit.
        LogCapture logs;
        auto builds = CommitBuilds();
        ASSERT_FALSE(builds.empty());
        EXPECT_EQ(builds[0].mPhrases, c.phrases);
        if (c.log != nullptr) {
            EXPECT_TRUE(logs.Has(c.log));
        }
    }
}

TEST_F(EnrollEngineLexiconTest, SceneWithoutItsCommandListIsSkipped)
{
    // This is the list of scene 406. Without it the commit still succeeds and still builds 408,
    // which comes after it.
    std::remove(mDirs.File("dict/kws2_domainDict_13.dat").c_str());
    EnrolOne();
    std::vector<int> scenes;
    for (const LexiconInfo &build : CommitBuilds()) {
        scenes.push_back(build.mAsrScene);
    }
    EXPECT_EQ(scenes, (std::vector<int>{401, 408}));
}

TEST_F(EnrollEngineLexiconTest, FailedBuildCommitsNothingAndTheCommitMayBeRetried)
{
    EnrolOne();
    // Queued after EnrolOne, or the build made by Init would take the first outcome. Scene 401 now
    // succeeds and 406 fails.
    KwsScript::QueueLexiconOutcome(LexiconOutcome::SUCCEED);
    KwsScript::QueueLexiconOutcome(LexiconOutcome::FAIL);
    LogCapture logs;
    auto builds = CommitBuilds(-1);
    // Two and not three: the commit stops at the failed build and never asks for scene 408.
    EXPECT_EQ(builds.size(), 2u);
    EXPECT_TRUE(logs.Has("fail to gen lexicon:5"));
    EXPECT_TRUE(logs.Has("fail update lexicon for chn aec"));
    // Gives a wrongly sent event time to arrive; checked at once, its absence would prove little.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(mListener->WaitFor(ENROLL_EVENT_COMMIT_RESULT, 0).empty());
    // The queue is used up, so the retry succeeds, and it builds all three scenes again instead of
    // going on from the failed one.
    EXPECT_EQ(CommitBuilds().size(), 3u);
    auto committed = mListener->WaitFor(ENROLL_EVENT_COMMIT_RESULT);
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_EQ(committed[0].param1, 1);
}

TEST_F(EnrollEngineLexiconTest, DriveModeSetHoldsItsCommandsFollowedByThePhrase)
{
    mEngine->SetParameter("multi_cmds");
    InitReady();
    // The command sets may still be building when InitReady returns, so the test polls for up to
    // ten seconds; the count check below reports a timeout.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (KwsScript::Calls("UpdateLexiconSync").size() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto calls = KwsScript::Calls("UpdateLexiconSync");
    ASSERT_EQ(calls.size(), 3u);
    const LexiconInfo &drive = calls[1].lexicon;
    EXPECT_EQ(drive.mAsrScene, 402);
    EXPECT_EQ(drive.mCmdList, WakeupConf::GetCmdList());
    // One more than the command table, for the enrolled phrase that follows the commands.
    ASSERT_EQ(drive.mPhrases.size(), DRV_CMD_WORD_COUNT + 1);
    EXPECT_EQ(drive.mPhrases.front(), DRV_CMD_WORD_LIST[0]);
    EXPECT_EQ(drive.mPhrases.back(), "小蓝小蓝");
    EXPECT_EQ(calls[2].lexicon.mAsrScene, 403);
    EXPECT_EQ(calls[2].lexicon.mPhrases.size(), PCOFFICE_CMD_WORD_COUNT + 1);
}

}  // namespace
