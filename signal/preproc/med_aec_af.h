#ifndef WAKEUP_MED_AEC_AF_H
#define WAKEUP_MED_AEC_AF_H

#include <cstdint>

#include "signal/preproc/med_aec_bins.h"

constexpr int MED_AEC_PARTITIONS = 2;
constexpr int16_t MED_AEC_DTD_MUTE = 2;  // far-end detector flag: reference silent

// First echo stage: a two-partition block frequency-domain adaptive filter with a foreground
// (output) and an adaptive (background) filter. Weights are Q27 transfer functions of the
// 640-point spectra: W / 2^27 is the echo path's gain.
struct MedAecAfState {
    int16_t mode;
    int16_t n;
    int16_t fftIdx;
    int16_t ifftIdx;
    int32_t sampleRate;
    int16_t frameLen;
    int16_t m;
    int16_t d[MED_AEC_L];    // microphone frame
    int16_t far[MED_AEC_L];  // far-end frame, half the reference
    int16_t x[MED_AEC_N];    // previous and current far-end frame
    int16_t X[MED_AEC_PARTITIONS + 1][MED_AEC_N];  // far-end spectra, current first
    int16_t yF[MED_AEC_L];
    int16_t yA[MED_AEC_L];
    int16_t eF[MED_AEC_L];
    int16_t eA[MED_AEC_L];
    int16_t E[MED_AEC_N];    // adaptive error spectrum
    int16_t Y[MED_AEC_N];    // adaptive estimate spectrum
    int32_t sxx;
    int32_t syy;
    int32_t see;
    int32_t sff;
    int32_t sey;
    int32_t xf[MED_AEC_BINS];  // smoothed far-end power
    int32_t rf[MED_AEC_BINS];  // power of E
    int32_t yf[MED_AEC_BINS];  // power of Y
    int32_t sdd;
    int32_t wF[MED_AEC_PARTITIONS][MED_AEC_N];
    int32_t wA[MED_AEC_PARTITIONS][MED_AEC_N];
    int32_t frameCount;
    int16_t prop[MED_AEC_PARTITIONS];
    int32_t davg1;
    int32_t davg2;
    int32_t dvar1;  // pseudo-float
    int32_t dvar2;  // pseudo-float
    int32_t pyy;
    int32_t pey;
    int16_t meanE;
    int16_t meanY;
    int16_t leak;   // Q15
    int16_t smoothing;
    int32_t step[MED_AEC_BINS];
    int32_t sumAdapt;
    int16_t adapted;
    int16_t rer;    // Q15
};

void MedAecAfInit(const int16_t *para, int32_t sampleRate, MedAecAfState *af);
// One frame: out = microphone minus the foreground estimate; with the far-end flag
// MED_AEC_DTD_MUTE (or mode 0) the microphone passes and nothing adapts.
void MedAecAfMain(MedAecAfState *af, const int16_t *mic, int16_t flag, int16_t *out);
// Zeroes out when an energy is negative or implausibly large.
void MedAecAfResetJudge(const MedAecAfState *af, int16_t *out);
// The comparison of the two filters: 1 update the foreground, -1 reset the adaptive, 0 neither.
int16_t MedAecAfCmpTwoFilter(MedAecAfState *af, int32_t dbf);

// Step size, leakage and residual-to-error ratio of the adaptive filter (after each frame).
void MedAecAfCompSmoothPower(MedAecAfState *af);
void MedAecAfCompLeak(MedAecAfState *af);
void MedAecAfCompRER(MedAecAfState *af);
void MedAecAfCompStep(MedAecAfState *af);

#endif
