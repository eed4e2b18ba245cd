#ifndef WAKEUP_AUTO_LOCK_H
#define WAKEUP_AUTO_LOCK_H

#include <pthread.h>

#include "wakeup_export.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {

// Holds a POSIX mutex for one scope; a null mutex makes it do nothing.
class WAKEUP_EXPORT AutoLock {
public:
    explicit AutoLock(pthread_mutex_t *mutex);
    virtual ~AutoLock();
    AutoLock(const AutoLock &) = delete;
    AutoLock &operator=(const AutoLock &) = delete;

private:
    pthread_mutex_t *mMutex;
};

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
