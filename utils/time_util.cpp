/*
 * Renders clock readings as text, parses such text back and does small time arithmetic. A format
 * selects a strftime pattern, FormatLocalTime renders the seconds in local time, and
 * GetFormatTimeToSec reverses the compact pattern so that IsFormatTimeExpired can measure a
 * stamp's age. GetTime and AddMs work on timespec values instead; GetTime reads the monotonic
 * clock, so its result must not be compared with the wall-clock functions.
 */
#include "time_util.h"

#include <chrono>

#include "unit_constants.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {
namespace {
constexpr const char *LOG_TAG = "TimeUtil";
constexpr size_t TIME_TEXT_SIZE = 100;
constexpr const char *COMPACT_PATTERN = "%Y%m%d%H%M%S";

const char *PatternOf(TimeFormat format)
{
    switch (format) {
        case TIME_FORMAT_UNDERSCORED:
            return "%Y_%m_%d_%H_%M_%S_";
        case TIME_FORMAT_COMPACT:
            return COMPACT_PATTERN;
        case TIME_FORMAT_READABLE:
            return "%Y-%m-%d %H:%M:%S";
        default:
            return nullptr;
    }
}

// Local time of the seconds in the pattern; "" when the conversion fails.
std::string FormatLocalTime(time_t seconds, const char *pattern)
{
    struct tm local = {};
    if (localtime_r(&seconds, &local) == nullptr) {
        return "";
    }
    char text[TIME_TEXT_SIZE] = {};
    // strftime returns 0 when the text does not fit, so a pattern too long for the buffer also
    // yields an empty string.
    size_t length = strftime(text, sizeof(text), pattern, &local);
    return std::string(text, length);
}
}  // namespace

void TimeUtil::GetTime(struct timespec &reading)
{
    struct timespec now = {};
    // The monotonic clock does not jump when the wall clock is set. On failure the caller's
    // reading keeps its previous value.
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        LOGE("clock get time failed");
        return;
    }
    reading = now;
}

std::string TimeUtil::GetCurrTime(TimeFormat format)
{
    const char *pattern = PatternOf(format);
    if (pattern == nullptr) {
        return "";
    }
    return FormatLocalTime(time(nullptr), pattern);
}

std::string TimeUtil::GetCurrTimeUs()
{
    struct timeval timeOfDay = {};
    if (gettimeofday(&timeOfDay, nullptr) != 0) {
        LOGE("get time of day error");
        return "";
    }
    return FormatTimeUs(timeOfDay);
}

std::string TimeUtil::FormatTimeUs(const struct timeval &timeOfDay)
{
    return FormatLocalTime(timeOfDay.tv_sec, COMPACT_PATTERN) + std::to_string(timeOfDay.tv_usec);
}

int64_t TimeUtil::GetFormatTimeToSec(const std::string &text)
{
    struct tm stamp = {};
    // strptime stops once the pattern is matched, so trailing text, such as the microseconds
    // FormatTimeUs appends, is ignored.
    if (strptime(text.c_str(), COMPACT_PATTERN, &stamp) == nullptr) {
        LOGE("get file create time error");
        return -1;
    }
    // Let the conversion decide whether daylight saving applies at that date.
    stamp.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&stamp));
}

bool TimeUtil::IsFormatTimeExpired(const std::string &text, int32_t seconds)
{
    const int64_t now = static_cast<int64_t>(time(nullptr));
    const int64_t stamped = GetFormatTimeToSec(text);
    if (now == -1 || stamped == -1) {
        LOGE("get sys time error");
        return false;
    }
    // A stamp in the future counts as not expired. With seconds = 60, a stamp 60 seconds old is
    // expired and one 59 seconds old is not.
    return now >= stamped && now - stamped >= seconds;
}

int64_t TimeUtil::GetCurrentTimeMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
}

struct timespec TimeUtil::AddMs(const struct timespec &reading, uint32_t milliseconds)
{
    const int64_t nsPerS = static_cast<int64_t>(S_PER_MS) * MS_PER_US * US_PER_NS;
    // Whole seconds are split off first, so the sum here stays below two seconds for a normalised
    // reading. Adding 2300 ms to 10 s 900000000 ns gives 1200000000 ns, which carries one second:
    // the result is 13 s 200000000 ns.
    int64_t nanoseconds = static_cast<int64_t>(reading.tv_nsec) +
        static_cast<int64_t>(milliseconds % S_PER_MS) * MS_PER_US * US_PER_NS;
    struct timespec deadline = {};
    deadline.tv_sec = reading.tv_sec + static_cast<time_t>(milliseconds / S_PER_MS) +
        static_cast<time_t>(nanoseconds / nsPerS);
    deadline.tv_nsec = static_cast<long>(nanoseconds % nsPerS);
    return deadline;
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
