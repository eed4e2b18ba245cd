#ifndef WAKEUP_MFCC_TABLES_H
#define WAKEUP_MFCC_TABLES_H

#include <cstdint>

#include "wakeup_export.h"

namespace AudioEngine {
namespace LiteAsr {

constexpr uint32_t MFCC_WINDOW_HALF = 200;     // the window is symmetric: its first half
constexpr uint32_t MFCC_FILTER_NUM = 40;
constexpr uint32_t MFCC_COEFFICIENT_NUM = 40;

// One triangular mel filter over consecutive FFT bins, Q15 weights.
struct MelBanks {
    uint16_t mStartBin;
    uint16_t mBinCount;
    const int16_t *mWeights;
};

// Analysis window of a 400-sample frame, first half, Q15.
extern WAKEUP_EXPORT const int16_t PARAM_WINDOW[MFCC_WINDOW_HALF];
// Mel filter bank over the 256 bins of the 512-point transform.
extern WAKEUP_EXPORT const MelBanks MEL_BANKS[MFCC_FILTER_NUM];
// Orthonormal DCT-II, row i giving coefficient i, row-major, Q14.
extern WAKEUP_EXPORT const int16_t DCT_MATRIX[MFCC_FILTER_NUM * MFCC_COEFFICIENT_NUM];
// Cepstral lifter, Q11.
extern WAKEUP_EXPORT const int16_t MFCC_SCALE[MFCC_COEFFICIENT_NUM];

}  // namespace LiteAsr
}  // namespace AudioEngine

#endif
