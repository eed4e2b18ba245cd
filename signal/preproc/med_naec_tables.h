/*
 * Per-bin weights for blending suppression gains towards the band quantile.
 */
#ifndef WAKEUP_MED_NAEC_TABLES_H
#define WAKEUP_MED_NAEC_TABLES_H

#include <cstdint>

constexpr int MED_NAEC_WEIGHT_WB_LEN = 321;

extern const int16_t g_medNaecWeightWb[MED_NAEC_WEIGHT_WB_LEN];

#endif
