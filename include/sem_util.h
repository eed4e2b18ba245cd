#ifndef WAKEUP_SEM_UTIL_H
#define WAKEUP_SEM_UTIL_H

#include <atomic>
#include <cstdint>
#include <string>

#include <semaphore.h>

#include "wakeup_export.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {

// Waits on a POSIX semaphore with a deadline on the real-time clock.
// Both return 0 when the semaphore was taken, -1 on time-out or failure.
class WAKEUP_EXPORT SemUtil {
public:
    static int32_t SemTimedWait(sem_t &sem, uint32_t seconds);
    static int32_t SemTimedWaitMs(sem_t &sem, uint32_t milliseconds);
};

// A process-private semaphore that carries the flag of its last post to the waiter.
class WAKEUP_EXPORT AutoSem {
public:
    AutoSem();
    virtual ~AutoSem();
    AutoSem(const AutoSem &) = delete;
    AutoSem &operator=(const AutoSem &) = delete;

    bool Init();
    // False on time-out; otherwise the flag of the post taken.
    bool Wait(uint32_t seconds, const std::string tag);
    void Post(bool result);

private:
    sem_t mSem;
    bool mInited;
    // Written by the poster, read by the waiter.
    std::atomic<bool> mResult;
};

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
