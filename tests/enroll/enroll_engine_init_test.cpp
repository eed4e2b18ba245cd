// Each failing step of the enrolment engine's initialisation, and the Init after it.
#include <cstdio>
#include <functional>

#include "enroll/enroll_engine_fixture.h"
#include "enroll/enroll_engine_peer.h"
#include "support/log_capture.h"

namespace {
using namespace AudioEngine::Wakeup;
using namespace WakeupTest;
using AudioEngine::Enroll::EnrollEngineTestPeer;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Speech::Asr::Testing::LexiconOutcome;
using AudioEngine::Vpr::Testing::VprScript;

// Runs one engine through a table of failing Init steps, then looks at a refused clone and at the
// requests a good Init sends. Init answers in two ways: by its return value and, once it has
// accepted the call, by an init event that arrives later. The voice print and keyword scripts keep
// their settings outside the engine, so a step broken by one case stays broken until that case
// repairs it. All cases share one engine and one listener, which is why their events add up over
// the loop.
class EnrollEngineInitTest : public EnrollEngineFixture {};

TEST_F(EnrollEngineInitTest, EachFailingStepGivesItsResultAndTheNextInitWorks)
{
    struct Case {
        const char *name;
        std::function<void()> breakStep;
        int initResult;        // of Init itself
        int eventReason;       // of the init event that follows an accepted Init; 0: none expected
        const char *log;
        // Undoes breakStep, because the good Init that follows uses the same directories and
        // scripts. It is empty where nothing lasts: the null record, and the queued lexicon
        // failure, which the failing Init uses up.
        std::function<void()> repair;
        bool nullRecord = false;
    };
    const std::string config = "res/wakeup_config.json";
    // The first five cases are refused by Init itself and send no event. The last four are
    // accepted and fail later, so Init returns ERR_OK and the reason comes in param2.
    const Case cases[] = {
        {"null record", [] {}, ERR_INIT_FAILED, 0, "init fail params is null", [] {}, true},
        {"missing directory",
            [&] {
                // A directory can be removed only when it is empty, so its .keep file has to go
                // first.
                std::remove(mDirs.File("vpr_data/.keep").c_str());
                std::remove(mDirs.File("vpr_data").c_str());
            },
            ERR_INIT_FAILED, 0, "init failed, invalid params", [&] { mDirs.Write("vpr_data/.keep", ""); }},
        {"configuration not JSON", [&] { mDirs.Write(config, "not json"); }, ERR_INIT_FAILED, 0,
            "kws2 init params failed", [&] { mDirs.Write(config, "{}"); }},
        {"voice print refuses", [] { VprScript::SetInitResult(-4); }, ERR_FAILED, 0, "vpr init faild, ret -4",
            [] { VprScript::SetInitResult(0); }},
        {"pruner refuses", [] { KwsScript::SetPrunerCreateResult(false); }, ERR_FAILED, 0, "ac create failed",
            [] { KwsScript::SetPrunerCreateResult(true); }},
        {"keyword engine refuses", [] { KwsScript::SetInitResult(-1); }, ERR_OK, ERR_INIT_FAILED,
            "kws2 init engine fail", [] { KwsScript::SetInitResult(0); }},
        {"keyword engine fails to start", [] { KwsScript::SetInitComplete(7); }, ERR_OK, ERR_KWS2_INIT_FAILED,
            "Init kws2 failed", [] { KwsScript::SetInitComplete(0); }},
        {"phrase refused", [] { KwsScript::SetPhraseCheck(-1); }, ERR_OK, ERR_KWS2_INIT_FAILED,
            "Check phrase failed", [] { KwsScript::SetPhraseCheck(0); }},
        {"enrolment lexicon fails", [] { KwsScript::QueueLexiconOutcome(LexiconOutcome::FAIL); }, ERR_OK,
            ERR_KWS2_INIT_FAILED, "Make fst failed", [] {}},
    };
    // Running total over all cases: a refused case adds one event, that of its good Init, and an
    // accepted one adds two, so nine cases end at 5 + 8 = 13.
    size_t initEvents = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture logs;
        c.breakStep();
        WakeupEngineParams record = MakeParams();
        EXPECT_EQ(mEngine->Init(c.nullRecord ? nullptr : &record), c.initResult);
        if (c.eventReason != 0) {
            auto events = mListener->WaitFor(ENROLL_EVENT_INIT_RESULT, ++initEvents);
            ASSERT_EQ(events.size(), initEvents);
            EXPECT_EQ(events.back().param1, 0);
            EXPECT_EQ(events.back().param2, c.eventReason);
        }
        EXPECT_TRUE(logs.Has(c.log));
        // Read after the wait, since an accepted Init can return before the failing step has run.
        EXPECT_EQ(EnrollEngineTestPeer::State(*mEngine), ENROLL_STATE_FAILED);
        c.repair();
        WakeupEngineParams good = MakeParams();
        ASSERT_EQ(mEngine->Init(&good), ERR_OK);
        auto events = mListener->WaitFor(ENROLL_EVENT_INIT_RESULT, ++initEvents);
        // The exact count also catches an event sent by a refused Init: after the null record the
        // total must be 1, not 2.
        ASSERT_EQ(events.size(), initEvents);
        EXPECT_EQ(events.back().param1, 1);
        // Ends the enrolment just opened, before the next case breaks a step and calls Init on the
        // same engine.
        mEngine->Cancel();
    }
}

TEST_F(EnrollEngineInitTest, CloneWithoutUsableCloneFilesFailsTheInit)
{
    LogCapture logs;
    // Has to come before Init, which does the cloning and gives its failure in the return value.
    mEngine->SetParameter("clone=true");
    EXPECT_EQ(mEngine->Init(&mRecord), ERR_INIT_FAILED);
    EXPECT_TRUE(logs.Has("clone enroll files failed"));
    EXPECT_EQ(EnrollEngineTestPeer::State(*mEngine), ENROLL_STATE_FAILED);
}

TEST_F(EnrollEngineInitTest, InitTextNamesTheEnrolmentScenarioAndTheWorkLexiconDirectory)
{
    InitReady();
    auto vprInits = VprScript::Calls("Init");
    ASSERT_EQ(vprInits.size(), 1u);
    EXPECT_EQ(vprInits[0].source, AudioEngine::Speech::Utils::MSG_SOURCE_VPR_ENROLL);
    EXPECT_EQ(vprInits[0].init.mMode, 1);
    EXPECT_EQ(vprInits[0].init.mWakeupWord, "Default");
    EXPECT_EQ(vprInits[0].init.mModelDir, mRecord.mVprModelPath);
    auto inits = KwsScript::Calls("Init");
    ASSERT_EQ(inits.size(), 1u);
    const Json::Value &text = inits[0].json;
    EXPECT_EQ(text["scenario_type"].asInt(), 7);
    // The parts are joined without a slash, so the work path must end in one.
    EXPECT_EQ(text["lexicon_path"].asString(), EnrollEngineTestPeer::WorkPath(*mEngine) + "ap_fst/");
    EXPECT_EQ(text["res_path"].asString(), mRecord.mResPath);
    auto builds = KwsScript::Calls("UpdateLexiconSync");
    // A plain Init builds a single lexicon, so the builds of a later commit have to be counted
    // from after it.
    ASSERT_EQ(builds.size(), 1u);
    EXPECT_EQ(builds[0].lexicon.mAsrScene, 401);
}

}  // namespace
