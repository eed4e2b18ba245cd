/*
 * Measures the time since a start point taken at construction or Reset. Taking a reading disarms
 * the timer, so the destructor takes one of its own only if none was taken since the last Reset. A
 * disarmed timer keeps its start point and can be read again.
 */
#include "auto_timer.h"

#include "unit_constants.h"
#include "time_util.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {

AutoTimer::AutoTimer() : AutoTimer(std::string())
{
}

AutoTimer::AutoTimer(const std::string &name) : mName(name)
{
    Reset();
}

AutoTimer::~AutoTimer()
{
    if (mArmed) {
        PrintTimeElapse();
    }
}

void AutoTimer::Reset()
{
    TimeUtil::GetTime(mStart);
    mArmed = true;
}

int64_t AutoTimer::TimeElapseUs()
{
    mArmed = false;
    struct timespec now = {};
    TimeUtil::GetTime(now);
    return ElapsedUs(mStart, now);
}

uint32_t AutoTimer::TimeElapseMs()
{
    return static_cast<uint32_t>(TimeElapseUs() / MS_PER_US);
}

int64_t AutoTimer::TimeElapseS()
{
    return TimeElapseUs() / (static_cast<int64_t>(S_PER_MS) * MS_PER_US);
}

void AutoTimer::PrintTimeElapse()
{
    PrintTimeElapse(mName);
}

void AutoTimer::PrintTimeElapse(const std::string &name)
{
    // Takes the reading and disarms; the timer prints nothing of its own.
    (void)name;
    struct timespec now = {};
    TimeUtil::GetTime(now);
    mArmed = false;
}

int64_t AutoTimer::ElapsedUs(const struct timespec &start, const struct timespec &now)
{
    // The nanosecond part may be negative: from 1.9 s to 2.1 s it gives -800000 us, and the whole
    // second adds 1000000, leaving 200000.
    const int64_t nanoseconds = static_cast<int64_t>(now.tv_nsec) - static_cast<int64_t>(start.tv_nsec);
    const int64_t seconds = static_cast<int64_t>(now.tv_sec) - static_cast<int64_t>(start.tv_sec);
    return nanoseconds / US_PER_NS + seconds * S_PER_MS * MS_PER_US;
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
