#ifndef WAKEUP_MED_NAEC_HF_NLP_H
#define WAKEUP_MED_NAEC_HF_NLP_H

#include <cstdint>

#include "signal/preproc/med_aec_af.h"

constexpr int MED_NAEC_BAND_SIZE = 121;
constexpr int MED_NAEC_BAND_FIRST = 23;

// Residual-echo suppressor: per-bin gains from the coherences of the microphone, the linear
// stages' error and the far end, sharpened by an overdrive exponent.
struct MedNaecHfNlpState {
    const int16_t *win;
    int16_t l;
    int16_t n;
    int16_t fftIdx;
    int16_t ifftIdx;
    int16_t micHist[MED_AEC_L];
    int16_t errHist[MED_AEC_L];
    int16_t D[MED_AEC_N];  // microphone spectrum
    int16_t E[MED_AEC_N];  // error spectrum
    int16_t X[MED_AEC_N];  // far-end spectrum
    int32_t see[MED_AEC_BINS];
    int32_t sdd[MED_AEC_BINS];
    int32_t sxx[MED_AEC_BINS];
    int32_t sxd[MED_AEC_BINS][2];  // X conj(D), real and imaginary
    int32_t sex[MED_AEC_BINS][2];  // E conj(X)
    int16_t a[MED_AEC_BINS];       // 1 - error/far-end coherence, Q15
    int16_t b[MED_AEC_BINS];       // far-end/microphone coherence, Q15
    int16_t h[MED_AEC_BINS];       // suppression gain, Q15
    // band statistics
    int16_t bins;
    int16_t deAvg;
    int16_t xdAvg;
    int16_t fb;
    int16_t fbLow;
    int32_t upperPos;  // 2 p38 - 1
    int32_t lowerPos;  // 2 p39 - 1
    int16_t sorted[MED_NAEC_BAND_SIZE];
    int16_t sortScratch[MED_NAEC_BAND_SIZE];
    // overdrive
    int16_t xdAvgMin;
    int16_t stateFlag;  // 0 near-end speech
    int16_t fbLocalMin;
    int16_t newMinMark;
    int32_t minCounter;
    int16_t fbMin;
    int32_t sampleRate;
    int16_t overdrive;   // Q11
    int16_t smOverdrive; // Q11
    int16_t divergeState;
    int16_t farAvg;
    // gain shaping
    int16_t loudFrames;  // p31: frames with the fixed exponent
    int16_t loudCount;
    int16_t loudPeak;    // p32
    int16_t fixedExp;    // p33, Q9
    int16_t exponent;    // p37, Q9; negative: adaptive
    int16_t curve[MED_AEC_BINS];
    const int16_t *weight;
    int16_t bandLow;     // p27, 1..320
    int16_t bandHigh;    // p29, p27..321
    int16_t forcedBins;  // p20, 0..321
    int16_t overlap[MED_AEC_L];
};

// Sets the suppressor up; the band parameters are limited into the spectrum here (the table is
// left as it is).
void MedNaecHfNlpinit(const int16_t *para, int32_t sampleRate, MedNaecHfNlpState *nlp);
// One frame in place on the echo-cancelled frame; mic is the aligned microphone. The output is
// the reconstruction of the frame before.
void MedNaecHfNlpMain(MedNaecHfNlpState *nlp, const MedAecAfState *af, const int16_t *mic, int16_t *frame);

// Steps of a frame, after the coherences (a, b and h set): band statistics, overdrive and the
// shaping of h by the band quantile and the exponent.
void MedNaecHfNlpBandSort(MedNaecHfNlpState *nlp);
void MedNaecHfNlpOverdrive(MedNaecHfNlpState *nlp);
void MedNaecHfNlpSmoothGain(MedNaecHfNlpState *nlp, int16_t farPeak);
// Divergence of the linear stages: replaces the error spectrum by the microphone's while the
// error carries more power.
void MedNaecHfNlpDivergeProc(MedNaecHfNlpState *nlp);
// Bottom-up merge sort of n values ascending, with scratch of n values.
void MedNaecHfNlpShortSort(int16_t *values, int16_t *scratch, int n);

#endif
