#include "signal/preproc/med_aec_af.h"

#include "bounds_check.h"
#include "signal/fixed/basic_op.h"
#include "signal/fixed/codec_op.h"
#include "signal/fixed/codec_op_float.h"
#include "signal/fixed/codec_op_vec.h"
#include "signal/fixed/med_fft.h"
#include "utils/wakeup_log.h"

namespace {
constexpr const char *LOG_TAG = "med_aec_af";
constexpr int16_t ESTIMATE_SHIFT = 12;  // Q27 weights x Q15 spectra >> 15, then >> 12
constexpr int16_t SMOOTHING = 5734;     // 0.175
constexpr int32_t ENERGY_START = 1;
constexpr int32_t CORRELATION_START = 10;
constexpr int32_t DIVERGENCE_LIMIT = MED_AEC_N * 1000000;
constexpr int16_t PROP_SCALE = 32440;   // the proportional steps sum to 0.99
constexpr int16_t PROP_FLOOR = 0x0CCD;  // 0.1 of the largest partition

// Step 4's product conj(X) x E as 32-bit integers (plain 16 x 16 products).
void ConjMul(const int16_t *x, const int16_t *e, int i, int32_t &re, int32_t &im)
{
    re = LAdd(LMult0(x[i], e[i]), LMult0(x[i + 1], e[i + 1]));
    im = LSub(LMult0(x[i], e[i + 1]), LMult0(x[i + 1], e[i]));
}

int32_t AddStep(int32_t weight, int32_t gradient, int32_t step)
{
    return LAdd(weight, CodecOpFloatTo32(CodecOpFloatAMul32U(gradient, step)));
}

bool CopyBytes(void *dst, const void *src, size_t bytes)
{
    return memmove_s(dst, bytes, src, bytes) == SEC_OK;
}

// Echo estimate y of the weights and the error e = d - y; returns the error energy.
int32_t MedAecAfFilt(MedAecAfState *af, int32_t (*w)[MED_AEC_N], int16_t *y, int16_t *e)
{
    const int32_t *weights[MED_AEC_PARTITIONS] = {w[0], w[1]};
    const int16_t *spectra[MED_AEC_PARTITIONS] = {af->X[0], af->X[1]};
    int32_t acc[MED_AEC_N];
    MedAecSpectralMulAccum(weights, spectra, MED_AEC_PARTITIONS, acc);
    MedAecEstimate(acc, ESTIMATE_SHIFT, y);
    MedAecSubFrame(af->d, y, e);
    return MedAecEnergy(e, e, MED_AEC_L);
}

// Larger steps for the partitions that hold more of the echo path; the floor is a tenth of the
// largest partition over all partitions.
void MedAecAfUpdateProp(MedAecAfState *af)
{
    int32_t norm[MED_AEC_PARTITIONS];
    int32_t largest = 1;
    for (int j = 0; j < MED_AEC_PARTITIONS; ++j) {
        int32_t sum = 1;
        for (int i = 0; i < MED_AEC_N; ++i) {
            auto w = static_cast<int16_t>(af->wA[j][i] >> 18);
            sum = LAdd(sum, LMult0(w, w));
        }
        norm[j] = CodecOpSqrt(sum);
        largest = norm[j] > largest ? norm[j] : largest;
    }
    int32_t total = 1;
    for (int j = 0; j < MED_AEC_PARTITIONS; ++j) {
        norm[j] += MultR(static_cast<int16_t>(largest), PROP_FLOOR);
        total += norm[j];
    }
    for (int j = 0; j < MED_AEC_PARTITIONS; ++j) {
        af->prop[j] = Saturate(static_cast<int32_t>(static_cast<int64_t>(norm[j]) * PROP_SCALE / total));
    }
}

// Gradient of the previous frame's error against the far-end spectra it was filtered from.
void MedAecAfUpdateWeightPre(MedAecAfState *af)
{
    for (int j = MED_AEC_PARTITIONS - 1; j >= 0; --j) {
        const int16_t *x = af->X[j + 1];
        int32_t *w = af->wA[j];
        auto stepOf = [af, j](int k) { return LMpyLs(af->step[k], af->prop[j]); };
        w[0] = AddStep(w[0], LMult0(x[0], af->E[0]), stepOf(0));
        w[1] = AddStep(w[1], LMult0(x[1], af->E[1]), stepOf(MED_AEC_NYQUIST));
        for (int k = 1; k < MED_AEC_NYQUIST; ++k) {
            int32_t re = 0;
            int32_t im = 0;
            ConjMul(x, af->E, 2 * k, re, im);
            int32_t step = stepOf(k);
            w[2 * k] = AddStep(w[2 * k], re, step);
            w[2 * k + 1] = AddStep(w[2 * k + 1], im, step);
        }
    }
}

// Keeps each partition's impulse response to one frame. The partition goes to 16 bits with
// MED_AEC_CONSTRAINT_BITS of headroom for the unscaled inverse transform (23 - NormL bits of its
// peak would overflow it for a response concentrated in a few taps), and comes back at the same
// scale.
void MedAecAfUpdateWeight(MedAecAfState *af)
{
    for (int j = 0; j < MED_AEC_PARTITIONS; ++j) {
        int32_t *w = af->wA[j];
        int32_t peak = MedAecPeak32(w, MED_AEC_N);
        auto shift = static_cast<int16_t>(31 - MED_AEC_CONSTRAINT_BITS - NormL(peak > 2 ? peak : 2));
        shift = shift > 0 ? shift : 0;
        int16_t block[MED_AEC_N];
        MedAecToBlock16(w, shift, block);
        MedAecConstrain16(block);
        MedAecFromBlock16(block, shift, false, w);
    }
}

// Adopts the better filter: the adaptive one becomes the foreground, or the adaptive one
// restarts from the foreground.
void MedAecAfUpdateTwoFilter(MedAecAfState *af, int16_t decision)
{
    bool copied = true;
    if (decision > 0) {
        copied = CopyBytes(af->wF, af->wA, sizeof(af->wF)) && CopyBytes(af->yF, af->yA, sizeof(af->yF));
    } else if (decision < 0) {
        copied = CopyBytes(af->wA, af->wF, sizeof(af->wA)) && CopyBytes(af->yA, af->yF, sizeof(af->yA)) &&
            CopyBytes(af->eA, af->eF, sizeof(af->eA));
        af->see = af->sff;
    }
    if (!copied) {
        SIGNAL_LOGE(LOG_TAG, "memmove_s fail in MedAecAfUpdateTwoFilter");
    }
}

void MedAecAfMainStep2(MedAecAfState *af)
{
    int16_t diff[MED_AEC_L];
    MedAecSubFrame(af->yF, af->yA, diff);
    int32_t dbf = LAdd(CORRELATION_START, MedAecEnergy(diff, diff, MED_AEC_L));
    MedAecAfUpdateTwoFilter(af, MedAecAfCmpTwoFilter(af, dbf));
}

void ShiftFarSpectra(MedAecAfState *af)
{
    for (int j = MED_AEC_PARTITIONS; j > 0; --j) {
        CodecOpVecCpy(af->X[j], af->X[j - 1], MED_AEC_N);
    }
    CodecOpVecCpy(af->x, af->x + MED_AEC_L, MED_AEC_L);
    CodecOpVecCpy(af->x + MED_AEC_L, af->far, MED_AEC_L);
    MedFftFft(af->fftIdx, af->x, af->X[0]);
}

void UpdateSpectra(MedAecAfState *af)
{
    MedAecZeroPadSpectrum(af->eA, af->E);
    MedAecZeroPadSpectrum(af->yA, af->Y);
    constexpr int32_t SEE_FLOOR = (MED_AEC_N * 100 + 32) >> 6;
    af->see = af->see > SEE_FLOOR ? af->see : SEE_FLOOR;
    MedAecPowerSpectrum(af->E, af->rf);
    MedAecPowerSpectrum(af->Y, af->yf);
}
}  // namespace

void MedAecAfInit(const int16_t *para, int32_t sampleRate, MedAecAfState *af)
{
    af->mode = para[0];
    af->n = MED_AEC_N;
    af->fftIdx = MED_FFT_640;
    af->ifftIdx = MED_FFT_640 + MED_FFT_INVERSE_OFFSET;
    af->sampleRate = sampleRate;
    af->frameLen = MED_AEC_L;
    af->m = MED_AEC_PARTITIONS;
    af->sxx = ENERGY_START;
    af->syy = ENERGY_START;
    af->pyy = CORRELATION_START;
    af->pey = CORRELATION_START;
    af->smoothing = SMOOTHING;
}

void MedAecAfResetJudge(const MedAecAfState *af, int16_t *out)
{
    bool negative = af->syy < 0 || af->sxx < 0 || af->see < 0;
    bool huge = (af->sff >> 10) >= DIVERGENCE_LIMIT || (af->syy >> 10) >= DIVERGENCE_LIMIT ||
        (af->sxx >> 10) >= DIVERGENCE_LIMIT;
    if (negative || huge) {
        CodecOpVecSet(out, MED_AEC_L, 0);
    }
}

void MedAecAfMain(MedAecAfState *af, const int16_t *mic, int16_t flag, int16_t *out)
{
    if (flag == MED_AEC_DTD_MUTE || af->mode == 0) {
        CodecOpVecCpy(out, mic, MED_AEC_L);
        return;
    }
    CodecOpVecCpy(af->d, mic, MED_AEC_L);
    ++af->frameCount;
    ShiftFarSpectra(af);
    af->sff = MedAecAfFilt(af, af->wF, af->yF, af->eF);
    MedAecAfUpdateProp(af);
    MedAecAfUpdateWeightPre(af);
    MedAecAfUpdateWeight(af);
    af->see = MedAecAfFilt(af, af->wA, af->yA, af->eA);
    MedAecAfMainStep2(af);
    MedAecSubFrame(af->d, af->yF, out);
    af->sxx = MedAecEnergy(af->far, af->far, MED_AEC_L);
    af->syy = MedAecEnergy(af->yA, af->yA, MED_AEC_L);
    af->sey = MedAecEnergy(af->yA, af->eA, MED_AEC_L);
    af->sdd = MedAecEnergy(af->d, af->d, MED_AEC_L);
    MedAecAfResetJudge(af, out);
    UpdateSpectra(af);
    MedAecAfCompSmoothPower(af);
    MedAecAfCompLeak(af);
    MedAecAfCompRER(af);
    MedAecAfCompStep(af);
}
