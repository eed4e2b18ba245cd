#ifndef WAKEUP_ANR_TABLES_H
#define WAKEUP_ANR_TABLES_H

constexpr int ANR_FLOOR_TAB_LEN = 51;   // 0 to 50 dB
constexpr int ANR_SMOOTH_WIN_LEN = 31;  // global smoothing kernel, centred on its element 15

extern const float g_anrXiMinTab[ANR_FLOOR_TAB_LEN];
extern const float g_anrGainMinTab[ANR_FLOOR_TAB_LEN];
extern const float g_smoothWinGlbTab[ANR_SMOOTH_WIN_LEN];

#endif
