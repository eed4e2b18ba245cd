#ifndef WAKEUP_MED_AEC_TRANS_H
#define WAKEUP_MED_AEC_TRANS_H

#include <cstdint>

constexpr int MED_AEC_MAX_FFT_LEN = 640;

// One half-overlap analysis (or synthesis overlap) record: each block is the history followed
// by the new frame.
struct MedAecHalfFrame {
    int16_t frameLen;
    int16_t histLen;
    int16_t hist[MED_AEC_MAX_FFT_LEN];
};

enum MedAecTransRecord {
    MED_AEC_TRANS_ERROR = 0,   // analysis of the echo-cancelled frame
    MED_AEC_TRANS_MIC = 1,     // analysis of the raw microphone (no step reads it)
    MED_AEC_TRANS_SYNTH = 2,   // synthesis overlap
    MED_AEC_TRANS_RECORDS = 3,
};

struct MedAecTransState {
    MedAecHalfFrame rec[MED_AEC_TRANS_RECORDS];
    int16_t fftLen;
    const int16_t *win;
    int16_t fftIdx;
    int16_t ifftIdx;
};

struct MedAecTransOpt {
    bool normalise;
    int16_t fftIdx;
};

// Fills the layout of the sample rate: 8000 Hz gives 160-sample halves, any other rate 320.
void MedAecTransInit(const int16_t *para, int32_t sampleRate, MedAecTransState *state);

// Spectrum of (history, input) windowed; with normalisation the block is scaled up by 2^shift
// before the transform so that small signals keep their precision. Shift 0 without.
void MedAecTransPreProcess(MedAecHalfFrame *rec, const int16_t *input, const int16_t *win, int16_t *spectrum,
    int16_t *shift, MedAecTransOpt opt);

// Normalised spectrum of the echo-cancelled frame (the record MED_AEC_TRANS_ERROR).
void MedAecTime2Freq(MedAecTransState *state, const int16_t *frame, int16_t *spectrum, int16_t *shift);

// Inverse of the analysis: undoes the shift, windows and overlap-adds. The frame written is the
// reconstruction of the frame analysed one call earlier.
void MedAecFreq2Time(MedAecTransState *state, int16_t *spectrum, int16_t shift, int16_t *frame);

#endif
