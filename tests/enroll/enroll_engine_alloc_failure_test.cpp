// The enrolment engine's Init with each of its allocations on the host's thread failing in
// turn: Init returns its error or answers with an init result, and the engine is released
// cleanly afterwards.
#include <gtest/gtest.h>

#include "enroll_engine_fixture.h"
#include "support/alloc_failure/alloc_failure.h"

namespace {
using namespace AudioEngine::Wakeup;
using WakeupTest::AllocFailure::Threads;
using WakeupTest::RunArmed;

class EnrollAllocFailureTest : public WakeupTest::EnrollEngineFixture {};

TEST_F(EnrollAllocFailureTest, Init)
{
    const uint64_t runs = WakeupTest::FailEachAllocationInTurn([&](uint64_t failAt) {
        Renew();
        int result = ERR_FAILED;
        const bool fired = RunArmed(failAt, [&] { result = mEngine->Init(&mRecord); }, Threads::ARMING_THREAD);
        if (result == ERR_OK) {
            // An accepted Init always answers, with success or failure.
            EXPECT_EQ(mListener->WaitFor(ENROLL_EVENT_INIT_RESULT).size(), 1u) << "allocation " << failAt;
        }
        if (!fired) {
            EXPECT_EQ(result, ERR_OK);
        }
        mEngine->Release();
        return fired;
    });
    EXPECT_GT(runs, 1u);
}

}  // namespace
