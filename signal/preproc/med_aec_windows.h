#ifndef WAKEUP_MED_AEC_WINDOWS_H
#define WAKEUP_MED_AEC_WINDOWS_H

#include <cstdint>

constexpr int MED_SQRT_HANN_WB_LEN = 640;  // 16 kHz: two 320-sample halves
constexpr int MED_SQRT_HANN_NB_LEN = 320;  // 8 kHz: two 160-sample halves

// Q15 square-root Hann windows of the echo-canceller transforms.
extern const int16_t g_medSqrtHannWinWb[MED_SQRT_HANN_WB_LEN];
extern const int16_t g_medSqrtHannWinNb[MED_SQRT_HANN_NB_LEN];

#endif
