#ifndef WAKEUP_ANR_AEC_NV_H
#define WAKEUP_ANR_AEC_NV_H

#include <cstdint>

#include "wakeup_export.h"

// Number of entries of the pre-processing parameter table.
constexpr int ANR_AEC_NV_LEN = 100;

// Parameters of the pre-processing chain (echo cancellation and noise reduction), read at each
// set-up of the chain. The host may rewrite entries between runs, never during one: the chain
// reads the table without a lock and writes its corrected noise-floor entry back.
//   [0]       microphone selector, 1 to 4
//   [1]       echo reference selector: 1 first, 2 second, 3 their sum
//   [2..42]   echo-canceller parameters; [2] is the echo mode (0 off, 1 adaptive filters,
//             3 adaptive filters and residual-echo suppression), [4] the delay alignment
//   [43]      noise reduction on (1) or off (0)
//   [44]      noise gain floor in dB, -30 to 0
//   [45..99]  unused
WAKEUP_EXPORT extern int16_t g_anrAecNv[ANR_AEC_NV_LEN];

#endif
