#ifndef WAKEUP_SIGNAL_ANR_UNFUSED_FLOAT_H
#define WAKEUP_SIGNAL_ANR_UNFUSED_FLOAT_H

// Included last by the noise reducer's sources: from here on their float arithmetic rounds every
// product and sum on its own, on every target. No multiply-add is fused (aarch64 compilers fuse by
// default), so a vector lane and the scalar loop, and x86-64 and aarch64, give the same bits.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

#endif
