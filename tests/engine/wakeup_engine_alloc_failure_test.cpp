// The wake-up engine's host calls with each of their allocations failing in turn: the call
// returns its error or goes on, the host is never left waiting without an answer, and the
// engine is released cleanly afterwards. Allocations are counted on the host's thread, so each
// run fails the same allocation.
#include <gtest/gtest.h>

#include "support/alloc_failure/alloc_failure.h"
#include "wakeup_engine_fixture.h"

namespace {
using namespace AudioEngine::Wakeup;
using WakeupTest::AllocFailure::Threads;
using WakeupTest::RunArmed;

constexpr std::chrono::seconds ANSWER_TIMEOUT {5};
constexpr std::chrono::milliseconds LOST_RESULT_WAIT {300};

class EngineAllocFailureTest : public WakeupTest::WakeupEngineFixture {
protected:
    // A new engine and listener for each run.
    void Renew()
    {
        if (mEngine != nullptr) {
            mEngine->Release();
        }
        mEngine = std::make_unique<WakeupTest::TestWakeupEngine>();
        mListener = std::make_shared<WakeupTest::RecordingListener>();
        ASSERT_EQ(mEngine->SetListener(mListener), 0);
        mEngine->SetParameter("no_vpr");
    }

    void InitUnarmed()
    {
        ASSERT_EQ(mEngine->Init(&mParams), 0);
        ASSERT_TRUE(mListener->WaitFor(EVENT_INIT_RESULT, 1, ANSWER_TIMEOUT));
        ASSERT_EQ(mListener->Of(EVENT_INIT_RESULT)[0].arg1, 1);
    }

    std::vector<uint8_t> Word() const
    {
        std::vector<uint8_t> word = WakeupTest::SyntheticWord();
        WakeupTest::WriteHead(word, WakeupTest::DspHead());
        return word;
    }
};

TEST_F(EngineAllocFailureTest, Init)
{
    const uint64_t runs = WakeupTest::FailEachAllocationInTurn([&](uint64_t failAt) {
        Renew();
        // Init rewrites the record's paths, also when it fails: each run gets the host's record.
        WakeupEngineParams params = mParams;
        int result = -1;
        const bool fired = RunArmed(failAt, [&] { result = mEngine->Init(&params); }, Threads::ARMING_THREAD);
        if (result == 0) {
            // An accepted Init always answers, with success or failure.
            EXPECT_TRUE(mListener->WaitFor(EVENT_INIT_RESULT, 1, ANSWER_TIMEOUT)) << "allocation " << failAt;
        }
        if (!fired) {
            EXPECT_EQ(result, 0);
        }
        mEngine->Release();
        return fired;
    });
    EXPECT_GT(runs, 1u);
}

TEST_F(EngineAllocFailureTest, Start)
{
    const uint64_t runs = WakeupTest::FailEachAllocationInTurn([&](uint64_t failAt) {
        Renew();
        InitUnarmed();
        int result = -1;
        const bool fired = RunArmed(failAt, [&] { result = mEngine->Start(); }, Threads::ARMING_THREAD);
        if (result == 0) {
            WaitForState(STATE_RECOGNIZING);
        }
        if (!fired) {
            EXPECT_EQ(result, 0);
        }
        mEngine->Release();
        return fired;
    });
    EXPECT_GT(runs, 1u);
}

TEST_F(EngineAllocFailureTest, Recognition)
{
    const std::vector<uint8_t> word = Word();
    const uint64_t runs = WakeupTest::FailEachAllocationInTurn([&](uint64_t failAt) {
        Renew();
        InitUnarmed();
        SetReportPath();
        StartRecognition();
        std::vector<uint8_t> audio = word;
        std::vector<int> written;
        written.reserve(audio.size() / 320);
        WakeupTest::AllocSafeLog log;
        const bool fired = RunArmed(failAt, [&] {
            for (size_t at = 0; at + 320 <= audio.size(); at += 320) {
                written.push_back(mEngine->WritePCM(audio.data() + at, 320));
            }
            mEngine->SetParameter("end_of_pcm");
        }, Threads::ARMING_THREAD);
        if (!fired) {
            EXPECT_TRUE(mListener->WaitFor(EVENT_WAKEUP_RESULT, 1, ANSWER_TIMEOUT));
            EXPECT_EQ(mListener->Of(EVENT_WAKEUP_RESULT)[0].arg1, 1);
        } else if (!mListener->WaitFor(EVENT_WAKEUP_RESULT, 1, LOST_RESULT_WAIT)) {
            // A buffer or the end of audio that could not be taken is never lost silently.
            EXPECT_FALSE(log.Lines().empty()) << "allocation " << failAt;
        }
        mEngine->Release();
        return fired;
    });
    EXPECT_GT(runs, 1u);
}

}  // namespace
