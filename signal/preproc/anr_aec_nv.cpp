#include "anr_aec_nv.h"

// Defaults: first microphone and reference, no echo cancellation, noise reduction on with a
// -10 dB floor.
int16_t g_anrAecNv[ANR_AEC_NV_LEN] = {
    1, 1,
    // echo canceller p0..p40
    0, 32, 60, 2000, 300, 16384, 3, 5, 70, 8,
    10, 281, 0, 0, 0, 1, 0, 20480, 8000, 614,
    0, 1500, 2000, 1200, 100, 1, 6000, 20, 29000, 161,
    1, 20, 400, 30720, 0, 1638, 86, -1, 45, 30,
    0,
    // noise reducer: enable, gain floor in dB, nine unused
    1, -10,
};
