#ifndef WAKEUP_MED_ANR_1MIC_H
#define WAKEUP_MED_ANR_1MIC_H

#include <cstdint>

constexpr int ANR_NV_LEN = 11;
constexpr int ANR_FFT_LEN = 640;
constexpr int ANR_HOP = 320;
constexpr int ANR_BIN_LEN = ANR_FFT_LEN / 2 + 1;
constexpr int ANR_RING_ROWS = 8;  // sub-windows of the minimum search

// Indices of the noise-reducer parameters.
enum AnrNvIndex {
    ANR_NV_ENABLE = 0,
    ANR_NV_LEVEL = 1,
};

// One noise-reducer instance: a slot of the two-slot pool. The per-bin arrays are allocated by
// MedAnr1MicSetPara and freed by MedAnr1MicDestroy.
struct MedAnr1MicState {
    int16_t used;
    int16_t enable;
    int16_t level;          // gain floor in dB, -30..0
    int16_t spare[ANR_NV_LEN - 2];
    int32_t sampleRate;
    float levelFloat;
    float prevMean;         // mean a-priori SNR of the previous frame
    float peak;             // a-priori SNR peak in dB
    float xiMin;
    float gMin;
    int32_t lastMeanBin;
    float *window;          // analysis window, ANR_FFT_LEN values
    float *zeta;            // recursively averaged a-priori SNR
    int16_t history[ANR_FFT_LEN];  // the last two frames
    float *g2Gamma;         // G_H1^2 * gamma of the previous frame
    float *lambda;          // noise estimate used for the SNRs
    float *lambda1;         // smoothed noise estimate before its bias
    float *s2;              // separately smoothed power, for the gain floor
    float *s;               // smoothed power, first iteration
    float *sTilde;          // smoothed power, second iteration
    float *sMin;
    float *sTildeMin;
    float *sTmp;
    float *sTildeTmp;
    float *alpha2;
    float *lambda2;         // second noise estimate
    float *ring1;           // ANR_RING_ROWS rows of window minima of s
    float *ring2;           // the same of sTilde
    int32_t ringHead;       // row that holds the oldest minima
    int32_t frameCount;     // 1 on the first processed frame
    int32_t subWindowCount;
    int32_t firstFrame;
    float *gains;           // the instance's own last gains
    float *savedLambda1;
    int32_t flagCount;      // consecutive flagged frames
};

// Claims a free slot of the pool; null when both are taken.
MedAnr1MicState *MedAnr1MicCreate();
// True while the first slot is claimed.
bool MedAnr1MicFirstInUse();

// 0 when set up; 3 for fewer than ANR_NV_LEN parameters, an unclaimed instance or enable above 1;
// 1 when the arrays cannot be allocated, in which case the instance has been released. A level
// outside -30..0 is limited, and the limited value is written back into para.
int16_t MedAnr1MicSetPara(MedAnr1MicState *state, int16_t *para, int16_t paraLen, int32_t sampleRate);

// Frees the arrays, releases the slot and nulls *state; 1 or 2 as MedPpCheckPtrValid refuses.
int16_t MedAnr1MicDestroy(MedAnr1MicState **state);

// Gains of one frame of ANR_HOP samples for ANR_BIN_LEN bins. Flag 1 also runs the shake
// instance, whose gains then bound the common instance's from above.
void AnrMain(MedAnr1MicState *common, MedAnr1MicState *shake, const int16_t *frame, float *gains, int16_t flag);

// One frame of the noise reducer; with a bound the gains are limited by it and written to gains.
void AnrCalc(MedAnr1MicState *state, const float *bound, const int16_t *frame, float *gains, int16_t flag);

#endif
