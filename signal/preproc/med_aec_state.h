#ifndef WAKEUP_MED_AEC_STATE_H
#define WAKEUP_MED_AEC_STATE_H

#include <cstdint>

#include "signal/preproc/med_aec_af.h"
#include "signal/preproc/med_aec_dtd.h"
#include "signal/preproc/med_aec_hf_af.h"
#include "signal/preproc/med_aec_trans.h"
#include "signal/preproc/med_naec_hf_nlp.h"

constexpr int MED_AEC_NV_LEN = 41;
constexpr int MED_AEC_FRAME_LEN = MED_AEC_L;  // 20 ms at 16 kHz
constexpr int MED_AEC_DELAY_LINE_LEN = 1280;
constexpr int MED_AEC_SAMPLE_RATE = 16000;

// Indices of the echo-canceller parameters that the chain reads.
enum MedAecNvIndex {
    MED_AEC_NV_MODE = 0,
    MED_AEC_NV_DELAY = 2,
};

// Echo modes: 1 adaptive filters, 3 adaptive filters and residual-echo suppression; any other
// value leaves the microphone as it is.
constexpr int16_t MED_AEC_MODE_OFF = 0;
constexpr int16_t MED_AEC_MODE_AF = 1;
constexpr int16_t MED_AEC_MODE_AF_NLP = 3;

// The echo-canceller object: the single slot of its pool.
struct MedAecState {
    int16_t used;
    int16_t mode;
    int16_t delay;
    int16_t delayLine[MED_AEC_DELAY_LINE_LEN];
    MedAecAfState af;
    MedAecDtdState dtd;
    int16_t freqLen;  // spectrum length of the transforms
    MedAecTransState trans;
    MedAecHfAfState hfAf;
    MedNaecHfNlpState nlp;
};

// Sets the spectrum length of the sample rate (640 at 16000 Hz, 320 at 8000 Hz).
void MedAecNlpInit(const int16_t *para, int32_t sampleRate, MedAecState *state);

#endif
