#ifndef WAKEUP_PRE_PROC_H
#define WAKEUP_PRE_PROC_H

#include <cstdint>

constexpr int PRE_PROC_FRAME_LEN = 320;  // 20 ms at 16 kHz
constexpr int PRE_PROC_MIC_NUM = 4;

// The pre-processing chain: echo cancellation followed by single-microphone noise reduction,
// frame by frame. Its objects come from process-wide pools, so one stream at a time uses it;
// none of these functions locks: the caller holds SignalChainLock() from PreProcInit to
// PreProcDestroy. Results: 0 success, 1 chain not claimed (or, for PreProcInit, already
// claimed), 2 null pointer or failed allocation, 3 invalid parameters; set-up and release return
// the sum of their steps' results.

int16_t PreProcInit();

// Sets the chain up from a table of ANR_AEC_NV_LEN entries. The noise reducers' gain floor is
// limited to -30..0 dB and written back into the table.
int16_t PreProcSetPara(int16_t *table);

// One frame: each pointer addresses PRE_PROC_FRAME_LEN samples; out may be one of the inputs.
// flag 1 marks a frame for the second noise-reducer instance. The output is the reconstruction
// of the previous frame (the synthesis overlaps half-blocks), so the chain lags by one frame.
// The noise gains scale each bin's value pair; the first pair holds the DC and the Nyquist
// values, so the Nyquist value gets the DC gain.
int16_t PreProcMain(int16_t *const mics[PRE_PROC_MIC_NUM], int16_t *ecRef1, const int16_t *ecRef2, int16_t *out,
    int16_t flag);

int16_t PreProcDestroy();

struct MedAecState;
// The chain's echo canceller for inspection; null while the chain is not claimed.
const MedAecState *PreProcEchoCanceller();

#endif
