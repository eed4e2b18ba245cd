#include "sem_util.h"

#include <semaphore.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

using AudioEngine::Speech::Utils::AutoSem;
using AudioEngine::Speech::Utils::SemUtil;

namespace {
std::atomic<int> g_signals{0};

void CountSignal(int)
{
    g_signals.fetch_add(1);
}

// Installs a handler without SA_RESTART, so blocking waits see EINTR.
class InterruptingSignal {
public:
    InterruptingSignal()
    {
        struct sigaction action = {};
        action.sa_handler = CountSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR1, &action, &mOld);
    }
    ~InterruptingSignal() { sigaction(SIGUSR1, &mOld, nullptr); }

private:
    struct sigaction mOld = {};
};

// Interrupts the thread a few times (the handler counts each delivery) unless it is done.
void Interrupt(std::thread &thread, int times, const std::atomic<bool> &done)
{
    const int target = g_signals.load() + times;
    while (g_signals.load() < target && !done.load()) {
        pthread_kill(thread.native_handle(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
}  // namespace

TEST(SemUtilConcurrencyTest, WaiterIsWokenByAnotherThreadsPost)
{
    sem_t sem;
    ASSERT_EQ(sem_init(&sem, 0, 0), 0);
    std::atomic<int> result{1};
    std::thread waiter([&] { result = SemUtil::SemTimedWaitMs(sem, 10000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sem_post(&sem);
    waiter.join();
    EXPECT_EQ(result.load(), 0);
    sem_destroy(&sem);
}

TEST(SemUtilConcurrencyTest, SignalsDoNotEndTheWait)
{
    InterruptingSignal handler;
    sem_t sem;
    ASSERT_EQ(sem_init(&sem, 0, 0), 0);
    std::atomic<int> result{1};
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        result = SemUtil::SemTimedWait(sem, 10);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Interrupt(waiter, 3, done);
    EXPECT_FALSE(done.load());
    sem_post(&sem);
    waiter.join();
    EXPECT_EQ(result.load(), 0);
    sem_destroy(&sem);
}

TEST(SemUtilConcurrencyTest, InterruptedWaitStillTimesOutAtItsDeadline)
{
    InterruptingSignal handler;
    sem_t sem;
    ASSERT_EQ(sem_init(&sem, 0, 0), 0);
    std::atomic<int> result{1};
    std::atomic<bool> done{false};
    std::atomic<int64_t> waitedMs{0};
    std::thread waiter([&] {
        const auto start = std::chrono::steady_clock::now();
        result = SemUtil::SemTimedWaitMs(sem, 300);
        waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start).count();
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Interrupt(waiter, 2, done);
    waiter.join();
    EXPECT_EQ(result.load(), -1);
    EXPECT_GE(waitedMs.load(), 290);
    sem_destroy(&sem);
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
