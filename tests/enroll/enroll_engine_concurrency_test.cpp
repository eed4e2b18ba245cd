// Host calls racing the enrolment workers, the pruning and the lexicon builds.
#include <atomic>
#include <future>
#include <thread>

#include "enroll/enroll_engine_fixture.h"
#include "enroll/enroll_engine_peer.h"

namespace {
using namespace AudioEngine::Wakeup;
using namespace WakeupTest;
using AudioEngine::Enroll::EnrollEngineTestPeer;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Speech::Asr::Testing::LexiconOutcome;

// Host calls are made while the engine's workers are busy, and the tests check results that must
// hold whatever the timing: complete enrolments, a usable engine after cancelling, a release that
// ends. Parameters supplies a second host thread that keeps sending settings while the test's own
// thread, or a further one, drives the engine. That thread uses the fixture's engine and the
// caller's stop flag, so a test sets the flag and joins the thread before either goes away.
class EnrollEngineConcurrencyTest : public EnrollEngineFixture {
protected:
    // Sends parameter texts until stopped.
    std::thread Parameters(std::atomic<bool> &stop)
    {
        // The flag is captured by reference and the engine is reached through this, so neither may
        // be destroyed or replaced before the join.
        return std::thread([this, &stop] {
            const char *const texts[] = {"ta_path=/ta", "dtw_enable", "{\"reportInfo\": {\"a\": 1}}", "language=0",
                "iir_enable"};
            for (size_t i = 0; !stop; ++i) {
                mEngine->SetParameter(texts[i % 5]);
            }
        });
    }
};

TEST_F(EnrollEngineConcurrencyTest, ParametersDuringAWholeEnrolment)
{
    mEngine->SetParameter("multi_cmds");
    std::atomic<bool> stop {false};
    // Started before InitReady, so that parameters also arrive during Init and not just during the
    // utterances and the commit.
    std::thread parameters = Parameters(stop);
    InitReady();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(AcceptedUtterance(i == 2).param1, 1);
    }
    EXPECT_EQ(mEngine->Commit(), ERR_OK);
    EXPECT_EQ(mListener->WaitFor(ENROLL_EVENT_COMMIT_RESULT).size(), 1u);
    stop = true;
    parameters.join();
}

TEST_F(EnrollEngineConcurrencyTest, CommitBuildsRaceThePrunersFstSets)
{
    mEngine->SetParameter("multi_cmds");
    InitReady();
    EXPECT_EQ(AcceptedUtterance().param1, 1);
    EXPECT_EQ(mEngine->Commit(), ERR_OK);
    EXPECT_EQ(mListener->WaitFor(ENROLL_EVENT_COMMIT_RESULT).size(), 1u);
    // A lower bound: what matters is that the commit built more than one lexicon.
    EXPECT_GE(KwsScript::Calls("UpdateLexiconSync").size(), 2u);
}

TEST_F(EnrollEngineConcurrencyTest, CancelAtAnyMomentOfAnUtteranceLeavesAUsableEngine)
{
    InitReady();
    // The delays spread the cancel over the utterance, from possibly before Start to possibly
    // after the end mark. Where it lands is up to the scheduler, so the checks below do not depend
    // on it.
    for (int delayMs : {0, 1, 5, 50, 150, 250}) {
        SCOPED_TRACE(delayMs);
        std::atomic<bool> stop {false};
        std::thread parameters = Parameters(stop);
        // Any step may be refused once the cancel is in: results are not looked at.
        auto utterance = std::async(std::launch::async, [&] {
            // Queued before the audio, so that the answer is ready when the end mark arrives.
            KwsScript::QueueEndMarkAnswer({{KWS2_NOTIFY_FINAL_RESULT, 0, 0, KeywordResult("wakeup", WORD_BEGIN, WORD_END)}});
            (void)mEngine->Start(false);
            std::vector<uint8_t> audio = ToneBurst(UTTERANCE_FRAMES, WORD_BEGIN, WORD_END);
            (void)WriteFirst(audio, FRAME_BYTES, std::chrono::milliseconds(300));
            for (size_t at = FRAME_BYTES; at < audio.size(); at += FRAME_BYTES) {
                (void)mEngine->WritePCM(audio.data() + at, FRAME_BYTES);
            }
            // Sent even if the writes were refused, so the end mark can race the cancel too.
            mEngine->SetParameter("end_of_pcm");
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        mEngine->Cancel();
        // Both threads must have finished before the state is read, or a late call could still
        // change it.
        utterance.wait();
        stop = true;
        parameters.join();
        EXPECT_EQ(EnrollEngineTestPeer::State(*mEngine) & ENROLL_STATE_CANCELLED, ENROLL_STATE_CANCELLED);
        // A cancelled utterance may have left its end mark answer unused; the script starts afresh
        // so that it does not reach the next round.
        KwsScript::Begin();
        mEngine->Cancel();
    }
    mRecord = MakeParams();
    // The first InitReady has already left an init result. Counting before the new Init makes the
    // wait ask for one more, and back() then reads the new answer.
    size_t inits = mListener->WaitFor(ENROLL_EVENT_INIT_RESULT, 0).size();
    ASSERT_EQ(mEngine->Init(&mRecord), ERR_OK);
    EXPECT_EQ(mListener->WaitFor(ENROLL_EVENT_INIT_RESULT, inits + 1).back().param1, 1);
}

TEST_F(EnrollEngineConcurrencyTest, ReleaseDuringPruningAndLexiconBuilds)
{
    mEngine->SetParameter("multi_cmds");
    // The pruning and the build for scenario 403 do not finish by themselves, so Release can
    // return only if it cancels what it finds blocked.
    KwsScript::SetPruneOutcome(LexiconOutcome::BLOCK_UNTIL_CANCELLED);
    KwsScript::SetLexiconOutcomeForScenario(403, LexiconOutcome::BLOCK_UNTIL_CANCELLED);
    InitReady();
    // The result is not waited for, so Release may come while the utterance is still being
    // handled.
    Utterance(KeywordResult("wakeup", WORD_BEGIN, WORD_END));
    std::atomic<bool> stop {false};
    std::thread parameters = Parameters(stop);
    auto release = std::async(std::launch::async, [&] { mEngine->Release(); });
    ASSERT_EQ(release.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // Stopped after Release has returned, so parameters keep arriving throughout the release.
    stop = true;
    parameters.join();
    EXPECT_EQ(EnrollEngineTestPeer::State(*mEngine), ENROLL_STATE_RELEASED);
}

}  // namespace
