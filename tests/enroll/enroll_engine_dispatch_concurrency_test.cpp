// Host calls that wait for a busy worker: Cancel during a blocked pruning, Release with full queues.
#include <future>

#include "enroll/enroll_engine_fixture.h"
#include "enroll/enroll_engine_peer.h"
#include "enroll/holding_enroll_listener.h"

namespace {
using namespace AudioEngine::Wakeup;
using namespace WakeupTest;
using AudioEngine::Enroll::EnrollEngineTestPeer;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Speech::Asr::Testing::LexiconOutcome;
using AudioEngine::Speech::Utils::MSG_SOURCE_ENGINE;

// A worker is brought to a known blocked point, and a host call that has to wait for it is then
// made on another thread. The scripted pruning blocks until it is cancelled, and in the second
// test a listener callback is held as well, which lets both message queues be filled. Time limits
// on the host call's future tell a call that is still waiting from one that has finished.
constexpr uint32_t UNKNOWN_PRUNER_ID = 7;

class EnrollEngineDispatchConcurrencyTest : public EnrollEngineFixture {};

TEST_F(EnrollEngineDispatchConcurrencyTest, CancelDuringABlockedPruneReturnsOnceThePrunerIsCancelled)
{
    KwsScript::SetPruneOutcome(LexiconOutcome::BLOCK_UNTIL_CANCELLED);
    InitReady();
    AcceptedUtterance();
    // Without this wait Cancel could come before the pruning has begun, and the test would show
    // nothing.
    ASSERT_TRUE(KwsScript::WaitForBlockedBuild());
    auto cancel = std::async(std::launch::async, [&] { mEngine->Cancel(); });
    ASSERT_EQ(cancel.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto calls = KwsScript::Calls();
    bool prunerCancelled = false;
    for (const auto &call : calls) {
        // Engine 0 in the script's records is the one whose Cancel is looked for.
        prunerCancelled = prunerCancelled || (call.engine == 0 && call.operation == "Cancel");
    }
    EXPECT_TRUE(prunerCancelled);
    EXPECT_EQ(EnrollEngineTestPeer::State(*mEngine), ENROLL_STATE_CANCELLED);
}

TEST_F(EnrollEngineDispatchConcurrencyTest, ReleaseWithBothQueuesFullJoinsBothWorkers)
{
    auto listener = std::make_shared<HoldingEnrollListener>();
    // The fixture's helpers wait through mListener, while the typed pointer gives the test the two
    // promises. Both are the same object, set before InitReady.
    mListener = listener;
    mEngine->SetListener(mListener);
    KwsScript::SetPruneOutcome(LexiconOutcome::BLOCK_UNTIL_CANCELLED);
    InitReady();
    AcceptedUtterance();
    ASSERT_TRUE(KwsScript::WaitForBlockedBuild());
    ASSERT_TRUE(KwsScript::Emit({KWS2_NOTIFY_PASS_3, 0, 0, ""}));
    // From here the callback holds its worker, so messages posted below stay in the queue.
    listener->mHeld.get_future().wait();
    // Posts until a message is refused, which means the queue is full. This ends because the
    // worker is held and takes nothing out.
    while (EnrollEngineTestPeer::Post(*mEngine, MSG_SOURCE_ENGINE, 9)) {
    }
    // The same for the pruner's queue, whose worker sits in the blocked build.
    while (EnrollEngineTestPeer::PostToPruner(*mEngine, UNKNOWN_PRUNER_ID)) {
    }
    auto release = std::async(std::launch::async, [&] { mEngine->Release(); });
    // Release must still be waiting, since the callback has not returned.
    EXPECT_EQ(release.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // Lets the callback return, after which Release has to finish despite the full queues.
    listener->mRelease.set_value();
    ASSERT_EQ(release.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(EnrollEngineTestPeer::State(*mEngine), ENROLL_STATE_RELEASED);
}

}  // namespace
