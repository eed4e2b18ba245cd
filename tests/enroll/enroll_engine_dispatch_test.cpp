// What both workers do with each message.
#include <future>

#include "enroll/enroll_engine_fixture.h"
#include "enroll/enroll_engine_peer.h"
#include "enroll/holding_enroll_listener.h"
#include "support/log_capture.h"

namespace {
using namespace AudioEngine::Wakeup;
using namespace WakeupTest;
using AudioEngine::Enroll::EnrollEngineTestPeer;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Speech::Asr::Testing::LexiconOutcome;
using AudioEngine::Speech::Utils::MSG_SOURCE_ENGINE;
using AudioEngine::Speech::Utils::MSG_SOURCE_VPR_ENROLL;
using AudioEngine::Vpr::Testing::VprScript;

constexpr uint32_t UNKNOWN_PRUNER_ID = 7;

class EnrollEngineDispatchTest : public EnrollEngineFixture {
protected:
    // Waits until the worker handled everything posted so far: a pass notification comes back.
    void Settle()
    {
        // A count of 0 makes WaitFor return at once with the pass events so far, so earlier ones
        // aren't taken for the marker sent next.
        size_t before = mListener->WaitFor(ENROLL_EVENT_KWS2_PASS_3, 0).size();
        ASSERT_TRUE(KwsScript::Emit({KWS2_NOTIFY_PASS_3, 0, 0, ""}));
        ASSERT_EQ(mListener->WaitFor(ENROLL_EVENT_KWS2_PASS_3, before + 1).size(), before + 1);
    }

    void WaitForState(int32_t state)
    {
        // State bits can change after the related event was delivered, so the state is polled. The
        // comparison takes the whole mask: an extra bit also fails it.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (EnrollEngineTestPeer::State(*mEngine) != state && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(EnrollEngineTestPeer::State(*mEngine), state);
    }
};

// The ids with event 0 are proved silent by the exact event list: the init result, the two mapped
// passes, then the pass that Settle sends. A stray event from an ignored id would stand before
// that last entry.
TEST_F(EnrollEngineDispatchTest, KeywordNotificationsGiveThePassEventsAndTheRestIsIgnored)
{
    InitReady();
    const struct {
        uint32_t id;
        int event;  // 0: none
    } cases[] = {{KWS2_NOTIFY_PASS_6, ENROLL_EVENT_KWS2_PASS_6}, {KWS2_NOTIFY_PASS_12, ENROLL_EVENT_KWS2_PASS_12},
        {KWS2_NOTIFY_GET_BORDER, 0}, {KWS2_NOTIFY_CLOUD_REPORT, 0}, {2, 0}, {11, 0}};
    LogCapture logs;
    for (const auto &c : cases) {
        ASSERT_TRUE(KwsScript::Emit({static_cast<int>(c.id), 0, 0, "{}"}));
    }
    // Must come before the events are read; otherwise an unwanted event could still be waiting in
    // the queue.
    Settle();
    std::vector<int> events;
    for (const EnrollEvent &e : mListener->Events()) {
        events.push_back(e.event);
    }
    EXPECT_EQ(events, (std::vector<int>{ENROLL_EVENT_INIT_RESULT, ENROLL_EVENT_KWS2_PASS_6, ENROLL_EVENT_KWS2_PASS_12,
                          ENROLL_EVENT_KWS2_PASS_3}));
    EXPECT_EQ(EnrollEngineTestPeer::State(*mEngine), ENROLL_STATE_READY);
}

// Two events are expected in the end, the init result and Settle's own pass, so none of the posted
// ids reached the host.
TEST_F(EnrollEngineDispatchTest, OwnAndVoicePrintIdsOutsideTheTablesChangeNothing)
{
    InitReady();
    LogCapture logs;
    for (uint32_t id : {2u, 5u, 9u, 14u, static_cast<uint32_t>(MSG_AC_PRUNE_DONE)}) {
        ASSERT_TRUE(EnrollEngineTestPeer::Post(*mEngine, MSG_SOURCE_ENGINE, id));
    }
    ASSERT_TRUE(EnrollEngineTestPeer::Post(*mEngine, MSG_SOURCE_VPR_ENROLL, VPR_NOTIFY_VERIFY_RESULT));
    Settle();
    EXPECT_TRUE(logs.Has("Handle Vpr Events,unhandled msg:10"));
    EXPECT_EQ(mListener->Events().size(), 2u);
    EXPECT_EQ(EnrollEngineTestPeer::State(*mEngine), ENROLL_STATE_READY);
}

// Settle can't be used after the cancel because its pass event would be dropped too.
// WaitForCallbacks and the state polling take its place.
TEST_F(EnrollEngineDispatchTest, EventsAreDroppedOnceCancelled)
{
    InitReady();
    mEngine->Cancel();
    ASSERT_TRUE(KwsScript::Emit({KWS2_NOTIFY_PASS_3, 0, 0, ""}));
    ASSERT_TRUE(KwsScript::WaitForCallbacks());
    // A start is still accepted after a cancel, and the cancelled bit stays set beside the
    // recognition bits through the whole utterance. That bit is why even the final result gives no
    // event and only the init result is counted.
    ASSERT_EQ(mEngine->Start(false), ERR_OK);
    // Two frames of 160 samples at 2 bytes are 640 bytes, exactly one write of FRAME_BYTES.
    std::vector<uint8_t> audio = ToneBurst(2, 0, 0);
    ASSERT_EQ(WriteFirst(audio, FRAME_BYTES), ERR_OK);
    EXPECT_EQ(EnrollEngineTestPeer::State(*mEngine), ENROLL_STATE_CANCELLED | ENROLL_STATE_RECOGNIZING);
    KwsScript::QueueEndMarkAnswer({{KWS2_NOTIFY_FINAL_RESULT, 0, 0, KeywordResult("failure", 0, 0)}});
    mEngine->SetParameter("end_of_pcm");
    WaitForState(ENROLL_STATE_CANCELLED | ENROLL_STATE_RECOGNIZED);
    EXPECT_EQ(mListener->Events().size(), 1u);
}

// The script is told not to report init completion by itself, so the test can place the cancel
// between the Init call and its completion.
TEST_F(EnrollEngineDispatchTest, InitResultAfterCancelIsDroppedAndTheEngineStaysCancelled)
{
    KwsScript::SetInitComplete(std::nullopt);
    ASSERT_EQ(mEngine->Init(&mRecord), ERR_OK);
    // Cancelling before the keyword engine was asked to initialise would test a different order:
    // an init still in the queue.
    WaitUntil([&] { return !KwsScript::Calls("Init").empty(); });
    mEngine->Cancel();
    LogCapture logs;
    ASSERT_TRUE(KwsScript::Emit({KWS2_NOTIFY_INIT_COMPLETE, 0, 0, ""}));
    ASSERT_TRUE(KwsScript::WaitForCallbacks());
    // This message is queued behind the late init result, so its log line shows that the worker is
    // past that result and the empty event list means something.
    ASSERT_TRUE(EnrollEngineTestPeer::Post(*mEngine, MSG_SOURCE_VPR_ENROLL, VPR_NOTIFY_VERIFY_RESULT));
    WaitUntil([&] { return logs.Has("Handle Vpr Events,unhandled msg:10"); });
    EXPECT_TRUE(mListener->Events().empty());
    EXPECT_EQ(EnrollEngineTestPeer::State(*mEngine), ENROLL_STATE_CANCELLED);
}

// The voice print has already been asked to commit when the cancel comes. Its late answer must not
// start the model replacement, which would show as the "replace Enroll Models enter" log line.
TEST_F(EnrollEngineDispatchTest, CommitAnsweredAfterCancelInstallsNothingAndIsDropped)
{
    InitReady();
    ASSERT_EQ(AcceptedUtterance(true).param1, 1);
    VprScript::SetWithholdAnswers(true);
    ASSERT_EQ(mEngine->Commit(), ERR_OK);
    // A pending answer proves that the commit got as far as the voice print before the cancel.
    WaitUntil([&] { return VprScript::PendingAnswers() != 0; });
    mEngine->Cancel();
    size_t before = mListener->Events().size();
    LogCapture logs;
    VprScript::ReleaseWithheld();
    WaitUntil([&] { return VprScript::PendingAnswers() == 0; });
    ASSERT_TRUE(EnrollEngineTestPeer::Post(*mEngine, MSG_SOURCE_VPR_ENROLL, VPR_NOTIFY_VERIFY_RESULT));
    WaitUntil([&] { return logs.Has("Handle Vpr Events,unhandled msg:10"); });
    EXPECT_EQ(mListener->Events().size(), before);
    EXPECT_FALSE(logs.Has("replace Enroll Models enter"));
    EXPECT_EQ(EnrollEngineTestPeer::State(*mEngine), ENROLL_STATE_CANCELLED);
}

// Unlike the test above, the commit is still in the queue when the cancel comes, so the voice
// print must never see it.
TEST_F(EnrollEngineDispatchTest, CommitQueuedBeforeCancelCommitsNoVoicePrint)
{
    auto holding = std::make_shared<HoldingEnrollListener>();
    // Renew installs a plain recording listener on the new engine, so the holding one has to be
    // set after it, and before InitReady, which waits on mListener.
    Renew();
    mListener = holding;
    ASSERT_EQ(mEngine->SetListener(mListener), ERR_OK);
    InitReady();
    ASSERT_EQ(AcceptedUtterance(true).param1, 1);
    std::future<void> held = holding->mHeld.get_future();
    // Delivering this pass event blocks the worker inside the listener. The commit below therefore
    // stays queued until mRelease is set.
    ASSERT_TRUE(KwsScript::Emit({KWS2_NOTIFY_PASS_3, 0, 0, ""}));
    ASSERT_EQ(held.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_EQ(mEngine->Commit(), ERR_OK);
    mEngine->Cancel();
    LogCapture logs;
    holding->mRelease.set_value();
    ASSERT_TRUE(EnrollEngineTestPeer::Post(*mEngine, MSG_SOURCE_VPR_ENROLL, VPR_NOTIFY_VERIFY_RESULT));
    WaitUntil([&] { return logs.Has("Handle Vpr Events,unhandled msg:10"); });
    EXPECT_TRUE(VprScript::Calls("Commit").empty());
    EXPECT_EQ(EnrollEngineTestPeer::State(*mEngine), ENROLL_STATE_CANCELLED);
}

// Two cancels surround an Init that the worker has no chance to run while it is held. The scripted
// init failure would leave its own log line if the message were handled after all.
TEST_F(EnrollEngineDispatchTest, KeywordEngineFailingToStartAfterCancelLeavesItCancelled)
{
    auto holding = std::make_shared<HoldingEnrollListener>();
    Renew();
    mListener = holding;
    ASSERT_EQ(mEngine->SetListener(mListener), ERR_OK);
    InitReady();
    std::future<void> held = holding->mHeld.get_future();
    ASSERT_TRUE(KwsScript::Emit({KWS2_NOTIFY_PASS_3, 0, 0, ""}));
    ASSERT_EQ(held.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    mEngine->Cancel();
    KwsScript::SetInitResult(3);
    ASSERT_EQ(mEngine->Init(&mRecord), ERR_OK);
    mEngine->Cancel();
    // Counted while the worker is still held, so an event caused by the leftover init message
    // would raise the number.
    size_t before = mListener->Events().size();
    LogCapture logs;
    holding->mRelease.set_value();
    ASSERT_TRUE(EnrollEngineTestPeer::Post(*mEngine, MSG_SOURCE_VPR_ENROLL, VPR_NOTIFY_VERIFY_RESULT));
    WaitUntil([&] { return logs.Has("Handle Vpr Events,unhandled msg:10"); });
    // The init message belongs to the enrolment the second cancel ended: it never runs.
    EXPECT_TRUE(logs.Has("message 1 from source 0 of an ended enrolment dropped"));
    EXPECT_FALSE(logs.Has("kws2 init engine fail"));
    EXPECT_EQ(mListener->Events().size(), before);
    EXPECT_EQ(EnrollEngineTestPeer::State(*mEngine), ENROLL_STATE_CANCELLED);
}

// No Start comes before this result. Even a recognised word with valid borders is then reported as
// rejected, and the keyword engine's recognition is cancelled.
TEST_F(EnrollEngineDispatchTest, FinalResultAfterTheRecognitionEndedIsRejectedAndCancelsIt)
{
    InitReady();
    ASSERT_TRUE(KwsScript::Emit({KWS2_NOTIFY_FINAL_RESULT, 0, 0, KeywordResult("wakeup", 50, 129)}));
    auto results = mListener->WaitFor(ENROLL_EVENT_UTTERANCE_RESULT);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].param1, 0);
    EXPECT_EQ(results[0].param2, ERR_ENROLL_NOT_RECOGNIZED);
    EXPECT_EQ(KwsScript::Calls("CancelRecognize").size(), 1u);
}

// Without the multi_cmds parameter the pruner builds no further scene sets, so a single lexicon
// update is seen.
TEST_F(EnrollEngineDispatchTest, PrunerLogsUnknownIdsAndMakesFstSetsOnlyWithMultiCommands)
{
    // Capture starts before init because the line about multi commands may be logged while
    // InitReady is still waiting.
    LogCapture logs;
    InitReady();
    ASSERT_TRUE(EnrollEngineTestPeer::PostToPruner(*mEngine, UNKNOWN_PRUNER_ID));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Both lines are awaited before the updates are counted; the 7 in the second is
    // UNKNOWN_PRUNER_ID.
    while (!logs.Has("not support multi cmds, no need to make fst here") ||
        !logs.Has("not handled event type 7")) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(KwsScript::Calls("UpdateLexiconSync").size(), 1u);
}

// Init still reports success here; the failure comes from the scene sets made afterwards. Scene
// 401 succeeds, 402 fails, and the list ending there shows that no later scene was tried.
TEST_F(EnrollEngineDispatchTest, FailedDriveModeSetFailsTheEngineAndSkipsPcOffice)
{
    mEngine->SetParameter("multi_cmds");
    KwsScript::SetLexiconOutcomeForScenario(402, LexiconOutcome::FAIL);
    InitReady();
    WaitForState(ENROLL_STATE_FAILED);
    std::vector<int> scenarios;
    for (const auto &call : KwsScript::Calls("UpdateLexiconSync")) {
        scenarios.push_back(call.lexicon.mAsrScene);
    }
    EXPECT_EQ(scenarios, (std::vector<int>{401, 402}));
    EXPECT_EQ(mEngine->Start(false), ERR_INVALID_STATE);
}

// Utterance is used without waiting for a result, because the awaited outcome is the prune event.
// The failed state is polled separately since it may follow that event.
TEST_F(EnrollEngineDispatchTest, FailedPruningGivesThePruneFailedEvent)
{
    KwsScript::SetPruneOutcome(LexiconOutcome::FAIL);
    InitReady();
    Utterance(KeywordResult("wakeup", WORD_BEGIN, WORD_END));
    auto failed = mListener->WaitFor(ENROLL_EVENT_PRUNE_FAILED);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].param1, ERR_PRUNE_FAILED);
    WaitForState(ENROLL_STATE_FAILED);
}

// Waits until the worker stopped the recognition of an utterance: its 200 ms pause has begun.
void WaitForStop(size_t stops)
{
    // The loop ends at stops or more, but the assertion wants the exact number, so one stop too
    // many also fails. Calls are counted from the start of the script, not from this call.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (KwsScript::Calls("StopRecognize").size() < stops && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(KwsScript::Calls("StopRecognize").size(), stops);
}

// The 300 ms sleep outlasts the 200 ms pause, so a worker that carried on with the utterance would
// have had time to prune or report.
TEST_F(EnrollEngineDispatchTest, CancelInsideThePauseAbandonsTheUtterance)
{
    InitReady();
    Utterance(KeywordResult("wakeup", WORD_BEGIN, WORD_END));
    WaitForStop(1);
    mEngine->Cancel();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(mListener->WaitFor(ENROLL_EVENT_UTTERANCE_RESULT, 0).empty());
    EXPECT_TRUE(KwsScript::Calls("Prune").empty());
    EXPECT_EQ(EnrollEngineTestPeer::State(*mEngine), ENROLL_STATE_CANCELLED);
}

TEST_F(EnrollEngineDispatchTest, StartInsideThePauseIsRefusedAndTheUtteranceEndsWithItsResult)
{
    InitReady();
    ASSERT_EQ(AcceptedUtterance().param1, 1);
    Utterance(KeywordResult("wakeup", WORD_BEGIN, WORD_END));
    // The first accepted utterance already made one stop, so the second pause begins at stop
    // number 2.
    WaitForStop(2);
    LogCapture logs;
    EXPECT_EQ(mEngine->Start(false), ERR_INVALID_STATE);
    EXPECT_TRUE(logs.Has("start refused, previous utterance's result pending, engine state(d0)"));
    auto results = mListener->WaitFor(ENROLL_EVENT_UTTERANCE_RESULT, 2);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].param1, 1);
    // The refusal lasts only until the pending result is delivered; after that the same call is
    // accepted.
    EXPECT_EQ(mEngine->Start(false), ERR_OK);
}

}  // namespace
