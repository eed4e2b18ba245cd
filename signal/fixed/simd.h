#ifndef WAKEUP_SIGNAL_SIMD_H
#define WAKEUP_SIGNAL_SIMD_H

// Picks the 128-bit vector layer of the signal chain: SSE2 on x86-64 and NEON on aarch64 (both
// baselines of their architecture). Defining WAKEUP_SIGNAL_SCALAR at build time, or building for
// any other target, leaves WAKEUP_SIGNAL_SIMD undefined and every routine runs its scalar reference.
// The layers read complex parts and lane pairs in little-endian order; a big-endian build stays scalar.

#if !defined(WAKEUP_SIGNAL_SCALAR) && defined(__SSE2__)
#include "signal/fixed/simd_sse2.h"
#define WAKEUP_SIGNAL_SIMD 1
#elif !defined(WAKEUP_SIGNAL_SCALAR) && defined(__ARM_NEON) && defined(__aarch64__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include "signal/fixed/simd_neon.h"
#define WAKEUP_SIGNAL_SIMD 1
#endif

#endif
