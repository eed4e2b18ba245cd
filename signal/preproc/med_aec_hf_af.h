#ifndef WAKEUP_MED_AEC_HF_AF_H
#define WAKEUP_MED_AEC_HF_AF_H

#include <cstdint>

#include "signal/preproc/med_aec_af.h"

constexpr int MED_AEC_HF_BLOCKS = 2;

// Second echo stage: a two-block, per-bin normalised adaptive filter on what the first stage
// leaves. Weights are Q28 transfer functions. Its scratch lives here, so a frame allocates
// nothing.
struct MedAecHfAfState {
    int16_t n;
    int16_t fftIdx;
    int16_t ifftIdx;
    int16_t farBuf[MED_AEC_N];     // previous and current far-end frame
    int16_t xCur[MED_AEC_N];
    int16_t xPrev[MED_AEC_N];
    int16_t mu;                    // 0.5
    int16_t clip;                  // clipping factor of the normalised error
    int16_t alpha;                 // power smoothing, 0.1
    int32_t w[MED_AEC_HF_BLOCKS][MED_AEC_N];
    int32_t power[MED_AEC_BINS];   // smoothed far-end power, bin order
    int32_t g[MED_AEC_HF_BLOCKS][MED_AEC_N];
    int16_t e2[MED_AEC_N];         // error spectrum of the frame
    int32_t acc[MED_AEC_N];
};

void MedAecHfAfInit(const int16_t *para, int32_t sampleRate, MedAecHfAfState *hf);
// in -> out (may be the same frame); far is the frame's far end (the halved reference).
void MedAecHfAfMain(const MedAecAfState *af, int16_t flag, MedAecHfAfState *hf, const int16_t *in,
    const int16_t *far, int16_t *out);

#endif
