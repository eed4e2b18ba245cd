#include "signal/fixed/signal_lock.h"

namespace {
// Statically initialised, so it is usable before and during any other static initialisation.
pthread_mutex_t g_signalChainLock = PTHREAD_MUTEX_INITIALIZER;
}  // namespace

pthread_mutex_t *SignalChainLock()
{
    return &g_signalChainLock;
}
