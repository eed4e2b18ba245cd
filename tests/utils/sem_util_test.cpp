/*
 * Checks semaphore waits on one thread, where each result depends on a post made beforehand or on
 * the timeout. The raw waits give 0 when they take a post and -1 when time runs out. AutoSem
 * carries a flag with the post, which Wait returns; a timeout also gives false.
 */
#include "sem_util.h"

#include <semaphore.h>

#include <gtest/gtest.h>

#include "support/log_capture.h"

using AudioEngine::Speech::Utils::AutoSem;
using AudioEngine::Speech::Utils::SemUtil;

namespace {
class SemaphoreTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sem_init(&mSem, 0, 0), 0); }
    void TearDown() override { sem_destroy(&mSem); }
    sem_t mSem;
};
}  // namespace

TEST_F(SemaphoreTest, ZeroMillisecondsTakesOnlyAnAvailablePost)
{
    EXPECT_EQ(SemUtil::SemTimedWaitMs(mSem, 0), -1);
    sem_post(&mSem);
    EXPECT_EQ(SemUtil::SemTimedWaitMs(mSem, 0), 0);
    EXPECT_EQ(SemUtil::SemTimedWaitMs(mSem, 0), -1);
}

TEST_F(SemaphoreTest, SecondWaitTakesAPostAndTimesOutWithoutOne)
{
    sem_post(&mSem);
    EXPECT_EQ(SemUtil::SemTimedWait(mSem, 1), 0);
    EXPECT_EQ(SemUtil::SemTimedWait(mSem, 0), -1);
}

TEST_F(SemaphoreTest, MillisecondWaitTimesOutAfterItsDeadline)
{
    timespec before = {};
    clock_gettime(CLOCK_REALTIME, &before);
    EXPECT_EQ(SemUtil::SemTimedWaitMs(mSem, 50), -1);
    timespec after = {};
    clock_gettime(CLOCK_REALTIME, &after);
    // The nanosecond part may be negative and the seconds make up for it: from 10.98 s to 11.03 s
    // gives 1000 - 950 = 50.
    const int64_t waitedMs = (after.tv_sec - before.tv_sec) * 1000 + (after.tv_nsec - before.tv_nsec) / 1000000;
    EXPECT_GE(waitedMs, 49);
}

TEST(AutoSemTest, WaitReturnsThePostedFlag)
{
    WakeupTest::LogCapture log;
    AutoSem sem;
    ASSERT_TRUE(sem.Init());
    sem.Post(false);
    EXPECT_FALSE(sem.Wait(1, "posted"));
    sem.Post(true);
    EXPECT_TRUE(sem.Wait(1, "posted"));
    // A false Wait could also be a timeout, so the absent log line shows that the false above was
    // the posted flag.
    EXPECT_FALSE(log.Has("wait semaphore time out:posted"));
    // Two posts before a wait leave the second flag.
    sem.Post(true);
    sem.Post(false);
    EXPECT_FALSE(sem.Wait(1, "twice"));
}

TEST(AutoSemTest, WaitWithoutPostTimesOutAndLogsTheTag)
{
    WakeupTest::LogCapture log;
    AutoSem sem;
    ASSERT_TRUE(sem.Init());
    EXPECT_FALSE(sem.Wait(1, "hello"));
    EXPECT_TRUE(log.Has(6, "SemUtil", "wait semaphore time out:hello"));
}
