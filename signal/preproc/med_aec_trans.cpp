/*
 * Converts between time frames and spectra with windowed blocks that overlap by half. Analysis
 * puts the stored history before the new frame, windows the block, scales it up and transforms it,
 * handing the shift to the caller. Synthesis needs that shift to restore the level, then windows
 * again and adds the half kept from the previous call. Initialisation must come first, since
 * lengths, window and transform indices are read from the state.
 */
#include "signal/preproc/med_aec_trans.h"

#include "signal/fixed/basic_op.h"
#include "signal/fixed/codec_op_vec.h"
#include "signal/fixed/med_fft.h"
#include "signal/preproc/med_aec_state.h"
#include "signal/preproc/med_aec_windows.h"
#include "utils/wakeup_log.h"

namespace {
constexpr const char *LOG_TAG = "med_aec_nlp";
constexpr int32_t NARROW_BAND_RATE = 8000;

struct TransLayout {
    int16_t half;
    int16_t fftIdx;
    int16_t ifftIdx;
    const int16_t *win;
};
constexpr TransLayout WIDE_BAND = {MED_AEC_FRAME_LEN, MED_FFT_640, MED_FFT_640 + MED_FFT_INVERSE_OFFSET,
    g_medSqrtHannWinWb};
constexpr TransLayout NARROW_BAND = {MED_AEC_FRAME_LEN / 2, MED_FFT_320, MED_FFT_320 + MED_FFT_INVERSE_OFFSET,
    g_medSqrtHannWinNb};
}  // namespace

void MedAecTransInit(const int16_t *para, int32_t sampleRate, MedAecTransState *state)
{
    (void)para;
    if (state == nullptr) {
        SIGNAL_LOGE(LOG_TAG, "null ptr in MedAecTransInit");
        return;
    }
    const TransLayout &layout = sampleRate == NARROW_BAND_RATE ? NARROW_BAND : WIDE_BAND;
    for (MedAecHalfFrame &rec : state->rec) {
        rec.frameLen = layout.half;
        rec.histLen = layout.half;
    }
    state->fftLen = static_cast<int16_t>(2 * layout.half);
    state->win = layout.win;
    state->fftIdx = layout.fftIdx;
    state->ifftIdx = layout.ifftIdx;
}

void MedAecNlpInit(const int16_t *para, int32_t sampleRate, MedAecState *state)
{
    (void)para;
    if (state == nullptr) {
        SIGNAL_LOGE(LOG_TAG, "null ptr in MedAecNlpInit");
        return;
    }
    state->freqLen = sampleRate == NARROW_BAND_RATE ? MED_AEC_FRAME_LEN : 2 * MED_AEC_FRAME_LEN;
}

void MedAecTransPreProcess(MedAecHalfFrame *rec, const int16_t *input, const int16_t *win, int16_t *spectrum,
    int16_t *shift, MedAecTransOpt opt)
{
    const int a = rec->frameLen;
    const int b = rec->histLen;
    int16_t work[MED_AEC_MAX_FFT_LEN];
    for (int i = 0; i < b; ++i) {
        work[i] = rec->hist[i];
    }
    for (int i = 0; i < a; ++i) {
        work[b + i] = input[i];
    }
    // The history is taken before the window is applied, because windowing overwrites work in
    // place. With equal lengths it is simply the new frame.
    for (int i = 0; i < b; ++i) {
        rec->hist[i] = work[a + i];
    }
    CodecOpVvMultR(work, win, a + b, work);
    // A windowed peak of 1000 gives a shift of 5 and is transformed as 32000.
    int16_t s = opt.normalise ? NormS(CodecOpVecMaxAbs(work, a + b, nullptr)) : 0;
    if (s != 0) {
        CodecOpVecShl(work, a + b, s, work);
    }
    *shift = s;
    MedFftFft(opt.fftIdx, work, spectrum);
}

void MedAecTime2Freq(MedAecTransState *state, const int16_t *frame, int16_t *spectrum, int16_t *shift)
{
    MedAecTransPreProcess(&state->rec[MED_AEC_TRANS_ERROR], frame, state->win, spectrum, shift,
        {true, state->fftIdx});
}

void MedAecFreq2Time(MedAecTransState *state, int16_t *spectrum, int16_t shift, int16_t *frame)
{
    MedAecHalfFrame &overlap = state->rec[MED_AEC_TRANS_SYNTH];
    const int half = overlap.frameLen;
    int16_t work[MED_AEC_MAX_FFT_LEN];
    MedFftIfft(state->ifftIdx, spectrum, work);
    if (shift >= 0) {
        CodecOpVecShrR(work, 2 * half, shift, work);
    } else {
        // A negative count makes ShrR shift left with saturation, so this branch scales the block
        // up.
        CodecOpVecMap(work, 2 * half, work, [shift](int16_t v) { return ShrR(v, shift); });
    }
    CodecOpVvMultR(work, state->win, 2 * half, work);
    // The history still holds the second half of the previous block and must be added before the
    // copy below replaces it. On a cleared state it adds zeros, so the first frame has only its
    // own windowed half.
    CodecOpVvAdd(work, overlap.hist, half, frame);
    CodecOpVecCpy(overlap.hist, work + half, half);
}
