/*
 * Runs Kws2Adapter against a scripted engine and checks both directions of its traffic. KwsScript
 * records what the adapter sends, and its setters choose the engine's answers; notifications come
 * back through the listener into mQueue, where tests receive them. InitEngine must come before
 * anything that should reach the engine, and InitParams before phrase checks and lexicon builds,
 * which read the parameter record. That record is shared, so tests change it between calls and
 * also look in it for what the adapter wrote back.
 */
#include "kws/kws2_adapter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kws/local_asr_engine_listener.h"
#include "kws_script.h"
#include "vex_log.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "wakeup_conf.h"
#include "wakeup_engine_types.h"

namespace {
using namespace AudioEngine::Wakeup;
using namespace AudioEngine::Speech::Asr::Testing;
using AudioEngine::Speech::Utils::Message;
using AudioEngine::Speech::Utils::MessageQueue;
using AudioEngine::Speech::Utils::MSG_SOURCE_KWS2;

// The full-queue test sends exactly this many messages, so the queue and that test have to use the
// same number.
constexpr uint32_t ENGINE_QUEUE_CAPACITY = 200;

// The styled text of a compact JSON text: what the adapter sends for a one-key object.
std::string Styled(const std::string &compact)
{
    Json::Value value;
    std::istringstream stream(compact);
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), stream, &value, &errors)) << compact;
    return value.toStyledString();
}

// True for files and directories alike, since it asks only whether stat succeeds.
bool Exists(const std::string &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

class Kws2AdapterTest : public testing::Test {
protected:
    // Fills the record without giving it to the adapter; until InitParams runs, the adapter
    // behaves as if there were no parameters.
    void SetUp() override
    {
        mParams->mPhrase = "青穗青穗";
        mParams->mResPath = "/res/";
        mParams->mDictPath = "/dict/";
        // The slash is needed because the expected file paths are made by plain joining, as in
        // mWorkPath + "ap_fst/".
        mParams->mWorkPath = mWork.Path() + "/";
        mParams->mLexiconPath = mLexicon.Path() + "/";
    }

    // Reads the configuration (keeping the parameter record) and makes an engine.
    void Initialise()
    {
        mConfig.Write("wakeup_config.json", "{}");
        // Replaces the path from SetUp with a directory that really holds a configuration, as
        // InitParams fails without a readable one.
        mParams->mResPath = mConfig.Path();
        ASSERT_TRUE(mAdapter.InitParams(mParams, mInfo));
        // The engine answers with an init-complete notification. It stays at the head of mQueue
        // until a test receives it.
        ASSERT_EQ(mAdapter.InitEngine("{}", mListener), 0);
    }

    std::shared_ptr<Message> Receive() { return mQueue->ReceiveMsg(); }

    // Declared first, so it is destroyed last, after the adapter and the engine it holds.
    ScopedKwsScript mScript;
    WakeupTest::TempDir mWork;
    WakeupTest::TempDir mLexicon;
    WakeupTest::TempDir mConfig;
    Kws2Adapter mAdapter;
    std::shared_ptr<WakeupEngineParams> mParams = std::make_shared<WakeupEngineParams>();
    std::shared_ptr<Kws2Info> mInfo = std::make_shared<Kws2Info>();
    std::shared_ptr<MessageQueue> mQueue = std::make_shared<MessageQueue>(ENGINE_QUEUE_CAPACITY);
    // The listener marks each message with this source, which the tests read back as mSource.
    std::shared_ptr<LocalAsrEngineListener> mListener =
        std::make_shared<LocalAsrEngineListener>(mQueue, MSG_SOURCE_KWS2);
};

TEST_F(Kws2AdapterTest, EachOperationSendsExactlyItsTextsAndCalls)
{
    struct Case {
        const char *name;
        std::function<void(Kws2Adapter &)> run;
        // An empty text stands for an operation that carries none.
        std::vector<std::pair<std::string, std::string>> calls;  // operation, text
    };
    // The lambdas capture these locals by reference and run twice, once with an engine and once
    // without.
    std::vector<float> scores = {0.5F, 1.0F};
    std::vector<float> noScores;
    Json::Value runParams;
    runParams["set_params_index"] = 4;
    // Most rows compare the whole styled text, so a changed key, value type or layout fails. An
    // empty score list is sent as JSON null, not as an empty object. DestroyEngine has to stay
    // last, because rows after it would find no engine and record nothing.
    const Case cases[] = {
        {"EnableDBNorm", [](Kws2Adapter &a) { a.EnableDBNorm(32767); },
            {{"SetParameter", Styled(R"({"enable_dbnorm": 32767})")}}},
        {"EnableSkipFrameMode", [](Kws2Adapter &a) { a.EnableSkipFrameMode(true); },
            {{"SetParameter", Styled(R"({"skip_frame": true})")}}},
        {"SetScoreJudgeParams", [&](Kws2Adapter &a) { a.SetScoreJudgeParams(scores); },
            {{"SetParameter", Styled(R"({"score_judge_params": [0.5, 1.0]})")}}},
        {"SetScoreJudgeParams empty", [&](Kws2Adapter &a) { a.SetScoreJudgeParams(noScores); },
            {{"SetParameter", "null\n"}}},
        {"ReloadFst", [](Kws2Adapter &a) { a.ReloadFst(); },
            {{"SetParameter", Styled(R"({"reload_lexicon": true})")}}},
        {"UpdateRunParams", [&](Kws2Adapter &a) { a.UpdateRunParams(runParams); },
            {{"SetParameter", Styled(R"({"update_run_params": {"set_params_index": 4}})")}}},
        {"SetDecoderMode", [](Kws2Adapter &a) { a.SetDecoderMode(3); },
            {{"SetParameter", Styled(R"({"decoder_mode": 3})")}}},
        {"SetSensibility", [](Kws2Adapter &a) { a.SetSensibility(2); },
            {{"SetParameter", Styled(R"({"unconf_phone_num": 2})")}}},
        {"SetDecoderExtInfo", [](Kws2Adapter &a) { a.SetDecoderExtInfo("{\"WakeupType\":3}"); },
            {{"SetParameter", "{\"WakeupType\":3}"}}},
        {"SetJsonParams", [](Kws2Adapter &a) { a.SetJsonParams("host text"); }, {{"SetParameter", "host text"}}},
        {"SetCloudSwitch", [](Kws2Adapter &a) { a.SetCloudSwitch("{\"CloudSwitch\":true}"); },
            {{"SetParameter", "{\"CloudSwitch\":true}"}}},
        {"StartRecognize", [](Kws2Adapter &a) { a.StartRecognize("{\"scenario_type\":401}"); },
            {{"StartRecognize", "{\"scenario_type\":401}"}}},
        {"StopRecognize", [](Kws2Adapter &a) { a.StopRecognize(); }, {{"StopRecognize", ""}}},
        {"CancelRecognize", [](Kws2Adapter &a) { a.CancelRecognize(); }, {{"CancelRecognize", ""}}},
        {"CancelUpdateLexicon", [](Kws2Adapter &a) { a.CancelUpdateLexicon(); }, {{"CancelUpdateLexicon", ""}}},
        {"DestroyEngine", [](Kws2Adapter &a) { a.DestroyEngine(); }, {{"DestroyEngine", ""}}},
    };
    ASSERT_EQ(mAdapter.InitEngine("{}", mListener), 0);
    for (const auto &c : cases) {
        // The log already holds the SetListener and Init of InitEngine, so the first row starts at
        // 2. Counting from here compares only the calls this row added.
        size_t before = KwsScript::Calls().size();
        c.run(mAdapter);
        auto calls = KwsScript::Calls();
        // Has to stop the test on a mismatch, since the loop below indexes the log by the expected
        // count.
        ASSERT_EQ(calls.size() - before, c.calls.size()) << c.name;
        for (size_t i = 0; i < c.calls.size(); ++i) {
            EXPECT_EQ(calls[before + i].operation, c.calls[i].first) << c.name;
            EXPECT_EQ(calls[before + i].text, c.calls[i].second) << c.name;
        }
    }
    // Without an engine nothing is sent.
    Kws2Adapter empty;
    // The log is common to all adapters, so an unchanged total proves that the empty one sent
    // nothing.
    size_t before = KwsScript::Calls().size();
    for (const auto &c : cases) {
        c.run(empty);
    }
    EXPECT_EQ(KwsScript::Calls().size(), before);
}

TEST_F(Kws2AdapterTest, AudioWritesPassTheirFourValuesAndTheEndMarkIsOneZeroByte)
{
    unsigned char audio[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The result is 0 here as well, so a caller cannot tell a missing engine from an accepted
    // write.
    EXPECT_EQ(mAdapter.WriteAudio(audio, 8, 0, 8), 0);  // no engine
    int length = 42;
    // Without an engine the result is null and the length argument is not written: it keeps its
    // 42.
    EXPECT_EQ(mAdapter.GetCloudReportData(1, 0, length), nullptr);
    EXPECT_EQ(length, 42);

    ASSERT_EQ(mAdapter.InitEngine("{}", mListener), 0);
    // Offset 2 and count 4 select the bytes at indices 2 to 5, which are 3, 4, 5 and 6.
    EXPECT_EQ(mAdapter.WriteAudio(audio, 8, 2, 4), 0);
    // Offset 6 plus count 4 is 10, past the 8 bytes of the buffer.
    EXPECT_EQ(mAdapter.WriteAudio(audio, 8, 6, 4), -1);  // the engine's refusal comes back
    mAdapter.SetBufferEnd();
    auto writes = KwsScript::Calls("WriteAudio");
    // The refused write is logged too, and the end mark arrives as a third WriteAudio. The write
    // made without an engine is not among them.
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].length, 8);
    EXPECT_EQ(writes[0].offset, 2);
    EXPECT_EQ(writes[0].count, 4);
    EXPECT_EQ(writes[0].bytes, (std::vector<uint8_t>{3, 4, 5, 6}));
    // The end mark differs from audio by its count of 0 over a buffer of length 1.
    EXPECT_EQ(writes[2].length, 1);
    EXPECT_EQ(writes[2].offset, 0);
    EXPECT_EQ(writes[2].count, 0);

    // The data is stored under the pair 5 and 1, and the call below asks with the same pair.
    KwsScript::SetCloudReportData(5, 1, {1, 2});
    auto data = mAdapter.GetCloudReportData(5, 1, length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, 2);
}

TEST_F(Kws2AdapterTest, InitEngineRegistersTheListenerAndSendsTheText)
{
    // The odd spacing and line breaks would change if the adapter parsed and rewrote the text, so
    // equality proves that it passes through untouched.
    const std::string text = "{\n   \"scenario_type\" : 401\n}\n";
    EXPECT_EQ(mAdapter.InitEngine(text, mListener), 0);
    auto calls = KwsScript::Calls();
    ASSERT_EQ(calls.size(), 2u);
    // The listener goes in before Init, so that the notification raised by Init already has a
    // receiver.
    EXPECT_EQ(calls[0].operation, "SetListener");
    EXPECT_TRUE(calls[0].flag);
    EXPECT_EQ(calls[1].operation, "Init");
    EXPECT_EQ(calls[1].text, text);
    std::shared_ptr<Message> done = Receive();
    EXPECT_EQ(done->mWhat, KWS2_NOTIFY_INIT_COMPLETE);
    // Carries the engine's own init result, apart from the return value of InitEngine.
    EXPECT_EQ(done->mArg2, 0);
    EXPECT_EQ(done->mSource, MSG_SOURCE_KWS2);
}

TEST_F(Kws2AdapterTest, RefusedInitFailsButKeepsTheEngine)
{
    WakeupTest::LogCapture logs;
    KwsScript::SetInitResult(-1);
    // The engine's -1 is not passed on: the adapter reports a refused init with its own code, -3.
    EXPECT_EQ(mAdapter.InitEngine("{}", mListener), -3);
    EXPECT_TRUE(logs.Has(VEX_LOG_ERROR, "VQX Kws2Adapter", "Asr init failed"));
    mAdapter.DestroyEngine();
    auto calls = KwsScript::Calls();
    // SetListener, Init and then DestroyEngine, which still reaches engine 1. A refused init
    // therefore leaves an engine that has to be destroyed.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].operation, "DestroyEngine");
    EXPECT_EQ(calls[2].engine, 1u);
}

TEST_F(Kws2AdapterTest, SecondInitEngineReleasesTheFirstAndRegistersOnTheNew)
{
    ASSERT_EQ(mAdapter.InitEngine("{}", mListener), 0);
    // Takes the first engine's notification off the queue, so that the next one received must
    // belong to the second.
    EXPECT_EQ(Receive()->mWhat, KWS2_NOTIFY_INIT_COMPLETE);
    // Affects only the notification that follows: InitEngine still returns 0, and the -4 arrives
    // later in mArg2.
    KwsScript::SetInitComplete(-4);
    ASSERT_EQ(mAdapter.InitEngine("{}", mListener), 0);
    EXPECT_EQ(KwsScript::LiveEngines(), 1);
    std::shared_ptr<Message> second = Receive();
    EXPECT_EQ(second->mWhat, KWS2_NOTIFY_INIT_COMPLETE);
    EXPECT_EQ(second->mArg2, -4);
    mAdapter.StopRecognize();
    auto calls = KwsScript::Calls();
    // Two calls for each init plus the StopRecognize. Replacing the first engine adds no
    // DestroyEngine call to the log, yet one live engine remains.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[2].operation, "SetListener");
    EXPECT_EQ(calls[2].engine, 2u);
    EXPECT_EQ(calls[4].engine, 2u);
}

TEST_F(Kws2AdapterTest, NotificationsArriveInOrderAndTheDroppedIdNever)
{
    ASSERT_EQ(mAdapter.InitEngine("{}", mListener), 0);
    // Each queued answer belongs to one end mark: the first SetBufferEnd releases these three
    // notifications and the second the one below.
    KwsScript::QueueEndMarkAnswer({{KWS2_NOTIFY_PASS_3, 0, 0, ""}, {KWS2_NOTIFY_DROPPED_4, 0, 0, ""},
        {KWS2_NOTIFY_GET_BORDER, 0, 0, "{\"result_type\":\"wakeup\"}"}});
    KwsScript::QueueEndMarkAnswer({{KWS2_NOTIFY_FINAL_RESULT, 0, 0, "{\"result_type\":\"no_speech\"}"}});
    mAdapter.SetBufferEnd();
    mAdapter.SetBufferEnd();
    // Raised by the engine on its own, without an adapter call before it.
    ASSERT_TRUE(KwsScript::Emit({KWS2_NOTIFY_CLOUD_REPORT, 0, 0, "{}"}));

    // The dropped id would sit between PASS_3 and GET_BORDER. Comparing the order without a gap
    // shows that it was filtered out, not merely late.
    const uint32_t expected[] = {KWS2_NOTIFY_INIT_COMPLETE, KWS2_NOTIFY_PASS_3, KWS2_NOTIFY_GET_BORDER,
        KWS2_NOTIFY_FINAL_RESULT, KWS2_NOTIFY_CLOUD_REPORT};
    for (uint32_t what : expected) {
        std::shared_ptr<Message> msg = Receive();
        EXPECT_EQ(msg->mWhat, what);
        EXPECT_EQ(msg->mSource, MSG_SOURCE_KWS2);
    }
}

TEST_F(Kws2AdapterTest, FullQueueDropsNotificationsWithoutBlockingTheEngine)
{
    ASSERT_EQ(mAdapter.InitEngine("{}", mListener), 0);
    // The init notification must have arrived and been taken out, otherwise the queue would not
    // have room for all the fillers.
    ASSERT_TRUE(KwsScript::WaitForCallbacks());
    EXPECT_EQ(Receive()->mWhat, KWS2_NOTIFY_INIT_COMPLETE);
    // Fillers carry the ids 1000 to 1199, so order and completeness can be checked when they come
    // out.
    for (uint32_t i = 0; i < ENGINE_QUEUE_CAPACITY; ++i) {
        ASSERT_TRUE(mQueue->SendMsg(std::make_shared<Message>(1000 + i)));
    }
    KwsScript::QueueEndMarkAnswer(std::vector<Notification>(5, {KWS2_NOTIFY_PASS_6, 0, 0, ""}));
    mAdapter.SetBufferEnd();
    // Nobody reads the queue at this point, so the callbacks can finish only if the listener gives
    // up on a full queue instead of waiting for room.
    EXPECT_TRUE(KwsScript::WaitForCallbacks());
    for (uint32_t i = 0; i < ENGINE_QUEUE_CAPACITY; ++i) {
        EXPECT_EQ(Receive()->mWhat, 1000 + i);
    }
    // A marker with its own id: a notification that had slipped in would come out ahead of it.
    ASSERT_TRUE(mQueue->SendMsg(std::make_shared<Message>(1)));
    EXPECT_EQ(Receive()->mWhat, 1u);  // none of the five got in
}

TEST_F(Kws2AdapterTest, PhraseCheckLimitsAndRecord)
{
    WakeupTest::LogCapture logs;
    // Refused because InitParams has not run yet and there is no parameter record.
    EXPECT_EQ(mAdapter.CheckPhraseValid(mInfo), -1);
    EXPECT_TRUE(logs.Has(VEX_LOG_ERROR, "VQX Kws2Adapter", "invalid params"));
    Initialise();

    // A default phrase is accepted as it stands: the exclamation mark survives and the engine is
    // not asked.
    mInfo->mIsDefaultPhrase = true;
    mParams->mPhrase = "青穗!";
    EXPECT_EQ(mAdapter.CheckPhraseValid(mInfo), 0);
    EXPECT_EQ(mParams->mPhrase, "青穗!");
    EXPECT_TRUE(KwsScript::Calls("CheckPhraseValid").empty());
    mInfo->mIsDefaultPhrase = false;

    std::string longest;
    // The character takes three bytes in UTF-8, so a hundred of them make 300 bytes, and the added
    // "a" makes 301.
    for (int i = 0; i < 100; ++i) {
        longest += "青";
    }
    mParams->mPhrase = longest + "a";
    EXPECT_EQ(mAdapter.CheckPhraseValid(mInfo), -1);
    // The limit counts bytes, and it does so before normalising, which would replace the "a" with
    // a three-byte character.
    EXPECT_TRUE(logs.Has(VEX_LOG_ERROR, "VQX Kws2Adapter", "wakeup phrase size 301, not support"));
    mParams->mPhrase = longest;
    // At exactly 300 bytes the phrase reaches the engine, whose own code comes back unchanged.
    KwsScript::SetPhraseCheck(-7);
    EXPECT_EQ(mAdapter.CheckPhraseValid(mInfo), -7);

    mInfo->mFeatures[FEATURE_MULTI_CMDS] = true;
    mInfo->mFeatures[FEATURE_CONF_UPGRADE] = true;
    mInfo->mFeatures[FEATURE_KWS_NODES_900] = true;
    mInfo->mFeatures[FEATURE_UNENCRYPTED] = true;
    // Fields only a lexicon build fills.
    mInfo->mLanguage = 1;
    mInfo->mLanguageDir = "en";
    mInfo->mInsertSil = true;
    mInfo->mEnrollFstIndex = 2;
    mInfo->mNnetType = 5;
    mInfo->mNnet3Off = 0;
    mInfo->mUserWord = "小青";
    mParams->mPhrase = "你好,青穗!";
    KwsScript::SetPhraseCheck(0);
    EXPECT_EQ(mAdapter.CheckPhraseValid(mInfo), 0);
    auto checks = KwsScript::Calls("CheckPhraseValid");
    // The 300-byte phrase and this one; the default phrase and the 301-byte one were settled
    // without the engine.
    ASSERT_EQ(checks.size(), 2u);
    const auto &sent = checks[1].lexicon;
    EXPECT_EQ(sent.mPhrase, "你好青穗");
    // The normalised phrase is also written back into the shared record, so later calls work with
    // the shorter text.
    EXPECT_EQ(mParams->mPhrase, "你好青穗");
    EXPECT_EQ(sent.mResPath, mParams->mDictPath);
    EXPECT_EQ(sent.mFstDir, mParams->mWorkPath + "ap_fst/");
    EXPECT_EQ(sent.mUserDataDir, mParams->mWorkPath);
    EXPECT_EQ(sent.mAcousticModel, mParams->mResPath + WakeupConf::GetApAcousticModelBin());
    // Depends on the features set above: without any, the check sends GetCmdList instead, as the
    // next test shows.
    EXPECT_EQ(sent.mCmdList, WakeupConf::GetCmdListNormal());
    EXPECT_TRUE(sent.mEnabled);
    EXPECT_TRUE(sent.mConfUpgrade);
    EXPECT_TRUE(sent.mKwsNodes900);
    EXPECT_TRUE(sent.mPlainModel);
    EXPECT_EQ(sent.mAsrScene, 0);
    EXPECT_TRUE(sent.mPhrases.empty());
    // The preset build fields, such as index 2 and type 5, must not leak into a phrase check, so
    // they are compared with an untouched LexiconInfo.
    const AudioEngine::Speech::Asr::LexiconInfo defaults;
    EXPECT_EQ(sent.mLanguage, defaults.mLanguage);
    EXPECT_EQ(sent.mLanguageDir, defaults.mLanguageDir);
    EXPECT_EQ(sent.mInsertSil, defaults.mInsertSil);
    // The unencrypted switch is on, yet in a phrase check it shows up only as mPlainModel; a
    // lexicon build sets both.
    EXPECT_EQ(sent.mUnencrypted, defaults.mUnencrypted);
    EXPECT_EQ(sent.mEnrollFstIndex, defaults.mEnrollFstIndex);
    EXPECT_EQ(sent.mNnetType, defaults.mNnetType);
    EXPECT_EQ(sent.mNnet3Off, defaults.mNnet3Off);
    EXPECT_EQ(sent.mUserWord, defaults.mUserWord);
    EXPECT_EQ(sent.mReservedPath, defaults.mReservedPath);
    EXPECT_EQ(sent.mReservedValue, defaults.mReservedValue);

    // Conversion upgrade without the unencrypted switch: the model is not plain.
    mInfo->mFeatures[FEATURE_UNENCRYPTED] = false;
    EXPECT_EQ(mAdapter.CheckPhraseValid(mInfo), 0);
    EXPECT_FALSE(KwsScript::Calls("CheckPhraseValid").back().lexicon.mPlainModel);
}

TEST_F(Kws2AdapterTest, PhraseShortenedByTheEngineReplacesTheRecordOnlyWhenItsLengthDiffers)
{
    Initialise();
    WakeupTest::LogCapture logs;
    mParams->mPhrase = "青穗青穗";
    // Other characters but the same 12 bytes, so the adapter sees no shortening and keeps its own
    // phrase without a warning.
    KwsScript::SetPhraseCheck(0, std::string("穗穗青青"));
    EXPECT_EQ(mAdapter.CheckPhraseValid(mInfo), 0);
    EXPECT_EQ(mParams->mPhrase, "青穗青穗");
    EXPECT_FALSE(logs.Has("too many phones, wake up words are cut"));
    // Now 6 bytes against 12: the engine's text replaces the record, and a warning tells that the
    // phrase was cut.
    KwsScript::SetPhraseCheck(0, std::string("青穗"));
    EXPECT_EQ(mAdapter.CheckPhraseValid(mInfo), 0);
    EXPECT_EQ(mParams->mPhrase, "青穗");
    EXPECT_TRUE(logs.Has(VEX_LOG_WARN, "VQX Kws2Adapter", "too many phones, wake up words are cut"));
    EXPECT_EQ(KwsScript::Calls("CheckPhraseValid")[0].lexicon.mCmdList, WakeupConf::GetCmdList());
}

TEST_F(Kws2AdapterTest, PhraseCheckWithoutEngineStillNormalises)
{
    mConfig.Write("wakeup_config.json", "{}");
    mParams->mResPath = mConfig.Path();
    ASSERT_TRUE(mAdapter.InitParams(mParams, mInfo));
    // The letter becomes 诶 and the digit 一, while the space and the exclamation mark are dropped.
    // This happens before the missing engine gives the -1, so even a failed check changes the
    // record.
    mParams->mPhrase = "小a1 !";
    EXPECT_EQ(mAdapter.CheckPhraseValid(mInfo), -1);
    EXPECT_EQ(mParams->mPhrase, "小诶一");
}

TEST_F(Kws2AdapterTest, LexiconBuildGoesToTheSceneDirectory)
{
    EXPECT_FALSE(mAdapter.UpdateLexiconSync(mInfo));  // no parameter record yet
    Initialise();
    // This scene builds into mLexiconPath under boundary_wakeup names, while the normal scene
    // below uses ap_fst in the work directory.
    mInfo->mScene = MULTI_SCENE_HIGH_POWER;
    mInfo->mPhrases = {"一", "二"};
    mInfo->mCmdList = "/cmd.txt";
    mInfo->mUserWord = "小青";
    mInfo->mEnrollFstIndex = 2;
    mInfo->mFeatures[FEATURE_UNENCRYPTED] = true;
    EXPECT_TRUE(mAdapter.UpdateLexiconSync(mInfo));
    EXPECT_TRUE(Exists(mParams->mLexiconPath + "boundary_wakeup.fst"));
    EXPECT_TRUE(Exists(mParams->mLexiconPath + "boundary_wakeup_addr_map.txt"));

    mInfo->mScene = MULTI_SCENE_NORMAL;
    mInfo->mLanguage = 1;
    mInfo->mLanguageDir = "en";
    EXPECT_TRUE(mAdapter.UpdateLexiconSync(mInfo));
    EXPECT_TRUE(Exists(mParams->mWorkPath + "ap_fst/wakeup.fst"));

    auto builds = KwsScript::Calls("UpdateLexiconSync");
    // The call made before the parameter record existed failed without reaching the engine.
    ASSERT_EQ(builds.size(), 2u);
    const auto &first = builds[0].lexicon;
    // The scene id plus 401, so this scene has the id 6; the normal scene has 0 and gives the 401
    // below.
    EXPECT_EQ(first.mAsrScene, 407);
    EXPECT_EQ(first.mAcousticModel, mParams->mResPath + WakeupConf::GetApAcousticModelBin());
    EXPECT_EQ(first.mUserDataDir, mParams->mWorkPath);
    EXPECT_TRUE(first.mEnabled);
    EXPECT_FALSE(first.mConfUpgrade);
    EXPECT_FALSE(first.mKwsNodes900);
    EXPECT_EQ(first.mFstDir, mParams->mLexiconPath);
    EXPECT_EQ(first.mResPath, mParams->mDictPath);
    EXPECT_EQ(first.mPhrases, (std::vector<std::string>{"一", "二"}));
    EXPECT_EQ(first.mCmdList, "/cmd.txt");
    EXPECT_EQ(first.mUserWord, "小青");
    EXPECT_EQ(first.mEnrollFstIndex, 2);
    // Not set by this test: this value and the next two are what an untouched Kws2Info brings into
    // a build.
    EXPECT_EQ(first.mNnetType, 3);
    EXPECT_EQ(first.mNnet3Off, 1);
    EXPECT_TRUE(first.mInsertSil);
    EXPECT_TRUE(first.mUnencrypted);
    EXPECT_TRUE(first.mPlainModel);
    EXPECT_EQ(first.mPhrase, mParams->mPhrase);
    const auto &second = builds[1].lexicon;
    EXPECT_EQ(second.mAsrScene, 401);
    // With language 1 the dictionary comes from the language's folder under the resource path, not
    // from mDictPath as in the first build.
    EXPECT_EQ(second.mResPath, mParams->mResPath + "/en/condict/");
    EXPECT_EQ(second.mLanguage, 1);
    EXPECT_EQ(second.mLanguageDir, "en");

    // The same request that has just succeeded, so the false comes from the engine's answer alone.
    KwsScript::SetLexiconOutcome(LexiconOutcome::FAIL);
    EXPECT_FALSE(mAdapter.UpdateLexiconSync(mInfo));
}

TEST(Kws2AdapterScene, ScenarioNumbersAreSceneIdsPlus401)
{
    // The conversion needs neither parameters nor an engine.
    Kws2Adapter adapter;
    EXPECT_EQ(adapter.ConvertToAsrScene(0), 401);
    EXPECT_EQ(adapter.ConvertToAsrScene(18), 419);
}

}  // namespace
