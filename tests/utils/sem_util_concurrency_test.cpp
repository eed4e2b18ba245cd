/*
 * Checks semaphore waits across threads: a post wakes the waiter, signals do not end a wait, and
 * an interrupted wait still times out. StartWaiter runs the wait on its own thread, Interrupt
 * signals that thread, and Finish joins it and returns the result, so they are called in that
 * order. The waiter stores its result and elapsed time before it sets the done flag.
 */
#include "sem_util.h"

#include <semaphore.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

using AudioEngine::Speech::Utils::AutoSem;
using AudioEngine::Speech::Utils::SemUtil;

namespace {
// Kept outside the fixture because a signal handler is a plain function. It is not reset between
// tests, so Interrupt counts up from its current value.
std::atomic<int> g_signals{0};

void CountSignal(int)
{
    g_signals.fetch_add(1);
}

// A semaphore, one waiter thread on it, and a SIGUSR1 handler without SA_RESTART, so blocking
// waits see EINTR.
class SemWaiterTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sem_init(&mSem, 0, 0), 0);
        struct sigaction action = {};
        action.sa_handler = CountSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR1, &action, &mOldAction);
    }
    void TearDown() override
    {
        // A second join after Finish would throw. The thread must end before the semaphore it
        // waits on is destroyed.
        if (mWaiter.joinable()) {
            mWaiter.join();
        }
        sigaction(SIGUSR1, &mOldAction, nullptr);
        sem_destroy(&mSem);
    }

    // Runs the wait on the waiter thread, then gives it time to block.
    void StartWaiter(std::function<int32_t(sem_t &)> wait)
    {
        mWaiter = std::thread([this, wait] {
            const auto start = std::chrono::steady_clock::now();
            mResult = wait(mSem);
            mWaitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start).count();
            mDone = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // Interrupts the waiter a few times (the handler counts each delivery) unless it is done.
    void Interrupt(int times)
    {
        const int target = g_signals.load() + times;
        // Signals sent while one is pending merge into one, so the loop counts handler runs rather
        // than sends.
        while (g_signals.load() < target && !mDone.load()) {
            pthread_kill(mWaiter.native_handle(), SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    int32_t Finish()
    {
        mWaiter.join();
        return mResult.load();
    }

    sem_t mSem;
    std::thread mWaiter;
    // Starts at 1, which is neither of the results the tests expect, 0 and -1.
    std::atomic<int32_t> mResult{1};
    std::atomic<int64_t> mWaitedMs{0};
    std::atomic<bool> mDone{false};
    struct sigaction mOldAction = {};
};
}  // namespace

TEST_F(SemWaiterTest, WaiterIsWokenByAnotherThreadsPost)
{
    StartWaiter([](sem_t &sem) { return SemUtil::SemTimedWaitMs(sem, 10000); });
    sem_post(&mSem);
    EXPECT_EQ(Finish(), 0);
}

TEST_F(SemWaiterTest, SignalsDoNotEndTheWait)
{
    StartWaiter([](sem_t &sem) { return SemUtil::SemTimedWait(sem, 10); });
    Interrupt(3);
    EXPECT_FALSE(mDone.load());
    sem_post(&mSem);
    EXPECT_EQ(Finish(), 0);
}

TEST_F(SemWaiterTest, InterruptedWaitStillTimesOutAtItsDeadline)
{
    StartWaiter([](sem_t &sem) { return SemUtil::SemTimedWaitMs(sem, 300); });
    Interrupt(2);
    EXPECT_EQ(Finish(), -1);
    // A wait that gave up at the first signal would last about 20 ms, far below this bound.
    EXPECT_GE(mWaitedMs.load(), 290);
}

TEST(AutoSemConcurrencyTest, PosterFlagReachesTheWaiter)
{
    AutoSem sem;
    ASSERT_TRUE(sem.Init());
    std::atomic<int> seen{-1};
    std::thread waiter([&] { seen = sem.Wait(10, "worker") ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    sem.Post(false);
    waiter.join();
    EXPECT_EQ(seen.load(), 0);
}
