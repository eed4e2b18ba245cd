/*
 * Turns one frame's energies and spectra in MedAecAfState into the per-bin steps that scale the
 * gradient in the next frame's weight update. The order of the four stages matters: the leakage
 * feeds the residual-to-error ratio, and both feed the step together with the smoothed far-end
 * power. Results pass only through the state, so a stage run too early would use the previous
 * frame's values. MedAecAfMain calls them after UpdateSpectra, which fills rf and yf and raises
 * see, a divisor here, to at least 1000.
 */
#include "signal/fixed/basic_op.h"
#include "signal/fixed/codec_op.h"
#include "signal/fixed/codec_op_float.h"
#include "signal/preproc/med_aec_af.h"

// Learning rate of the adaptive filter: leakage (echo share of the error), residual-to-error
// ratio and the per-bin step that follows from them.
namespace {
constexpr int16_t MEAN_KEEP = 32112;   // 0.98 of the running magnitude mean
constexpr int16_t MEAN_TAKE = 655;     // 0.02
constexpr int16_t LEAK_SYY_RATE = 1311;  // 0.04
constexpr int16_t LEAK_SEE_RATE = 328;   // 0.01
constexpr int16_t PEY_FLOOR = 164;       // 0.005 of Pyy
constexpr int16_t ADAPT_LEAK = 984;      // 0.03
constexpr int32_t ADAPT_SUM = MED_AEC_PARTITIONS << 27;
constexpr int16_t STEP_LEAK_SHARE = 0x6666;  // 0.8
constexpr int16_t STEP_RER_SHARE = 0x199A;   // 0.2
constexpr int16_t QUARTER = 8192;
constexpr int16_t STEP_EXPONENT = 27;        // steps are Q27, like the weights
constexpr int32_t STEP_FAR_FLOOR = 10;
constexpr int32_t ADAPT_SXX_MIN = (MED_AEC_N * 1000 + 32) >> 6;

int32_t Min32(int32_t a, int32_t b)
{
    return a < b ? a : b;
}

int32_t Max32(int32_t a, int32_t b)
{
    return a > b ? a : b;
}

// (1 - r) old + r new with a Q15 rate r.
int32_t Blend(int32_t old, int32_t fresh, int16_t rate)
{
    return LAdd(LMpyLs(old, Sub(32767, rate)), LMpyLs(fresh, rate));
}

// Magnitudes less their running mean, which is updated sample by sample.
void RemoveMean(const int16_t *x, int16_t &mean, int16_t *centred)
{
    // The mean carries over between frames and runs through the whole frame before the second loop
    // subtracts its final value from every sample.
    for (int i = 0; i < MED_AEC_L; ++i) {
        mean = Add(Mult(MEAN_KEEP, mean), Mult(MEAN_TAKE, AbsS(x[i])));
    }
    for (int i = 0; i < MED_AEC_L; ++i) {
        centred[i] = Sub(AbsS(x[i]), mean);
    }
}

int32_t CorrelationOf(const int16_t *a, const int16_t *b)
{
    int32_t sum = 1;
    for (int i = 0; i < MED_AEC_L; ++i) {
        // The shift leaves headroom for the sum; Pyy and Pey share it, so it cancels in their
        // ratio.
        sum = LAdd(sum, LMult0(a[i], b[i]) >> 4);
    }
    return sum;
}

// Step of one bin once adapted: (0.8 min(leak Yf, Rf / 2) + 0.2 RER Rf) / (Rf (Xf + 10)) in
// pseudo-float, Q27.
int32_t AdaptedStep(const MedAecAfState *af, int k)
{
    int32_t error = LAdd(af->rf[k], 1);
    // Both powers shift by the headroom of the larger, which preserves their ratio; the shift then
    // cancels between t and the divisor.
    int16_t n = NormL(Max32(error, af->yf[k]));
    int32_t r = LShl(af->yf[k], n);
    int32_t e = LShl(error, n);
    int32_t t = LAdd(LMpyLs(Min32(LMpyLs(r, af->leak), e >> 1), STEP_LEAK_SHARE),
        LMpyLs(LMpyLs(e, af->rer), STEP_RER_SHARE));
    int32_t quotient = CodecOpFloatDivU(CodecOpToFloat(t), CodecOpFloatAMul32U(e, LAdd(af->xf[k], STEP_FAR_FLOOR)));
    if (FloatMantissa(quotient) == 0) {
        return 0;
    }
    return CodecOpFloatTo32(FloatPack(Add(FloatExponent(quotient), STEP_EXPONENT), FloatMantissa(quotient)));
}
}  // namespace

void MedAecAfCompSmoothPower(MedAecAfState *af)
{
    const int16_t keep = Sub(32767, af->smoothing);
    int32_t power[MED_AEC_BINS];
    MedAecPowerSpectrum(af->X[0], power);
    for (int k = 0; k < MED_AEC_BINS; ++k) {
        af->xf[k] = LAdd(LAdd(LMpyLs(af->xf[k], keep), LMpyLs(power[k], af->smoothing)), 1);
    }
}

void MedAecAfCompLeak(MedAecAfState *af)
{
    int16_t b[MED_AEC_L];
    int16_t a[MED_AEC_L];
    RemoveMean(af->eA, af->meanE, b);
    RemoveMean(af->yA, af->meanY, a);
    int32_t pyyNew = CorrelationOf(a, a);
    int32_t peyNew = CorrelationOf(b, a);
    // A weak echo estimate slows the averaging: syy = see / 10 gives a rate of 0.004, while from
    // syy = see / 4 upwards it stays at 0.01.
    int16_t rate = Saturate(CodecOpNormDiv32(Min32(LMpyLs(af->syy, LEAK_SYY_RATE), LMpyLs(af->see, LEAK_SEE_RATE)),
        af->see, 15));
    af->pyy = Max32(1, Blend(af->pyy, pyyNew, rate));
    int32_t pey = Blend(af->pey, peyNew, rate);
    // These bounds keep leak between about 0.005 and 1.
    af->pey = Min32(af->pyy, Max32(LMpyLs(af->pyy, PEY_FLOOR), pey));
    af->leak = Saturate(CodecOpNormDiv32(af->pey, af->pyy, 15));
}

void MedAecAfCompRER(MedAecAfState *af)
{
    int32_t scaled = LMpyLs(af->syy, af->leak);
    int32_t t = LAdd(LShR(af->sxx, 13), LAdd(scaled, LShl(scaled, 1)));
    int32_t correlated = CodecOpFloatTo32(
        CodecOpFloatDivU(CodecOpFloatAMul32U(af->sey, af->sey), CodecOpToFloat(LAdd(1, af->syy))));
    // The cap at half the error energy limits rer to 0.5.
    t = Min32(Max32(t, correlated), af->see >> 1);
    af->rer = Saturate(CodecOpNormDiv32(t, af->see, 15));
}

void MedAecAfCompStep(MedAecAfState *af)
{
    // The switch is one-way: nothing here clears adapted again.
    if (af->adapted == 0 && af->sumAdapt > ADAPT_SUM && af->leak >= ADAPT_LEAK) {
        af->adapted = 1;
    }
    if (af->adapted != 0) {
        for (int k = 0; k < MED_AEC_BINS; ++k) {
            af->step[k] = AdaptedStep(af, k);
        }
        return;
    }
    // With a quiet far end the rate stays 0, so the steps are 0 and sumAdapt stands still.
    int32_t rate = 0;
    if (af->sxx > ADAPT_SXX_MIN) {
        // The Q31 rate is at most 0.25, or 2^29. Shifted to Q27 it adds up to 2^25 to sumAdapt, so
        // passing the 2^28 threshold takes more than eight such frames.
        rate = CodecOpNormDiv32(Min32(LMpyLs(af->sxx, QUARTER), LMpyLs(af->see, QUARTER)), af->see, 31);
    }
    for (int k = 0; k < MED_AEC_BINS; ++k) {
        af->step[k] = LShR(rate / LAdd(af->xf[k], STEP_FAR_FLOOR), 4);
    }
    af->sumAdapt = LAdd(af->sumAdapt, LShrR(rate, 4));
}
