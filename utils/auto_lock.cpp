/*
 * Holds a pthread mutex for as long as the object lives; with a null mutex both ends do nothing.
 */
#include "auto_lock.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {

AutoLock::AutoLock(pthread_mutex_t *mutex) : mMutex(mutex)
{
    if (mMutex != nullptr) {
        (void)pthread_mutex_lock(mMutex);
    }
}

AutoLock::~AutoLock()
{
    if (mMutex != nullptr) {
        (void)pthread_mutex_unlock(mMutex);
        mMutex = nullptr;
    }
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
