#include "signal/preproc/med_aec_hf_af.h"

#include "signal/fixed/basic_op.h"
#include "signal/fixed/codec_op.h"
#include "signal/fixed/codec_op_vec.h"
#include "signal/fixed/med_fft.h"

namespace {
constexpr int16_t ESTIMATE_SHIFT = 13;  // Q28 weights x Q15 spectra >> 15, then >> 13
constexpr int16_t MU = 16384;
constexpr int16_t CLIP = 503;
constexpr int16_t ALPHA = 3277;
constexpr int16_t UPDATE_GAIN_SHIFT = 3;  // weights grow by 8 x the constrained gradient
constexpr int16_t MAGNITUDE_SHIFT = 9;    // magnitudes x 512

int32_t Product(int32_t q, int16_t x)
{
    return Saturate32(static_cast<int64_t>(q) * x);
}

// |E| x 512 of one bin; through an integer square root normalised by an even shift.
int32_t Magnitude512(int16_t re, int16_t im)
{
    if (im == 0) {
        return LShl(AbsS(re), MAGNITUDE_SHIFT);
    }
    int32_t power = LAdd(LMult0(re, re), LMult0(im, im));
    auto shift = static_cast<int16_t>((NormL(power) - 1) & ~1);
    int16_t root = CodecOpSqrt(LShl(power, shift));
    return LShl(root, static_cast<int16_t>(MAGNITUDE_SHIFT - shift / 2));
}

// One component of the normalised error: 16 E / P (Q20), or, where |E| is large against P, the
// error's direction times twice the clipping factor (Q13). Both meet where |E| x 512 = 0.49 P.
// The divisor (magnitude or power) is the same for both components of a bin.
int32_t NormalisedError(int16_t component, const CodecOpDivisor &divisor, bool clipped)
{
    int32_t value = clipped ? CodecOpNormDivBy(LMult0(AbsS(component), 2 * CLIP), divisor, 13)
                            : CodecOpNormDivBy(LShl(AbsS(component), 4), divisor, 20);
    return component < 0 ? LNegate(value) : value;
}

void MedAecHfAfCoefUpdt(MedAecHfAfState *hf)
{
    const int16_t threshold = Saturate(LMult(hf->clip, 16));
    const int16_t *spectra[MED_AEC_HF_BLOCKS] = {hf->xCur, hf->xPrev};
    for (int k = 0; k < MED_AEC_BINS; ++k) {
        int16_t xr = BinRe(hf->xCur, k);
        int16_t xi = BinIm(hf->xCur, k);
        int32_t farPower = LAdd(LMult0(xr, xr), LMult0(xi, xi));
        hf->power[k] = LAdd(hf->power[k], CodecOpLMpy32With16R(LSub(farPower, hf->power[k]), hf->alpha));
        int16_t er = BinRe(hf->e2, k);
        int16_t ei = BinIm(hf->e2, k);
        int32_t magnitude = Magnitude512(er, ei);
        bool clipped = magnitude > LMpyLs(hf->power[k], threshold);
        const CodecOpDivisor divisor = CodecOpDivisorOf(clipped ? magnitude : (hf->power[k] > 1 ? hf->power[k] : 1));
        int32_t qr = NormalisedError(er, divisor, clipped);
        int32_t qi = NormalisedError(ei, divisor, clipped);
        for (int j = 0; j < MED_AEC_HF_BLOCKS; ++j) {
            int16_t br = BinRe(spectra[j], k);
            int16_t bi = BinIm(spectra[j], k);
            // conj(X) x Q
            int32_t gr = CodecOpLMpy32With16R(LAdd(Product(qr, br), Product(qi, bi)), hf->mu);
            if (k == 0 || k == MED_AEC_NYQUIST) {
                hf->g[j][k == 0 ? 0 : 1] = gr;
                continue;
            }
            hf->g[j][2 * k] = gr;
            hf->g[j][2 * k + 1] = CodecOpLMpy32With16R(LSub(Product(qi, br), Product(qr, bi)), hf->mu);
        }
    }
}

// Adds each block's gradient, limited to one frame in time, to its weights.
void MedAecHfAfCoefTDMang(MedAecHfAfState *hf)
{
    for (int j = 0; j < MED_AEC_HF_BLOCKS; ++j) {
        auto bits = static_cast<int16_t>(31 - NormL(MedAecPeak32(hf->g[j], MED_AEC_N)));
        auto shift = static_cast<int16_t>(bits > MED_AEC_CONSTRAINT_BITS ? bits - MED_AEC_CONSTRAINT_BITS : 0);
        int16_t block[MED_AEC_N];
        MedAecToBlock16(hf->g[j], shift, block);
        MedAecConstrain16(block);
        MedAecFromBlock16(block, static_cast<int16_t>(shift + UPDATE_GAIN_SHIFT), true, hf->w[j]);
    }
}
}  // namespace

void MedAecHfAfInit(const int16_t *para, int32_t sampleRate, MedAecHfAfState *hf)
{
    (void)para;
    (void)sampleRate;
    hf->n = MED_AEC_N;
    hf->fftIdx = MED_FFT_640;
    hf->ifftIdx = MED_FFT_640 + MED_FFT_INVERSE_OFFSET;
    hf->mu = MU;
    hf->clip = CLIP;
    hf->alpha = ALPHA;
}

void MedAecHfAfMain(const MedAecAfState *af, int16_t flag, MedAecHfAfState *hf, const int16_t *in,
    const int16_t *far, int16_t *out)
{
    if (flag == MED_AEC_DTD_MUTE || af->mode == 0) {
        CodecOpVecCpy(out, in, MED_AEC_L);
        return;
    }
    CodecOpVecCpy(hf->farBuf, hf->farBuf + MED_AEC_L, MED_AEC_L);
    CodecOpVecCpy(hf->farBuf + MED_AEC_L, far, MED_AEC_L);
    CodecOpVecCpy(hf->xPrev, hf->xCur, MED_AEC_N);
    MedFftFft(hf->fftIdx, hf->farBuf, hf->xCur);
    const int32_t *weights[MED_AEC_HF_BLOCKS] = {hf->w[0], hf->w[1]};
    const int16_t *spectra[MED_AEC_HF_BLOCKS] = {hf->xCur, hf->xPrev};
    MedAecSpectralMulAccum(weights, spectra, MED_AEC_HF_BLOCKS, hf->acc);
    int16_t estimate[MED_AEC_L];
    MedAecEstimate(hf->acc, ESTIMATE_SHIFT, estimate);
    MedAecSubFrame(in, estimate, out);
    MedAecZeroPadSpectrum(out, hf->e2);
    MedAecHfAfCoefUpdt(hf);
    MedAecHfAfCoefTDMang(hf);
}
