/*
 * Pins down which calls the engine accepts in which state and how it reports a refusal. Init
 * refuses some inputs at once through its return value, while a failure of the keyword engine
 * arrives later as an init event. Cancel takes an engine out of the failed or running state and
 * leaves it ready for another Start. The keyword engine is scripted, so a test can choose its
 * answers, send its notices at a chosen moment and count the calls that reached it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "kws_script.h"
#include "support/log_capture.h"
#include "wakeup_engine_fixture.h"

namespace {
using namespace AudioEngine::Wakeup;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Speech::Asr::Testing::ScopedKwsScript;
using WakeupTest::Event;
using WakeupTest::TestWakeupEngine;

class WakeupEngineLifecycleTest : public WakeupTest::WakeupEngineFixture {
protected:
    // As a fixture member it is constructed before SetUp and destroyed after TearDown has released
    // the engine, so it spans the whole test.
    ScopedKwsScript mScript;
};

TEST_F(WakeupEngineLifecycleTest, ListenerOnlyBeforeInit)
{
    EXPECT_EQ(mEngine->SetListener(nullptr), ERR_FAILED);
    InitEngine();
    auto other = std::make_shared<WakeupTest::RecordingListener>();
    // The refused listener must not replace the first one either: it stays empty through the start
    // and cancel below.
    EXPECT_EQ(mEngine->SetListener(other), ERR_INVALID_STATE);
    StartRecognition();
    mEngine->Cancel();
    EXPECT_TRUE(other->Events().empty());
}

TEST_F(WakeupEngineLifecycleTest, SynchronousInitRefusals)
{
    // One refused Init: prepare spoils the parameters or the engine beforehand, and log is the
    // text that tells this refusal from others with the same error code.
    struct Case {
        const char *name;
        std::function<void(WakeupEngineParams &, TestWakeupEngine &)> prepare;
        bool nullParams;
        int expected;
        const char *log;
    };
    const std::vector<Case> cases = {
        {"null record", [](WakeupEngineParams &, TestWakeupEngine &) {}, true, ERR_INIT_FAILED,
            "init fail params is null"},
        {"no phrase", [](WakeupEngineParams &p, TestWakeupEngine &) { p.mPhrase.clear(); }, false, ERR_INIT_FAILED,
            "initForRecognition, invalid params"},
        {"no frame size", [](WakeupEngineParams &p, TestWakeupEngine &) { p.mFrameBytes = 0; }, false,
            ERR_INIT_FAILED, "init fail for params"},
        {"app scene without its files",
            [](WakeupEngineParams &, TestWakeupEngine &e) { e.SetParameter(R"({"WakeupScene": 7})"); }, false,
            ERR_SCENE_RES_MISSING, "App scene res is not exist"},
        {"cancelled before init", [](WakeupEngineParams &, TestWakeupEngine &e) { e.Cancel(); }, false,
            ERR_INIT_FAILED, "not correct, already inited"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WakeupTest::LogCapture logs;
        TestWakeupEngine engine;
        // Each case gets its own copy, so a cleared phrase or frame size does not leak into the
        // next one. The engine has no listener here, as the refusal is the return value itself.
        WakeupEngineParams params = mParams;
        c.prepare(params, engine);
        EXPECT_EQ(engine.Init(c.nullParams ? nullptr : &params), c.expected);
        EXPECT_EQ(engine.CurrentState(), STATE_FAILED);
        EXPECT_TRUE(logs.Has(c.log));
        EXPECT_EQ(engine.Start(), ERR_INVALID_STATE);
    }
}

TEST_F(WakeupEngineLifecycleTest, SecondInitFailsTheEngineUntilCancel)
{
    InitEngine();
    EXPECT_EQ(mEngine->Init(&mParams), ERR_INIT_FAILED);
    EXPECT_EQ(mEngine->CurrentState(), STATE_FAILED);
    EXPECT_EQ(mEngine->Start(), ERR_INVALID_STATE);
    mEngine->Cancel();
    EXPECT_EQ(mEngine->CurrentState(), STATE_CANCELLED);
    StartRecognition();
    // One call in total: the Start refused in the failed state did not reach the keyword engine.
    EXPECT_EQ(KwsScript::Calls("StartRecognize").size(), 1u);
}

// Cancel while the keyword engine initialises, then Start: the notice that comes late reaches
// the host but leaves the running recognition, and its verification, alone.
TEST_F(WakeupEngineLifecycleTest, LateInitNoticeLeavesTheRecognitionRunning)
{
    // A late success and a late error are both tried, as neither may change the state of the
    // running recognition.
    for (int code : {0, 3}) {
        SCOPED_TRACE(code);
        KwsScript::Begin();
        // Without a scripted completion the init notice stays out until the test emits it below.
        KwsScript::SetInitComplete(std::nullopt);
        auto listener = std::make_shared<WakeupTest::RecordingListener>();
        TestWakeupEngine engine;
        ASSERT_EQ(engine.SetListener(listener), 0);
        ASSERT_EQ(engine.Init(&mParams), 0);
        engine.Cancel();
        ASSERT_EQ(engine.Start(), 0);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The notice counts as late only if the worker has already taken the start, so it is held
        // back until then.
        while ((engine.CurrentState() & STATE_RECOGNIZING) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(KwsScript::Emit({KWS2_NOTIFY_INIT_COMPLETE, 0, code, ""}));
        ASSERT_TRUE(listener->WaitFor(EVENT_INIT_RESULT));
        // The event is recorded while the worker is still handling the notice. Sync waits for the
        // engine lock, so the state is read after that handling has ended.
        engine.Sync();
        EXPECT_EQ(listener->Of(EVENT_INIT_RESULT)[0].arg1, code == 0 ? 1 : 0);
        EXPECT_EQ(engine.CurrentState(), STATE_RECOGNIZING);
        engine.Release();
    }
}

TEST_F(WakeupEngineLifecycleTest, AsynchronousInitFailures)
{
    struct Case {
        const char *name;
        std::function<void()> script;
        int reason;
    };
    const std::vector<Case> cases = {
        {"engine refuses the text", [] { KwsScript::SetInitResult(-1); }, ERR_KWS2_INIT_FAILED},
        {"init completes with an error", [] { KwsScript::SetInitComplete(3); }, ERR_KWS2_INIT_FAILED},
        {"phrase refused", [] { KwsScript::SetPhraseCheck(-1); }, ERR_KWS2_INIT_FAILED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KwsScript::Begin();
        // The failure is scripted before Init, which still returns 0 in these cases; the refusal
        // shows up in the event.
        c.script();
        auto listener = std::make_shared<WakeupTest::RecordingListener>();
        TestWakeupEngine engine;
        ASSERT_EQ(engine.SetListener(listener), 0);
        ASSERT_EQ(engine.Init(&mParams), 0);
        ASSERT_TRUE(listener->WaitFor(EVENT_INIT_RESULT));
        Event result = listener->Of(EVENT_INIT_RESULT)[0];
        EXPECT_EQ(result.arg1, 0);
        EXPECT_EQ(result.arg2, c.reason);
        EXPECT_FALSE(result.hasText);
        EXPECT_EQ(engine.CurrentState(), STATE_FAILED);
        EXPECT_EQ(engine.Start(), ERR_INVALID_STATE);
        engine.Release();
    }
}

TEST_F(WakeupEngineLifecycleTest, StartRules)
{
    EXPECT_EQ(mEngine->Start(), ERR_INVALID_STATE);
    InitEngine();
    StartRecognition();
    WakeupTest::LogCapture logs;
    // A second Start during a recognition is accepted but only logged.
    EXPECT_EQ(mEngine->Start(), ERR_OK);
    EXPECT_TRUE(logs.Has("has been started, engine state(20)"));
    std::vector<uint8_t> audio(3200, 0);
    EXPECT_EQ(mEngine->WritePCM(audio.data(), 3200), 0);
    // 3200 bytes are 100 ms of audio, handed over in one call instead of 320-byte buffers; Cancel
    // has to drop them again.
    EXPECT_EQ(mEngine->StoredPcmBytes(), 3200u);
    mEngine->Cancel();
    EXPECT_EQ(mEngine->StoredPcmBytes(), 0u);
    EXPECT_EQ(KwsScript::Calls("CancelRecognize").size(), 1u);
}

// A start that a cancel overtook before the worker took it starts nothing.
TEST_F(WakeupEngineLifecycleTest, StartOvertakenByCancelStartsNothing)
{
    InitEngine();
    WakeupTest::WorkerHold hold(*mListener);
    ASSERT_TRUE(hold.Hold());
    WakeupTest::LogCapture logs;
    // Start reports success although the held worker has not seen it yet. Cancel must come before
    // Let, or the worker could take the start first.
    EXPECT_EQ(mEngine->Start(), ERR_OK);
    mEngine->Cancel();
    hold.Let();
    // The dropped start sends no event to wait for, so the log line is the signal that the worker
    // has handled it. The state is printed in hexadecimal: 100 is the 256 that another message
    // shows for a cancelled engine.
    EXPECT_TRUE(WakeupTest::WaitForLog(logs, "start cancelled before it was handled, engine state(100)"));
    EXPECT_EQ(mEngine->CurrentState(), STATE_CANCELLED);
    EXPECT_TRUE(KwsScript::Calls("StartRecognize").empty());
    StartRecognition();
    EXPECT_EQ(KwsScript::Calls("StartRecognize").size(), 1u);
}

TEST_F(WakeupEngineLifecycleTest, DestructorReleasesARunningEngine)
{
    InitEngine();
    StartRecognition();
    // Leaves mEngine null, which TearDown checks before it calls Release.
    mEngine.reset();
    EXPECT_EQ(KwsScript::LiveEngines(), 0);
}

TEST_F(WakeupEngineLifecycleTest, CancelledEngineDeliversOnlyInitResults)
{
    InitEngine();
    StartRecognition();
    mEngine->Cancel();
    WakeupTest::LogCapture logs;
    KwsScript::Emit({9, 0, 0, R"({"result_type": "wakeup", "word": "青穗青穗"})"});
    KwsScript::Emit({3, 0, 0, ""});
    // The init notice goes last on purpose: its event is the second init result, and by then the
    // worker has dealt with the two messages sent before it.
    KwsScript::Emit({1, 0, 0, ""});
    ASSERT_TRUE(mListener->WaitFor(EVENT_INIT_RESULT, 2));
    EXPECT_TRUE(logs.Has("canceled, ignore kws2 result"));
    EXPECT_TRUE(logs.Has("in state:256, no need to send msg:3"));
    for (const auto &event : mListener->Events()) {
        EXPECT_EQ(event.event, EVENT_INIT_RESULT);
    }
}

}  // namespace
