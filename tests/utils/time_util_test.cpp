/*
 * Checks wall-clock helpers: formatting the current time, parsing compact stamps back to seconds,
 * judging a stamp's age and adding milliseconds to a timespec. Formatting and parsing go through
 * local time, so tests that compare fixed instants first pin the process time zone with a scoped
 * object, which puts the old one back when the test ends. Tests that read the real clock can't
 * know the exact answer, so they check the shape of the text, allow a margin or retry.
 */
#include "time_util.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "support/log_capture.h"

using AudioEngine::Speech::Utils::TimeFormat;
using AudioEngine::Speech::Utils::TimeUtil;

namespace {

// Runs the test under a time zone, restoring the previous one afterwards.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char *zone)
    {
        // getenv returns a pointer into the environment, which the setenv below may invalidate, so
        // the old value is copied into a string first.
        const char *old = std::getenv("TZ");
        mHadOld = old != nullptr;
        mOld = mHadOld ? old : "";
        setenv("TZ", zone, 1);
        // localtime_r isn't required to reread TZ, so tzset makes the change take effect at once.
        tzset();
    }
    ~ScopedTimeZone()
    {
        // An unset TZ and an empty one can mean different zones, so a variable that was absent is
        // removed again, not set to an empty string.
        if (mHadOld) {
            setenv("TZ", mOld.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool mHadOld;
    std::string mOld;
};

// Builds the 14-digit stamp without the code under test, in whatever zone is active at the call.
std::string CompactStamp(time_t seconds)
{
    struct tm local = {};
    localtime_r(&seconds, &local);
    char text[32] = {};
    strftime(text, sizeof(text), "%Y%m%d%H%M%S", &local);
    return text;
}

bool IsDigits(const std::string &text)
{
    // The empty check is needed because find_first_not_of also returns npos when there is nothing
    // to search.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

TEST(TimeUtilTest, CurrentTimeInEachPattern)
{
    const std::string compact = TimeUtil::GetCurrTime(AudioEngine::Speech::Utils::TIME_FORMAT_COMPACT);
    EXPECT_EQ(compact.size(), 14U);
    EXPECT_TRUE(IsDigits(compact));
    const std::string readable = TimeUtil::GetCurrTime(AudioEngine::Speech::Utils::TIME_FORMAT_READABLE);
    ASSERT_EQ(readable.size(), 19U);
    EXPECT_EQ(readable[4], '-');
    EXPECT_EQ(readable[10], ' ');
    EXPECT_EQ(readable[13], ':');
    const std::string underscored = TimeUtil::GetCurrTime(AudioEngine::Speech::Utils::TIME_FORMAT_UNDERSCORED);
    ASSERT_EQ(underscored.size(), 20U);
    EXPECT_EQ(underscored.back(), '_');
    // Values outside the enumerators, on either side, give an empty string.
    EXPECT_EQ(TimeUtil::GetCurrTime(static_cast<TimeFormat>(3)), "");
    EXPECT_EQ(TimeUtil::GetCurrTime(static_cast<TimeFormat>(-1)), "");
}

TEST(TimeUtilTest, MicrosecondStampHasNoLeadingZeros)
{
    ScopedTimeZone utc("UTC0");
    struct Case {
        long micros;
        const char *text;
    };
    // The microseconds follow the 14 digits without padding: 5 becomes a single "5", not "000005".
    // The text therefore has 15 to 20 characters, and its length varies from stamp to stamp.
    const Case cases[] = {{5, "202401011200005"}, {3, "202401011200003"}, {0, "202401011200000"},
        {999999, "20240101120000999999"}};
    const time_t noon = 1704110400;  // 2024-01-01 12:00:00 UTC
    for (const auto &c : cases) {
        struct timeval timeOfDay = {noon, c.micros};
        EXPECT_EQ(TimeUtil::FormatTimeUs(timeOfDay), c.text);
    }
    EXPECT_TRUE(IsDigits(TimeUtil::GetCurrTimeUs()));
    EXPECT_GE(TimeUtil::GetCurrTimeUs().size(), 15U);
}

TEST(TimeUtilTest, CompactTextToSeconds)
{
    ScopedTimeZone utc("UTC0");
    EXPECT_EQ(TimeUtil::GetFormatTimeToSec("20240101120000"), 1704110400);
    // Text after the 14 digits is ignored, so a file name that starts with a stamp can be passed
    // whole.
    EXPECT_EQ(TimeUtil::GetFormatTimeToSec("20240101120000.pcm"), 1704110400);
    WakeupTest::LogCapture log;
    EXPECT_EQ(TimeUtil::GetFormatTimeToSec("not a date"), -1);
    EXPECT_TRUE(log.Has(6, "TimeUtil", "get file create time error"));
}

TEST(TimeUtilTest, DaylightSavingIsTakenFromTheDate)
{
    // POSIX zone strings count hours west of Greenwich, so CET-1 is one hour ahead of UTC. Summer
    // time runs from the last Sunday of March to the last Sunday of October. Noon is thus 10:00
    // UTC in July and 11:00 UTC in January, and the parser has to choose the offset from the date
    // itself.
    ScopedTimeZone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(TimeUtil::GetFormatTimeToSec("20240701120000"), 1719828000);  // 10:00 UTC, summer
    EXPECT_EQ(TimeUtil::GetFormatTimeToSec("20240115120000"), 1705316400);  // 11:00 UTC, winter
}

TEST(TimeUtilTest, ExpiryOfAStamp)
{
    ScopedTimeZone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
    // Retried until no second boundary passed during the checks.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const time_t now = time(nullptr);
        const std::string hourOld = CompactStamp(now - 3600);
        // The limit is inclusive: an age of 3600 seconds has expired at 3600 but not yet at 3601.
        // A stamp 60 seconds ahead has a negative age, so even a limit of 0 doesn't expire it.
        const bool atLimit = TimeUtil::IsFormatTimeExpired(hourOld, 3600);
        const bool pastLimit = TimeUtil::IsFormatTimeExpired(hourOld, 3601);
        const bool future = TimeUtil::IsFormatTimeExpired(CompactStamp(now + 60), 0);
        // If the second changed, the age may already be 3601 and the results prove nothing, so
        // they are dropped and taken again.
        if (time(nullptr) != now) {
            continue;
        }
        EXPECT_TRUE(atLimit);
        EXPECT_FALSE(pastLimit);
        EXPECT_FALSE(future);
        return;
    }
    FAIL() << "clock kept crossing second boundaries";
}

TEST(TimeUtilTest, ExpiryOfAnUnreadableStampIsFalse)
{
    WakeupTest::LogCapture log;
    // With a limit of 0 a stamp of any past age would expire, so false here can come only from the
    // failed parse.
    EXPECT_FALSE(TimeUtil::IsFormatTimeExpired("garbage", 0));
    EXPECT_TRUE(log.Has("get file create time error"));
    EXPECT_TRUE(log.Has(6, "TimeUtil", "get sys time error"));
}

TEST(TimeUtilTest, CurrentMillisecondsFollowTheSystemClock)
{
    const int64_t before = static_cast<int64_t>(time(nullptr)) * 1000;
    const int64_t ms = TimeUtil::GetCurrentTimeMs();
    EXPECT_GE(ms, before);
    // The lower bound is cut to a whole second, which alone can account for 999 ms; the rest of
    // the margin covers a slow run.
    EXPECT_LE(ms, before + 2000);
}

TEST(TimeUtilTest, AddMillisecondsCarriesIntoSeconds)
{
    struct Case {
        timespec start;
        uint32_t ms;
        timespec deadline;
    };
    // In the first row 1500 ms splits into 1 s and 500000000 ns; 600000000 plus that is
    // 1100000000, which carries once more and gives 102 s and 100000000 ns. The last row adds the
    // largest uint32_t, 4294967 s and 295 ms, so the milliseconds must be widened before they are
    // scaled to nanoseconds.
    const Case cases[] = {
        {{100, 600000000}, 1500, {102, 100000000}},
        {{100, 0}, 0, {100, 0}},
        {{100, 999999999}, 1, {101, 999999}},
        {{100, 400000000}, 4294967295U, {100 + 4294967, 695000000}},
    };
    for (const auto &c : cases) {
        const timespec deadline = TimeUtil::AddMs(c.start, c.ms);
        EXPECT_EQ(deadline.tv_sec, c.deadline.tv_sec);
        EXPECT_EQ(deadline.tv_nsec, c.deadline.tv_nsec);
    }
}
