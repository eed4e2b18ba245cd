#ifndef WAKEUP_SIGNAL_LOCK_H
#define WAKEUP_SIGNAL_LOCK_H

#include <pthread.h>

// The one lock of the signal chain's process-wide state: the FFT work array, the pre-processing
// pools, frame settings and the noise reducer's static arrays. Whoever runs a transform or the
// chain holds it (through AutoLock); the transforms themselves do not take it.
pthread_mutex_t *SignalChainLock();

#endif
