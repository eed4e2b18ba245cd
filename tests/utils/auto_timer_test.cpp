#include "auto_timer.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

using AudioEngine::Speech::Utils::AutoTimer;

TEST(AutoTimerTest, ElapsedMicrosecondsAcrossSecondBoundary)
{
    struct Case {
        timespec start;
        timespec now;
        int64_t micros;
    };
    const Case cases[] = {
        {{10, 600000000}, {12, 100000000}, 1500000},  // nanoseconds borrow from the seconds
        {{10, 0}, {10, 999}, 0},                      // below one microsecond truncates
        {{10, 1999}, {10, 0}, -1},                    // truncation toward zero when negative
        {{0, 0}, {100000, 0}, 100000000000LL},        // beyond 32 bits
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AutoTimer::ElapsedUs(c.start, c.now), c.micros);
    }
}

TEST(AutoTimerTest, ReadsMeasureFromTheSameStartInEveryUnit)
{
    AutoTimer timer("reads");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint32_t ms = timer.TimeElapseMs();
    const int64_t us = timer.TimeElapseUs();
    EXPECT_GE(ms, 20U);
    EXPECT_GE(us, static_cast<int64_t>(ms) * 1000);
    EXPECT_EQ(timer.TimeElapseS(), us / 1000000);
}

TEST(AutoTimerTest, ResetRestartsTheMeasurement)
{
    AutoTimer resetTimer;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    AutoTimer laterTimer;
    resetTimer.Reset();
    // Started no earlier than laterTimer and read first, so it cannot show more time.
    const int64_t sinceReset = resetTimer.TimeElapseUs();
    EXPECT_LE(sinceReset, laterTimer.TimeElapseUs());
}
