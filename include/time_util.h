#ifndef WAKEUP_TIME_UTIL_H
#define WAKEUP_TIME_UTIL_H

#include <cstdint>
#include <ctime>
#include <string>

#include <sys/time.h>

#include "wakeup_export.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {

// Patterns of TimeUtil::GetCurrTime.
enum TimeFormat : int32_t {
    TIME_FORMAT_UNDERSCORED = 0,  // "%Y_%m_%d_%H_%M_%S_"
    TIME_FORMAT_COMPACT = 1,      // "%Y%m%d%H%M%S": report directory and PCM file names
    TIME_FORMAT_READABLE = 2,     // "%Y-%m-%d %H:%M:%S": stamps inside report records
};

// Clock readings and local-time texts; every operation is reentrant.
class WAKEUP_EXPORT TimeUtil {
public:
    // Monotonic clock; an unreadable clock is logged and leaves the reading as it was.
    static void GetTime(struct timespec &reading);
    // Local time now in the pattern, or "" for an unknown pattern or a failed conversion.
    static std::string GetCurrTime(TimeFormat format);
    // Local time now as "%Y%m%d%H%M%S" followed by the microseconds without leading zeros.
    static std::string GetCurrTimeUs();
    // The stamp of GetCurrTimeUs for a given time of day.
    static std::string FormatTimeUs(const struct timeval &timeOfDay);
    // Seconds since the epoch of a compact local-time text, or -1.
    static int64_t GetFormatTimeToSec(const std::string &text);
    // True once at least the given seconds have passed since the compact stamp.
    static bool IsFormatTimeExpired(const std::string &text, int32_t seconds);
    static int64_t GetCurrentTimeMs();
    // The reading plus the milliseconds, nanoseconds kept below one second.
    static struct timespec AddMs(const struct timespec &reading, uint32_t milliseconds);
};

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
