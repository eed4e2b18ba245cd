#include "signal/preproc/med_naec_hf_nlp.h"

#include "signal/fixed/basic_op.h"
#include "signal/fixed/codec_op.h"
#include "signal/fixed/codec_op_float.h"
#include "signal/fixed/codec_op_vec.h"
#include "signal/fixed/med_fft.h"
#include "signal/preproc/med_aec_windows.h"
#include "signal/preproc/med_naec_tables.h"

namespace {
constexpr int16_t ONE = 32767;
constexpr int16_t KEEP = 29491;  // 0.9
constexpr int16_t TAKE = 3276;   // 0.1
constexpr int16_t FAR_QUIET = 1001;
constexpr int16_t FAR_PEAK_ELEMENT = 40;
constexpr int16_t FAR_PEAK_LEVEL = 25;
constexpr int16_t DIVERGE_RATIO = 17203;  // 1.05 / 2
constexpr int16_t ENERGY_SUM_SHIFT = 9;   // 321 bins of 31 bits fit 31 bits
constexpr int16_t RATIO_EXPONENT_DROP = 15;  // coherences in Q15

enum NlpPara {
    NV_FORCED = 20,
    NV_KNEE_VALUE = 21,
    NV_TOP_VALUE = 22,
    NV_BAND_LOW = 27,
    NV_BAND_HIGH = 29,
    NV_LOUD_FRAMES = 31,
    NV_LOUD_PEAK = 32,
    NV_FIXED_EXP = 33,
    NV_EXPONENT = 37,
    NV_UPPER_QUANTILE = 38,
    NV_LOWER_QUANTILE = 39,
};

int16_t Clamp(int16_t value, int16_t low, int16_t high)
{
    return value < low ? low : (value > high ? high : value);
}

// Square-root ramp from 0 to the knee value at bin knee - 1, then on to the top value at 320.
void OverdriveCurve(const int16_t *para, int16_t knee, int16_t *curve)
{
    int32_t kneeSquare = LMult0(para[NV_KNEE_VALUE], para[NV_KNEE_VALUE]);
    int32_t topSquare = LMult0(para[NV_TOP_VALUE], para[NV_TOP_VALUE]);
    int32_t rise = CodecOpNormDiv32(kneeSquare, knee - 1, 0);
    int32_t riseAfter = CodecOpNormDiv32(LSub(topSquare, kneeSquare), MED_AEC_NYQUIST - knee, 0);
    int32_t sum = 0;
    for (int k = 0; k < knee; ++k) {
        curve[k] = CodecOpSqrt(sum);
        sum = LAdd(sum, rise);
    }
    // From the knee on the sum restarts at (knee - 1) x rise, so the curve holds the knee value
    // at bin knee and reaches the top value exactly at bin 320.
    sum = LSub(sum, rise);
    for (int k = knee; k < MED_AEC_BINS; ++k) {
        curve[k] = CodecOpSqrt(sum);
        sum = LAdd(sum, riseAfter);
    }
}

// Windowed spectrum of (history, frame) at the scale of the plain transform.
void Spectrum(const MedNaecHfNlpState *nlp, const int16_t *history, const int16_t *frame, int16_t *spectrum)
{
    int16_t block[MED_AEC_N];
    CodecOpVecCpy(block, history, MED_AEC_L);
    CodecOpVecCpy(block + MED_AEC_L, frame, MED_AEC_L);
    CodecOpVvMultR(block, nlp->win, MED_AEC_N, block);
    int16_t shift = NormS(CodecOpVecMaxAbs(block, MED_AEC_N, nullptr));
    CodecOpVecShl(block, MED_AEC_N, shift, block);
    MedFftFft(nlp->fftIdx, block, spectrum);
    CodecOpVecShrR(spectrum, MED_AEC_N, shift, spectrum);
}

void MedNaecHfNlpTime2Freq(MedNaecHfNlpState *nlp, const MedAecAfState *af, const int16_t *mic, const int16_t *err)
{
    Spectrum(nlp, nlp->micHist, mic, nlp->D);
    Spectrum(nlp, nlp->errHist, err, nlp->E);
    Spectrum(nlp, af->x, af->x + MED_AEC_L, nlp->X);
    CodecOpVecCpy(nlp->micHist, mic, MED_AEC_L);
    CodecOpVecCpy(nlp->errHist, err, MED_AEC_L);
}

int32_t Smooth(int32_t old, int32_t fresh)
{
    return LAdd(LMpyLs(old, KEEP), LMpyLs(fresh, TAKE));
}

int32_t PowerOf(const int16_t *spectrum, int k)
{
    int16_t re = BinRe(spectrum, k);
    int16_t im = BinIm(spectrum, k);
    return LAdd(LMult0(re, re), LMult0(im, im));
}

// p conj(q) of bin k, real and imaginary.
void CrossOf(const int16_t *p, const int16_t *q, int k, int32_t *cross)
{
    int16_t pr = BinRe(p, k);
    int16_t pi = BinIm(p, k);
    int16_t qr = BinRe(q, k);
    int16_t qi = BinIm(q, k);
    cross[0] = LAdd(LMult0(pr, qr), LMult0(pi, qi));
    cross[1] = LSub(LMult0(pi, qr), LMult0(pr, qi));
}

void SmoothPsd(MedNaecHfNlpState *nlp)
{
    for (int k = 0; k < MED_AEC_BINS; ++k) {
        nlp->see[k] = Smooth(nlp->see[k], PowerOf(nlp->E, k));
        nlp->sdd[k] = Smooth(nlp->sdd[k], PowerOf(nlp->D, k));
        nlp->sxx[k] = Smooth(nlp->sxx[k], PowerOf(nlp->X, k));
        int32_t sxd[2];
        int32_t sex[2];
        CrossOf(nlp->X, nlp->D, k, sxd);
        CrossOf(nlp->E, nlp->X, k, sex);
        for (int part = 0; part < 2; ++part) {
            nlp->sxd[k][part] = Smooth(nlp->sxd[k][part], sxd[part]);
            nlp->sex[k][part] = Smooth(nlp->sex[k][part], sex[part]);
        }
    }
}

// |cross|^2 / (p1 p2) in Q15 through pseudo-floats; -1 when the denominator is zero.
int32_t Coherence(const int32_t *cross, int32_t p1, int32_t p2)
{
    if (p1 <= 0 || p2 <= 0) {
        return -1;
    }
    int32_t square = CodecOpFloatAdd(CodecOpFloatAMul32U(cross[0], cross[0]), CodecOpFloatAMul32U(cross[1], cross[1]));
    int32_t product = CodecOpFloatAMul32U(p1, p2);
    int32_t denominator = FloatPack(Sub(FloatExponent(product), RATIO_EXPONENT_DROP), FloatMantissa(product));
    return CodecOpFloatTo16(CodecOpFloatDivU(square, denominator));
}

void MedNaecHfNlpSmoothPSD(MedNaecHfNlpState *nlp)
{
    for (int k = 0; k < MED_AEC_BINS; ++k) {
        int32_t errorFar = Coherence(nlp->sex[k], nlp->see[k], nlp->sxx[k]);
        int32_t farMic = Coherence(nlp->sxd[k], nlp->sxx[k], nlp->sdd[k]);
        nlp->a[k] = errorFar < 0 ? ONE : Sub(ONE, static_cast<int16_t>(errorFar));
        nlp->b[k] = farMic < 0 ? 0 : static_cast<int16_t>(farMic);
    }
}

// H from the coherences: where the far end is loud (or, when quiet, where it has spectral
// peaks) the microphone's far-end share also suppresses.
void MedNaecHfNlpGain(MedNaecHfNlpState *nlp)
{
    for (int k = 0; k < nlp->forcedBins; ++k) {
        nlp->b[k] = ONE;
        nlp->a[k] = 0;
    }
    auto both = [nlp](int k) {
        int16_t echoFree = Sub(ONE, nlp->b[k]);
        return echoFree < nlp->a[k] ? echoFree : nlp->a[k];
    };
    CodecOpVecCpy(nlp->h, nlp->a, MED_AEC_BINS);
    if (nlp->farAvg < FAR_QUIET) {
        for (int i = FAR_PEAK_ELEMENT; i < MED_AEC_N; ++i) {
            if (AbsS(nlp->X[i]) > FAR_PEAK_LEVEL) {
                for (int k = i / 2 - 1; k <= i / 2 + 1 && k < MED_AEC_BINS; ++k) {
                    nlp->h[k] = both(k);
                }
            }
        }
        return;
    }
    for (int k = nlp->bandLow; k < nlp->bandHigh; ++k) {
        nlp->h[k] = both(k);
    }
}

int32_t SumOf(const int32_t *x)
{
    int32_t sum = 0;
    for (int k = 0; k < MED_AEC_BINS; ++k) {
        sum = LAdd(sum, x[k] >> ENERGY_SUM_SHIFT);
    }
    return sum;
}

void ApplyGain(MedNaecHfNlpState *nlp)
{
    nlp->E[0] = Mult(nlp->h[0], nlp->E[0]);
    nlp->E[1] = Mult(nlp->h[MED_AEC_NYQUIST], nlp->E[1]);
    for (int k = 1; k < MED_AEC_NYQUIST; ++k) {
        nlp->E[2 * k] = Mult(nlp->h[k], nlp->E[2 * k]);
        nlp->E[2 * k + 1] = Mult(nlp->h[k], nlp->E[2 * k + 1]);
    }
}

void MedNaecHfNlpFreq2Time(MedNaecHfNlpState *nlp, int16_t *frame)
{
    int16_t block[MED_AEC_N];
    MedFftIfft(nlp->ifftIdx, nlp->E, block);
    CodecOpVvMult(block, nlp->win, MED_AEC_N, block);
    CodecOpVvAdd(block, nlp->overlap, MED_AEC_L, frame);
    CodecOpVecCpy(nlp->overlap, block + MED_AEC_L, MED_AEC_L);
}
}  // namespace

// While the error carries more power than the microphone the linear stages diverge: the
// microphone spectrum stands in for the error until 1.05 times the error power falls below the
// microphone's. The sums add each bin's power >> 9, so 321 bins cannot overflow 31 bits.
void MedNaecHfNlpDivergeProc(MedNaecHfNlpState *nlp)
{
    int32_t sE = SumOf(nlp->see);
    int32_t sD = SumOf(nlp->sdd);
    if (nlp->divergeState == 0) {
        if (sD >= sE) {
            return;
        }
        nlp->divergeState = 1;
    } else if (LShl(LMpyLs(sE, DIVERGE_RATIO), 1) < sD) {
        nlp->divergeState = 0;
        return;
    }
    CodecOpVecCpy(nlp->E, nlp->D, MED_AEC_N);
}

void MedNaecHfNlpinit(const int16_t *para, int32_t sampleRate, MedNaecHfNlpState *nlp)
{
    nlp->win = g_medSqrtHannWinWb;
    nlp->l = MED_AEC_L;
    nlp->n = MED_AEC_N;
    nlp->fftIdx = MED_FFT_640;
    nlp->ifftIdx = MED_FFT_640 + MED_FFT_INVERSE_OFFSET;
    nlp->bins = MED_AEC_BINS;
    nlp->upperPos = 2 * static_cast<int32_t>(para[NV_UPPER_QUANTILE]) - 1;
    nlp->lowerPos = 2 * static_cast<int32_t>(para[NV_LOWER_QUANTILE]) - 1;
    nlp->xdAvgMin = ONE;
    nlp->stateFlag = 1;
    nlp->fbLocalMin = ONE;
    nlp->sampleRate = sampleRate;
    nlp->overdrive = 4094;  // 2.0 in Q11
    nlp->smOverdrive = 4094;
    nlp->loudFrames = para[NV_LOUD_FRAMES];
    nlp->loudPeak = para[NV_LOUD_PEAK];
    nlp->fixedExp = para[NV_FIXED_EXP];
    nlp->exponent = para[NV_EXPONENT];
    nlp->weight = g_medNaecWeightWb;
    // The host may write any value: the band limits and the forced bins index the spectrum.
    nlp->forcedBins = Clamp(para[NV_FORCED], 0, MED_AEC_BINS);
    nlp->bandLow = Clamp(para[NV_BAND_LOW], 1, MED_AEC_NYQUIST);
    nlp->bandHigh = Clamp(para[NV_BAND_HIGH], nlp->bandLow, MED_AEC_BINS);
    OverdriveCurve(para, nlp->bandLow, nlp->curve);
}

void MedNaecHfNlpMain(MedNaecHfNlpState *nlp, const MedAecAfState *af, const int16_t *mic, int16_t *frame)
{
    MedNaecHfNlpTime2Freq(nlp, af, mic, frame);
    int16_t farPeak = CodecOpVecMaxAbs(af->far, MED_AEC_L, nullptr);
    SmoothPsd(nlp);
    MedNaecHfNlpSmoothPSD(nlp);
    nlp->farAvg = Add(Shr(farPeak, 1), Shr(nlp->farAvg, 1));
    MedNaecHfNlpGain(nlp);
    MedNaecHfNlpBandSort(nlp);
    MedNaecHfNlpOverdrive(nlp);
    MedNaecHfNlpDivergeProc(nlp);
    MedNaecHfNlpSmoothGain(nlp, farPeak);
    ApplyGain(nlp);
    MedNaecHfNlpFreq2Time(nlp, frame);
}
