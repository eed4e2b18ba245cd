/*
 * Provides semaphore waits with a time limit and a semaphore that also carries a success flag. The
 * relative limits become absolute CLOCK_REALTIME deadlines, the form sem_timedwait expects. In
 * AutoSem, Init must succeed before Wait or Post; Post stores the flag and raises the semaphore,
 * and Wait returns that flag once it gets through.
 */
#include "sem_util.h"

#include <cerrno>
#include <ctime>

#include "bounds_check.h"
#include "time_util.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {
namespace {
constexpr const char *LOG_TAG = "SemUtil";

// A signal is not a time-out: keep waiting until the deadline.
int32_t WaitUntil(sem_t &sem, const struct timespec &deadline)
{
    int result;
    do {
        // The deadline is absolute, so repeating the call after a signal does not lengthen the
        // total wait.
        result = sem_timedwait(&sem, &deadline);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : -1;
}
}  // namespace

int32_t SemUtil::SemTimedWait(sem_t &sem, uint32_t seconds)
{
    struct timespec deadline = {};
    if (clock_gettime(CLOCK_REALTIME, &deadline) != 0) {
        LOGE("clock get time failed");
        return -1;
    }
    deadline.tv_sec += static_cast<time_t>(seconds);
    return WaitUntil(sem, deadline);
}

int32_t SemUtil::SemTimedWaitMs(sem_t &sem, uint32_t milliseconds)
{
    struct timespec now = {};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
        LOGE("clock get time failed");
        return -1;
    }
    return WaitUntil(sem, TimeUtil::AddMs(now, milliseconds));
}

AutoSem::AutoSem() : mInited(false), mResult(true)
{
    (void)memset_s(&mSem, sizeof(mSem), 0, sizeof(mSem));
}

AutoSem::~AutoSem()
{
    if (mInited) {
        (void)sem_destroy(&mSem);
    }
}

bool AutoSem::Init()
{
    // mInited records whether a semaphore exists; the destructor reads it because destroying one
    // that was never initialised is undefined.
    mInited = true;
    if (sem_init(&mSem, 0, 0) != 0) {
        LOGE("init semaphore failed");
        mInited = false;
        return false;
    }
    return true;
}

// False means either that the wait failed or that the poster reported false; only the first case
// is logged. A Post made before the Wait is not lost, since the semaphore counts it.
bool AutoSem::Wait(uint32_t seconds, const std::string tag)
{
    if (SemUtil::SemTimedWait(mSem, seconds) != 0) {
        LOGE("wait semaphore time out:%{public}s", tag.c_str());
        return false;
    }
    return mResult;
}

void AutoSem::Post(bool result)
{
    // The flag is stored before the post because the waiter may wake and read it at once.
    mResult = result;
    (void)sem_post(&mSem);
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
