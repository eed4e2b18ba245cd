#ifndef WAKEUP_AUTO_TIMER_H
#define WAKEUP_AUTO_TIMER_H

#include <cstdint>
#include <ctime>
#include <string>

#include "wakeup_export.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {

// Elapsed time on the monotonic clock since construction or the last Reset.
// Not locked: its owner serialises its use.
class WAKEUP_EXPORT AutoTimer {
public:
    AutoTimer();
    explicit AutoTimer(const std::string &name);
    virtual ~AutoTimer();

    void Reset();
    // Reads do not restart the timer; each one disarms it.
    uint32_t TimeElapseMs();
    int64_t TimeElapseUs();
    int64_t TimeElapseS();
    void PrintTimeElapse();
    void PrintTimeElapse(const std::string &name);

    // Microseconds from start to now, each division truncating toward zero.
    static int64_t ElapsedUs(const struct timespec &start, const struct timespec &now);

private:
    std::string mName;
    struct timespec mStart = {};
    bool mArmed = false;
};

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
