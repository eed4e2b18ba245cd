// The stand-in under a script: what tests of the engines rely on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/kws/recording_listener.h"
#include "support/temp_dir.h"

namespace {
using namespace AudioEngine::Speech::Asr;
using namespace AudioEngine::Speech::Asr::Testing;

bool Exists(const std::string &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Gives each test a script of its own and one engine with a listener already set. SetListener is
// therefore the first recorded call, and this engine has number 1.
class LocalAsrEngineScriptTest : public testing::Test {
protected:
    void SetUp() override { mEngine->SetListener(mListener); }

    // Declared ahead of the engine so that the script is in place before the engine is built and
    // is still there when it is destroyed.
    ScopedKwsScript mScript;
    std::shared_ptr<WakeupTest::RecordingListener> mListener = std::make_shared<WakeupTest::RecordingListener>();
    std::unique_ptr<LocalAsrEngine> mEngine = std::make_unique<LocalAsrEngine>();
};

// The expected names also fix the order of the calls, and the indexes used below refer to that
// list.
TEST_F(LocalAsrEngineScriptTest, RecordsEveryCallWithItsArguments)
{
    uint8_t audio[] = {1, 2, 3, 4, 5, 6};
    mEngine->Init(R"({"channel_cnt": 2})");
    // A text that cannot be parsed is still recorded: the raw text is kept and the parsed value is
    // null.
    mEngine->SetParameter("not json");
    mEngine->StartRecognize(R"({"scenario_type": 401})");
    mEngine->WriteAudio(audio, 6, 2, 3);
    mEngine->StopRecognize();
    mEngine->CancelRecognize();
    mEngine->CancelUpdateLexicon();
    mEngine->DestroyEngine();

    auto calls = KwsScript::Calls();
    std::vector<std::string> names;
    for (const auto &call : calls) {
        names.push_back(call.operation);
        EXPECT_EQ(call.engine, 1u);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"SetListener", "Init", "SetParameter", "StartRecognize", "WriteAudio",
                         "StopRecognize", "CancelRecognize", "CancelUpdateLexicon", "DestroyEngine"}));
    EXPECT_TRUE(calls[0].flag);
    EXPECT_EQ(calls[1].json["channel_cnt"].asInt(), 2);
    EXPECT_TRUE(calls[2].json.isNull());
    EXPECT_EQ(calls[2].text, "not json");
    EXPECT_EQ(calls[4].length, 6);
    EXPECT_EQ(calls[4].offset, 2);
    EXPECT_EQ(calls[4].count, 3);
    // Only the range that was written is kept: offset 2 and count 3 of the six bytes give 3, 4, 5.
    EXPECT_EQ(calls[4].bytes, (std::vector<uint8_t>{3, 4, 5}));
}

// Of the three inits only the last notifies. The first fails, the second succeeds with its
// completion turned off, and the third sends 7 as the second value of the notification.
TEST_F(LocalAsrEngineScriptTest, InitFollowsTheScript)
{
    KwsScript::SetInitResult(-2);
    EXPECT_EQ(mEngine->Init("{}"), -2);
    KwsScript::SetInitResult(0);
    KwsScript::SetInitComplete(std::nullopt);
    EXPECT_EQ(mEngine->Init("{}"), 0);
    KwsScript::SetInitComplete(7);
    EXPECT_EQ(mEngine->Init("{}"), 0);
    ASSERT_TRUE(KwsScript::WaitForCallbacks());
    auto received = mListener->Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].type, 1);
    EXPECT_EQ(received[0].second, 7);
}

// The phrase is passed in and out: the scripted replacement is written back even when the answer
// is an error code.
TEST_F(LocalAsrEngineScriptTest, PhraseCheckAnswersAndMayShortenThePhrase)
{
    LexiconInfo info;
    info.mPhrase = "abc";
    EXPECT_EQ(mEngine->CheckPhraseValid(info), 0);
    EXPECT_EQ(info.mPhrase, "abc");
    KwsScript::SetPhraseCheck(-5, std::string("ab"));
    EXPECT_EQ(mEngine->CheckPhraseValid(info), -5);
    EXPECT_EQ(info.mPhrase, "ab");
    // The record is made before the phrase is replaced, so the second call shows "abc" and not
    // "ab".
    EXPECT_EQ(KwsScript::Calls("CheckPhraseValid")[1].lexicon.mPhrase, "abc");
}

TEST_F(LocalAsrEngineScriptTest, LexiconBuildWritesTheFiveFilesOfItsScene)
{
    struct Case {
        int scene;
        std::vector<std::string> files;
    };
    // Scenes 6, 1 and 10 have names of their own, and the address map of scene 1 is
    // drv_addr_map.txt without the wakeup part. The others get a prefix with their number,
    // including a negative one.
    const Case cases[] = {
        {6, {"boundary_wakeup.fst", "boundary_wakeup.txt", "boundary_wakeup.cfg", "boundary_wakeup.w2p",
                "boundary_wakeup_addr_map.txt"}},
        {1, {"drv_wakeup.fst", "drv_wakeup.txt", "drv_wakeup.cfg", "drv_wakeup.w2p", "drv_addr_map.txt"}},
        {10, {"wakeup.fst", "wakeup.txt", "wakeup.cfg", "wakeup.w2p", "wakeup_addr_map.txt"}},
        {12, {"scene_12_wakeup.fst", "scene_12_wakeup.txt", "scene_12_wakeup.cfg", "scene_12_wakeup.w2p",
                 "scene_12_wakeup_addr_map.txt"}},
        {-401, {"scene_-401_wakeup.fst", "scene_-401_wakeup.txt", "scene_-401_wakeup.cfg",
                   "scene_-401_wakeup.w2p", "scene_-401_wakeup_addr_map.txt"}},
    };
    for (const auto &c : cases) {
        // A new directory for each case, so that files left by one scene cannot satisfy the check
        // of the next.
        WakeupTest::TempDir dir;
        LexiconInfo info;
        info.mFstDir = dir.File("ap_fst/");
        // The build subtracts 401 from this value to get the scene: 407 is scene 6, and 0 is scene
        // -401.
        info.mAsrScene = c.scene + 401;
        info.mPhrase = "青穗青穗";
        EXPECT_TRUE(mEngine->UpdateLexiconSync(info)) << c.scene;
        for (const auto &file : c.files) {
            EXPECT_TRUE(Exists(info.mFstDir + file)) << c.scene << " " << file;
        }
    }
    WakeupTest::TempDir dir;
    LexiconInfo info;
    info.mFstDir = dir.File("ap_fst/");
    KwsScript::SetLexiconOutcome(LexiconOutcome::FAIL);
    EXPECT_FALSE(mEngine->UpdateLexiconSync(info));
    // A failed build must not leave a graph behind that a later load could pick up.
    EXPECT_FALSE(Exists(info.mFstDir + "wakeup.fst"));
}

// A scene without a name of its own must not fall back to the normal file names, since it would
// then overwrite the normal graph in the shared directory.
TEST_F(LocalAsrEngineScriptTest, SceneWithoutARowLeavesTheNormalSetAlone)
{
    WakeupTest::TempDir dir;
    LexiconInfo info;
    info.mFstDir = dir.File("ap_fst/");
    info.mAsrScene = 401;
    ASSERT_TRUE(mEngine->UpdateLexiconSync(info));
    for (int scene : {12, 15, 17}) {
        info.mAsrScene = scene + 401;
        ASSERT_TRUE(mEngine->UpdateLexiconSync(info));
    }
    std::ifstream normal(info.mFstDir + "wakeup.fst");
    std::string firstLine;
    std::getline(normal, firstLine);
    // The graph begins with the scene it was built for, so a later build that wrote to the same
    // name would show here.
    EXPECT_EQ(firstLine, "scene 0");
}

// An outcome is looked up in three places: the queue, which is used up call by call, then the rule
// for the scenario, then the default.
TEST_F(LocalAsrEngineScriptTest, LexiconOutcomesComeQueuedFirstThenByScenarioThenTheDefault)
{
    WakeupTest::TempDir dir;
    LexiconInfo info;
    info.mFstDir = dir.File("ap_fst/");
    KwsScript::SetLexiconOutcomeForScenario(406, LexiconOutcome::FAIL);
    KwsScript::QueueLexiconOutcome(LexiconOutcome::FAIL);
    KwsScript::QueueLexiconOutcome(LexiconOutcome::SUCCEED);
    const struct {
        int scenario;
        bool built;
    } calls[] = {{401, false}, {406, true}, {406, false}, {401, true}, {402, true}};
    for (const auto &call : calls) {
        info.mAsrScene = call.scenario;
        EXPECT_EQ(mEngine->UpdateLexiconSync(info), call.built) << call.scenario;
    }
    KwsScript::SetLexiconOutcome(LexiconOutcome::FAIL);
    // Scenario 402 has no rule and the queue is empty, so the changed default decides.
    info.mAsrScene = 402;
    EXPECT_FALSE(mEngine->UpdateLexiconSync(info));
}

TEST_F(LocalAsrEngineScriptTest, EndMarksAnswerWithTheQueuedNotificationsInOrder)
{
    // Each queued list belongs to one end mark: the first mark sends types 3 and 13, the second
    // sends type 9.
    KwsScript::QueueEndMarkAnswer({{3, 0, 0, ""}, {13, 0, 0, R"({"result_type":"wakeup"})"}});
    KwsScript::QueueEndMarkAnswer({{9, 1, 2, R"({"result_type":"no_speech"})"}});
    uint8_t endMark = 0;
    mEngine->WriteAudio(&endMark, 1, 0, 0);
    mEngine->WriteAudio(&endMark, 1, 0, 0);
    mEngine->WriteAudio(&endMark, 1, 0, 0);  // nothing left to answer
    // Emitted directly, without an end mark, yet it must arrive after the answers queued before
    // it.
    ASSERT_TRUE(KwsScript::Emit({15, 0, 0, R"({"Word":"x"})"}));
    ASSERT_TRUE(KwsScript::EmitAcceleration(true));
    ASSERT_TRUE(KwsScript::WaitForCallbacks());

    auto received = mListener->Received();
    // No Init was called, so there is no completion notification and the answers start at index 0.
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].type, 3);
    EXPECT_EQ(received[1].type, 13);
    EXPECT_EQ(received[2].type, 9);
    EXPECT_EQ(received[2].second, 2);
    EXPECT_EQ(received[3].type, 15);
    // Acceleration goes to a separate callback and is not counted among the notifications.
    EXPECT_EQ(mListener->Accelerations(), std::vector<bool>{true});
}

// A notification sent from a chosen engine reaches that engine's listener only; the calls can
// be read from an index on and counted.
TEST_F(LocalAsrEngineScriptTest, EmitFromAChosenEngineAndCallsFromAnIndexOn)
{
    auto other = std::make_shared<WakeupTest::RecordingListener>();
    LocalAsrEngine second;
    second.SetListener(other);
    EXPECT_EQ(KwsScript::CallCount(), 2u);  // both SetListener calls
    uint8_t endMark = 0;
    second.WriteAudio(&endMark, 1, 0, 0);
    // Skips the two SetListener calls at indexes 0 and 1, which leaves the one write.
    const auto tail = KwsScript::CallsSince(2);
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_EQ(tail[0].operation, "WriteAudio");
    EXPECT_EQ(tail[0].engine, 2u);
    // An index equal to the number of calls gives an empty list.
    EXPECT_TRUE(KwsScript::CallsSince(3).empty());
    ASSERT_TRUE(KwsScript::EmitFrom(1, {9, 0, 0, "first"}));
    ASSERT_TRUE(KwsScript::EmitFrom(2, {9, 0, 0, "second"}));
    // Engines are numbered from 1 as they are created, so with two of them both 3 and 0 name
    // nobody and the emit reports false.
    EXPECT_FALSE(KwsScript::EmitFrom(3, {9, 0, 0, "nobody"}));
    EXPECT_FALSE(KwsScript::EmitFrom(0, {9, 0, 0, "nobody"}));
    ASSERT_TRUE(KwsScript::WaitForCallbacks());
    ASSERT_EQ(mListener->Received().size(), 1u);
    EXPECT_EQ(mListener->Received()[0].text, "first");
    ASSERT_EQ(other->Received().size(), 1u);
    EXPECT_EQ(other->Received()[0].text, "second");
}

// Data is stored per pair of decoder and channel, so channel 0 of decoder 2 has none although
// channel 1 does.
TEST_F(LocalAsrEngineScriptTest, CloudReportDataIsThatOfTheDecoderAndChannel)
{
    KwsScript::SetCloudReportData(2, 1, {9, 8, 7});
    // Starts at a value no answer can have, which shows that the call really sets it.
    int length = -1;
    auto data = mEngine->GetCloudReportData(2, 1, length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(data.get()[2], 7);
    EXPECT_EQ(mEngine->GetCloudReportData(2, 0, length), nullptr);
    // With no data the length is reset to 0 and does not keep the 3 of the previous call.
    EXPECT_EQ(length, 0);
}

// Two ways of ending callbacks: destroying the object, and calling DestroyEngine on one that lives
// on.
TEST_F(LocalAsrEngineScriptTest, DestructorAndDestroyStopEveryCallback)
{
    for (int i = 0; i < 50; ++i) {
        KwsScript::Emit({3, i, 0, ""});
    }
    mEngine.reset();
    // Anything from 0 to 50 notifications may have arrived by now; what counts is that no more
    // follow once the destructor has returned.
    size_t delivered = mListener->Received().size();
    EXPECT_TRUE(KwsScript::WaitForCallbacks());
    EXPECT_EQ(mListener->Received().size(), delivered);
    EXPECT_EQ(KwsScript::LiveEngines(), 0);

    LocalAsrEngine engine;
    auto listener = std::make_shared<WakeupTest::RecordingListener>();
    engine.SetListener(listener);
    engine.DestroyEngine();
    // Init after DestroyEngine does not revive the engine: no completion is delivered, and Emit
    // finds no engine to send from.
    engine.Init("{}");
    EXPECT_FALSE(KwsScript::Emit({3, 0, 0, ""}));
    EXPECT_TRUE(KwsScript::WaitForCallbacks());
    EXPECT_TRUE(listener->Received().empty());
}

}  // namespace
