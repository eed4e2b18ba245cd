/*
 * Checks that AutoLock holds a mutex until its scope ends and accepts null; trylock reports a held
 * mutex as EBUSY instead of blocking.
 */
#include "auto_lock.h"

#include <pthread.h>

#include <gtest/gtest.h>

using AudioEngine::Speech::Utils::AutoLock;

TEST(AutoLockTest, HoldsTheMutexForItsScope)
{
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    {
        AutoLock lock(&mutex);
        EXPECT_EQ(pthread_mutex_trylock(&mutex), EBUSY);
    }
    ASSERT_EQ(pthread_mutex_trylock(&mutex), 0);
    pthread_mutex_unlock(&mutex);
    pthread_mutex_destroy(&mutex);
}

TEST(AutoLockTest, NullMutexDoesNothing)
{
    AutoLock lock(nullptr);
}
