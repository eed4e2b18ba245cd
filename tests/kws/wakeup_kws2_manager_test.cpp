/*
 * Checks the manager's control path by reading the JSON texts and calls that the scripted library
 * recorded. Init loads the configuration, ProcessInit sends the init text, Start sends settings
 * and then the start text, and Release destroys the engine; a step taken out of turn fails or
 * sends nothing. Cases that need a clean state build their own manager and restart the script,
 * while the others use the fixture's manager, where Sent() leaves out the calls made by
 * Initialise.
 */
#include "kws/wakeup_kws2_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kws2_manager_fixture.h"
#include "support/log_capture.h"
#include "vex_log.h"

namespace {
using namespace AudioEngine::Wakeup;
using WakeupTest::Compact;
using WakeupTest::KwsScript;

class WakeupKws2ManagerTest : public WakeupTest::Kws2ManagerFixture {
protected:
    // Expects exactly one Init since the script began, so loops must restart the script for each
    // case. The size check does not stop the test, hence the null value for an empty record
    // instead of calling back() on it.
    Json::Value InitJson() const
    {
        auto inits = KwsScript::Calls("Init");
        EXPECT_EQ(inits.size(), 1u);
        return inits.empty() ? Json::Value() : inits.back().json;
    }
};

TEST_F(WakeupKws2ManagerTest, InitTextCarriesPathsSceneAndSwitches)
{
    mParams->mChannels = 4;
    Enable({FEATURE_THIRD_PLATFORM, FEATURE_DRV_COMPOSITE});
    Initialise(MULTI_SCENE_DRIVE_MODE);
    Json::Value init = InitJson();
    EXPECT_EQ(init["scenario_type"].asInt(), 402);
    EXPECT_EQ(init["res_path"].asString(), mRes.Path());
    EXPECT_EQ(init["lexicon_path"].asString(), mParams->mLexiconPath);
    EXPECT_EQ(init["acousticsModel"].asString(), mRes.Path() + "/acoustic.mdl");
    EXPECT_EQ(init["data_path"].asString(), mParams->mWorkPath);
    EXPECT_EQ(init["channel_cnt"].asInt(), 4);
    EXPECT_TRUE(init["support_decoder_composite"].asBool());
    EXPECT_TRUE(init["kws2_support_e2e"].asBool());
    EXPECT_TRUE(init["paltform_feature"].asBool());
    EXPECT_EQ(init["DecoderType"].asInt(), 0);
    // Asked with isMember, because indexing a non-const Json::Value with an absent key would
    // insert a null member and hide the difference between absent and false.
    EXPECT_FALSE(init.isMember("user_defined"));
    EXPECT_TRUE(mManager.GetKws2Info(KWS2_INFO_DEFAULT_LANGUAGE));
}

// Another language takes its resources from the directory named by mArea, and that path ends in a
// slash, unlike the plain resource path expected for the default language.
TEST_F(WakeupKws2ManagerTest, InitTextForAnotherLanguageUsesTheLanguageDirectory)
{
    mFeatures.mLanguage = 1;
    mFeatures.mArea = "DEFAULT";
    Initialise();
    EXPECT_EQ(InitJson()["res_path"].asString(), mRes.Path() + "/DEFAULT/");
    EXPECT_FALSE(mManager.GetKws2Info(KWS2_INFO_DEFAULT_LANGUAGE));
}

// Two conditions work separately: wakeup_config_user.json decides whether the key is present, and
// the phrase decides its value. With the file, 青穗青穗 gives false and 你好小青 gives true; without it
// the key is left out even for 你好小青.
TEST_F(WakeupKws2ManagerTest, UserDefinedKeyFollowsTheUserConfigurationAndThePhrase)
{
    struct Case {
        bool userConfig;
        std::string phrase;
        const char *expected;  // "absent", "true" or "false"
    };
    const Case cases[] = {
        {false, "你好小青", "absent"},
        {true, "青穗青穗", "false"},
        {true, "你好小青", "true"},
    };
    for (const auto &c : cases) {
        // A new directory per case, since a user configuration left by one case would count for
        // the next. It is declared before the manager and so outlives it.
        WakeupTest::TempDir res;
        res.Write("wakeup_config.json", WakeupTest::MANAGER_CONFIG);
        if (c.userConfig) {
            res.Write("wakeup_config_user.json", "{}");
        }
        mParams->mResPath = res.Path();
        mParams->mPhrase = c.phrase;
        KwsScript::Begin();
        WakeupKws2Manager manager;
        ASSERT_TRUE(manager.Init(mFeatures, mParams));
        ASSERT_TRUE(manager.ProcessInit(mFeatures, mParams, mQueue, nullptr));
        Json::Value init = InitJson();
        std::string got = init.isMember("user_defined") ? (init["user_defined"].asBool() ? "true" : "false") : "absent";
        EXPECT_EQ(got, c.expected) << c.phrase;
    }
}

// The conformer switch gives type 6 only with the phrase 青穗青穗; with 你好小青 it falls back to 0, or to
// 1 if the NNET3 switch is on as well. Composite support is separate from the type:
// FEATURE_LP_DNN_E2E and FEATURE_DTW_ENABLE turn it on here while the type stays 0, and
// FEATURE_PC_DNN_E2E does not.
TEST_F(WakeupKws2ManagerTest, DecoderTypeAndCompositeSupportFollowTheSwitches)
{
    struct Case {
        std::vector<WakeupFeatures> features;
        std::string phrase;
        int decoderType;
        bool composite;
    };
    const Case cases[] = {
        {{}, "青穗青穗", 0, false},
        {{FEATURE_CONFORMER_ENABLE}, "青穗青穗", 6, false},
        {{FEATURE_CONFORMER_ENABLE}, "你好小青", 0, false},
        {{FEATURE_CONFORMER_ENABLE, FEATURE_NNET3_ENABLE}, "你好小青", 1, false},
        {{FEATURE_NNET3_ENABLE}, "青穗青穗", 1, false},
        {{FEATURE_LP_DNN_E2E}, "青穗青穗", 0, true},
        {{FEATURE_DTW_ENABLE}, "青穗青穗", 0, true},
        {{FEATURE_PC_DNN_E2E}, "青穗青穗", 0, false},
    };
    for (const auto &c : cases) {
        FeaturesController features;
        for (auto id : c.features) {
            features.SetFeature(id, true);
        }
        mParams->mPhrase = c.phrase;
        KwsScript::Begin();
        WakeupKws2Manager manager;
        ASSERT_TRUE(manager.Init(features, mParams));
        EXPECT_EQ(manager.GetKws2DecoderType(mParams), c.decoderType) << c.phrase;
        ASSERT_TRUE(manager.ProcessInit(features, mParams, mQueue, nullptr));
        Json::Value init = InitJson();
        EXPECT_EQ(init["DecoderType"].asInt(), c.decoderType) << c.phrase;
        EXPECT_EQ(init["support_decoder_composite"].asBool(), c.composite) << c.phrase;
    }
}

// Start sends enable_dbnorm first, except in scenes 3, 4, 6 and 7, then skip_frame, then the start
// text, whose scenario_type is the scene plus 401. Scenes 0, 6 and 7 take the phone count from the
// level, 5, 6 or 7 for levels 1 to 3. Scenes 1 to 5 use a fixed 2 and add the relative count,
// whatever the level.
TEST_F(WakeupKws2ManagerTest, StartSendsDbNormSkipFrameAndTheStartTextPerScene)
{
    struct Case {
        int scene;
        int level;
        bool dbNorm;
        int unconf;
        int relative;  // -1: absent
    };
    const Case cases[] = {
        {0, 3, true, 7, -1},
        {0, 1, true, 5, -1},
        {1, 3, true, 2, 2},
        {2, 2, true, 2, 2},
        {3, 2, false, 2, 2},
        {4, 2, false, 2, 2},
        {5, 2, true, 2, 2},
        {6, 1, false, 5, -1},
        {7, 2, false, 6, -1},
        {0, 0, true, 6, -1},  // a level outside 1..3 is refused: the current level (2) stays
        {0, 9, true, 6, -1},
    };
    for (const auto &c : cases) {
        KwsScript::Begin();
        WakeupKws2Manager manager;
        manager.SetScene(c.scene);
        ASSERT_TRUE(manager.Init(mFeatures, mParams));
        ASSERT_TRUE(manager.ProcessInit(mFeatures, mParams, mQueue, nullptr));
        // Calls() returns the whole record, init included, so the calls made by Start are those
        // after this count.
        size_t before = KwsScript::Calls().size();
        manager.Start(mFeatures, c.level);
        auto all = KwsScript::Calls();
        std::vector<WakeupTest::RecordedCall> calls(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        size_t at = 0;
        if (c.dbNorm) {
            ASSERT_GT(calls.size(), at);
            EXPECT_EQ(Compact(calls[at++].json), R"({"enable_dbnorm":0})") << c.scene;
        }
        // The exact size both rules out extra calls and guards the two index reads below; at is 1
        // if enable_dbnorm came first, otherwise 0.
        ASSERT_EQ(calls.size(), at + 2) << c.scene;
        EXPECT_EQ(Compact(calls[at].json), R"({"skip_frame":false})");
        const Json::Value &start = calls[at + 1].json;
        EXPECT_EQ(calls[at + 1].operation, "StartRecognize");
        EXPECT_EQ(start["scenario_type"].asInt(), c.scene + 401);
        EXPECT_FALSE(start["half_model"].asBool());
        EXPECT_EQ(start["language_type"].asInt(), 0);
        EXPECT_EQ(start["unconf_phone_num"].asInt(), c.unconf) << c.scene << " level " << c.level;
        EXPECT_EQ(start.isMember("unconf_phone_num_relative") ? start["unconf_phone_num_relative"].asInt() : -1,
            c.relative) << c.scene;
    }
}

// A refused level leaves the current one in force: after level 3, neither 4 nor -1 changes it, so
// the last start still carries 7 phones.
TEST_F(WakeupKws2ManagerTest, LevelsOutsideTheTableAreRefusedWithAWarning)
{
    Initialise();
    mManager.Start(mFeatures, 3);
    WakeupTest::LogCapture logs;
    Mark();
    mManager.SetAsrSensibility(4);
    EXPECT_TRUE(Sent().empty());
    mManager.Start(mFeatures, -1);
    EXPECT_EQ(KwsScript::Calls("StartRecognize").back().json["unconf_phone_num"].asInt(), 7);
    EXPECT_EQ(logs.Count("sensibility level 4 is out of range"), 1U);
    EXPECT_TRUE(logs.Has(5, "VQX WakeupKws2Manager", "sensibility level -1 is out of range"));
}

// The switches are read from the features passed to each Start, so turning screenoff off takes
// effect at the next start without a new Init.
TEST_F(WakeupKws2ManagerTest, NativeBindNeedsTheScreenOffSwitchToo)
{
    Initialise();
    Enable({FEATURE_NATIVE_BIND});
    mManager.Start(mFeatures, 2);
    EXPECT_TRUE(KwsScript::Calls("StartRecognize").back().json["native_bind"].asBool());
    mFeatures.FeaturesConfig("screenoff=false");
    mManager.Start(mFeatures, 2);
    EXPECT_FALSE(KwsScript::Calls("StartRecognize").back().json["native_bind"].asBool());
}

// Scene 6 differs between the two ways in: SetAsrSensibility sends the fixed 2 there, while Start
// takes the count from the level. For scenes 0 and 7 both use the table, so level 3 gives 7.
TEST_F(WakeupKws2ManagerTest, SensibilityUsesTheTableOnlyInScenesZeroAndSeven)
{
    const std::pair<int, int> cases[] = {{0, 7}, {7, 7}, {6, 2}, {1, 2}};
    for (const auto &c : cases) {
        mManager.SetScene(c.first);
        Initialise(c.first);
        mManager.SetAsrSensibility(3);
        EXPECT_EQ(Sent(), (std::vector<std::string> {"{\"unconf_phone_num\":" + std::to_string(c.second) + "}"}))
            << c.first;
    }
}

// With a false second argument SetSkip sends its text at once. With true it sends nothing and the
// value replaces the usual false in the next start's skip_frame, which is entry 1 because
// enable_dbnorm comes before it.
TEST_F(WakeupKws2ManagerTest, PassThroughOperationsSendTheirTexts)
{
    Initialise();
    mManager.SetSkip(true, false);
    mManager.SetSkip(true, true);  // deferred: sent by the next start
    mManager.SetSupportUnconfWord(true);
    mManager.SetCloudSwitch(false);
    mManager.SetJsonParams(R"({"ReportSwitch":1})");
    mManager.Cancel();
    mManager.Stop();
    EXPECT_TRUE(mManager.CheckPhrase());
    EXPECT_EQ(Sent(), (std::vector<std::string> {R"({"skip_frame":true})", R"({"UnconfidentWord":true})",
        R"({"CloudSwitch":false})", R"({"ReportSwitch":1})", "CancelRecognize", "StopRecognize", "CheckPhraseValid"}));
    Mark();
    mManager.Start(mFeatures, 2);
    EXPECT_EQ(Sent()[1], R"({"skip_frame":true})");
    KwsScript::SetCloudReportData(2, 1, {9, 8, 7});
    int length = 0;
    EXPECT_NE(mManager.GetCloudReportData(2, 1, length), nullptr);
    EXPECT_EQ(length, 3);
}

// Release before Init reaches no library function, and after Init it sends DestroyEngine once
// however often it is repeated. A released manager also ignores Start, so the record stays at one
// entry.
TEST_F(WakeupKws2ManagerTest, OperationsBeforeInitOrAfterReleaseLogAndSendNothing)
{
    WakeupTest::LogCapture logs;
    EXPECT_FALSE(mManager.ProcessInit(mFeatures, mParams, mQueue, nullptr));
    EXPECT_FALSE(mManager.CheckPhrase());
    mManager.Start(mFeatures, 2);
    EXPECT_TRUE(logs.Has(VEX_LOG_ERROR, "VQX WakeupKws2Manager", "process init fail, state error"));
    EXPECT_TRUE(logs.Has(VEX_LOG_ERROR, "VQX WakeupKws2Manager", "check phrase fail, state error"));
    EXPECT_TRUE(logs.Has(VEX_LOG_ERROR, "VQX WakeupKws2Manager", "start fail, state error"));
    mManager.Release();
    mManager.Release();
    mManager.Cancel();
    mManager.Stop();
    mManager.SetSkip(true, false);
    mManager.SetAsrSensibility(1);
    mManager.SetSupportUnconfWord(true);
    mManager.SetCloudSwitch(true);
    int length = 5;
    EXPECT_EQ(mManager.GetCloudReportData(1, 1, length), nullptr);
    EXPECT_TRUE(KwsScript::Calls().empty());

    Initialise();
    mManager.Release();
    EXPECT_EQ(Sent(), (std::vector<std::string> {"DestroyEngine"}));
    mManager.Release();
    mManager.Start(mFeatures, 2);
    EXPECT_EQ(Sent().size(), 1u);
}

// A refused init text does not spoil the manager: ProcessInit can be tried again without another
// Init.
TEST_F(WakeupKws2ManagerTest, RefusedInitTextOrPhraseFailsTheStep)
{
    KwsScript::SetInitResult(-1);
    ASSERT_TRUE(mManager.Init(mFeatures, mParams));
    EXPECT_FALSE(mManager.ProcessInit(mFeatures, mParams, mQueue, nullptr));
    KwsScript::SetInitResult(0);
    ASSERT_TRUE(mManager.ProcessInit(mFeatures, mParams, mQueue, nullptr));
    mParams->mPhrase = "你好小青";
    KwsScript::SetPhraseCheck(-1);
    EXPECT_FALSE(mManager.CheckPhrase());
    KwsScript::SetPhraseCheck(0);
    EXPECT_TRUE(mManager.CheckPhrase());
}

// A failed Init can be repeated on the same manager once the file exists. An information type the
// manager does not know, such as 9, reads as false.
TEST_F(WakeupKws2ManagerTest, InitFailsWithoutTheConfigurationAndKeepsTheEncryptFlag)
{
    WakeupTest::LogCapture logs;
    WakeupTest::TempDir empty;
    mParams->mResPath = empty.Path();
    EXPECT_FALSE(mManager.Init(mFeatures, mParams));
    EXPECT_TRUE(logs.Has(VEX_LOG_ERROR, "VQX WakeupKws2Manager", "kws2 init params failed"));

    empty.Write("wakeup_config.json", R"({"ControlParams": ["pcm_encrypt"]})");
    EXPECT_TRUE(mManager.Init(mFeatures, mParams));
    EXPECT_TRUE(mManager.GetKws2Info(KWS2_INFO_PCM_ENCRYPT));
    EXPECT_FALSE(mManager.GetKws2Info(static_cast<Kws2InfoType>(9)));
}

// The command file is looked up at each update, so adding it makes the second call succeed without
// a new Init. The first call fails before the library is reached, hence a single build, which
// lists the command words ahead of the wake-up phrase.
TEST_F(WakeupKws2ManagerTest, FailedLexiconUpdateIsLogged)
{
    WakeupTest::LogCapture logs;
    Initialise(MULTI_SCENE_HIGH_POWER);
    EXPECT_FALSE(mManager.UpdateKws2Lexicon("你好小青", mParams));  // no multi-command file
    EXPECT_TRUE(logs.Has(VEX_LOG_ERROR, "VQX WakeupKws2Manager", "update lexicon failed"));
    mDict.Write("multicmd_conf.json", R"({"cmd_word_list": ["打开空调"]})");
    EXPECT_TRUE(mManager.UpdateKws2Lexicon("你好小青", mParams));
    auto builds = KwsScript::Calls("UpdateLexiconSync");
    ASSERT_EQ(builds.size(), 1u);
    EXPECT_EQ(builds[0].lexicon.mPhrases, (std::vector<std::string> {"打开空调", "你好小青"}));
    EXPECT_EQ(builds[0].lexicon.mAsrScene, 407);
}
}  // namespace
