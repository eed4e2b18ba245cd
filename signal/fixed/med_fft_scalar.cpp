/*
 * Computes a real FFT of 2N samples through an N-point complex FFT with saturating 16-bit
 * arithmetic. Forward, MedFftScalarCmpx treats neighbouring samples as complex pairs, reorders
 * them into the work array and runs the stages from the smallest span up; MedFftScalarUniteFreq
 * then separates the packed result into the real signal's spectrum. The inverse runs the mirror
 * order: MedFftScalarSplitFreq packs the spectrum, then the same stages run with inverse tables.
 * Forward stages scale down by their radix and the unite step by 2, which gives the division by
 * 2N; inverse stages do not scale.
 */
#include "signal/fixed/med_fft_scalar.h"

#include "signal/fixed/basic_op.h"

namespace {
Cpx16 CpxAdd(Cpx16 a, Cpx16 b)
{
    return {Add(a.re, b.re), Add(a.im, b.im)};
}

Cpx16 CpxSub(Cpx16 a, Cpx16 b)
{
    return {Sub(a.re, b.re), Sub(a.im, b.im)};
}

Cpx16 Twiddle(const MedFftObj &obj, int32_t index)
{
    return CpxUnpack(obj.twiddles[index]);
}

// Halves its values with rounding.
void MedFftBfly2Forward(Cpx16 *x, int32_t first, int32_t m, int32_t stride, const MedFftObj &obj)
{
    for (int32_t k = first; k < m; ++k) {
        const Cpx16 w = Twiddle(obj, k * stride);
        const Cpx16 x1 = x[k + m];
        // Halving the Q15 products puts them in Q14 beside x[k] << 14, so the final shift by 15
        // both removes the scale and halves. Inputs 1000 and 1000 at k = 0 give 1000 and 0.
        const int32_t tRe = LSub(LMult0(w.re, x1.re), LMult0(w.im, x1.im)) >> 1;
        const int32_t tIm = LAdd(LMult0(w.re, x1.im), LMult0(w.im, x1.re)) >> 1;
        const int32_t aRe = LShl(x[k].re, 14);
        const int32_t aIm = LShl(x[k].im, 14);
        x[k + m] = {Saturate(LShrR(LSub(aRe, tRe), 15)), Saturate(LShrR(LSub(aIm, tIm), 15))};
        x[k] = {Saturate(LShrR(LAdd(aRe, tRe), 15)), Saturate(LShrR(LAdd(aIm, tIm), 15))};
    }
}

void MedFftBfly2Inverse(Cpx16 *x, int32_t first, int32_t m, int32_t stride, const MedFftObj &obj)
{
    for (int32_t k = first; k < m; ++k) {
        const Cpx16 t = CpxMulQ15(x[k + m], Twiddle(obj, k * stride));
        // The difference is stored first because the next line overwrites x[k], which both results
        // need.
        x[k + m] = CpxSub(x[k], t);
        x[k] = CpxAdd(x[k], t);
    }
}

template <bool FORWARD_STAGE>
void MedFftBfly2(Cpx16 *x, int32_t first, int32_t m, int32_t stride, const MedFftObj &obj)
{
    if (FORWARD_STAGE) {
        MedFftBfly2Forward(x, first, m, stride, obj);
    } else {
        MedFftBfly2Inverse(x, first, m, stride, obj);
    }
}

// The forward stage divides by 4: its products are quarter products and x0 is shifted by 2.
template <bool FORWARD_STAGE>
void MedFftBfly4(Cpx16 *x, int32_t first, int32_t m, int32_t stride, const MedFftObj &obj)
{
    constexpr bool forward = FORWARD_STAGE;
    for (int32_t k = first; k < m; ++k) {
        const Cpx16 w1 = Twiddle(obj, k * stride);
        const Cpx16 w2 = Twiddle(obj, 2 * k * stride);
        // radix x span x stride equals the point count, so 3 k stride stays below three quarters
        // of the table: with 64 points, span 16 and stride 1, the largest index is 45.
        const Cpx16 w3 = Twiddle(obj, 3 * k * stride);
        Cpx16 x0 = x[k];
        Cpx16 t1;
        Cpx16 t2;
        Cpx16 t3;
        if (forward) {
            t1 = CpxMulQ17(x[k + m], w1);
            t2 = CpxMulQ17(x[k + 2 * m], w2);
            t3 = CpxMulQ17(x[k + 3 * m], w3);
            x0 = {ShrR(x0.re, 2), ShrR(x0.im, 2)};
        } else {
            t1 = CpxMulQ15(x[k + m], w1);
            t2 = CpxMulQ15(x[k + 2 * m], w2);
            t3 = CpxMulQ15(x[k + 3 * m], w3);
        }
        // s5 needs x0 before the next line replaces it with the sum.
        const Cpx16 s5 = CpxSub(x0, t2);
        x0 = CpxAdd(x0, t2);
        const Cpx16 s3 = CpxAdd(t1, t3);
        const Cpx16 s4 = CpxSub(t1, t3);
        x[k + 2 * m] = CpxSub(x0, s3);
        x[k] = CpxAdd(x0, s3);
        // plus is s5 - i s4 and minus is s5 + i s4, formed by swapping parts instead of
        // multiplying. The inverse uses the opposite sign of i, hence the exchanged outputs below.
        const Cpx16 plus = {Add(s5.re, s4.im), Sub(s5.im, s4.re)};
        const Cpx16 minus = {Sub(s5.re, s4.im), Add(s5.im, s4.re)};
        x[k + m] = forward ? plus : minus;
        x[k + 3 * m] = forward ? minus : plus;
    }
}

// Both directions; the forward one first scales the five inputs by one fifth.
template <bool FORWARD_STAGE>
void MedFftBfly5(Cpx16 *x, int32_t first, int32_t m, int32_t stride, const MedFftObj &obj)
{
    // a and b are the twiddles at one fifth and two fifths of a turn. Their imaginary parts change
    // sign with the direction, so the butterfly below serves both without a branch.
    const Cpx16 a = Twiddle(obj, stride * m);
    const Cpx16 b = Twiddle(obj, 2 * stride * m);
    for (int32_t u = first; u < m; ++u) {
        Cpx16 in[5];
        for (int32_t n = 0; n < 5; ++n) {
            in[n] = x[u + n * m];
            if (FORWARD_STAGE) {
                // Scaling before the additions leaves headroom: five real inputs of 32767 become
                // 6553 each and sum to 32765 at most, where the unscaled sum would saturate.
                in[n] = {MultR(in[n].re, MED_FFT_ONE_FIFTH_Q15), MultR(in[n].im, MED_FFT_ONE_FIFTH_Q15)};
            }
        }
        const Cpx16 s0 = in[0];
        Cpx16 s[5];
        for (int32_t n = 1; n < 5; ++n) {
            s[n] = CpxMulQ15(in[n], Twiddle(obj, n * u * stride));
        }
        const Cpx16 s7 = CpxAdd(s[1], s[4]);
        const Cpx16 s10 = CpxSub(s[1], s[4]);
        const Cpx16 s8 = CpxAdd(s[2], s[3]);
        const Cpx16 s9 = CpxSub(s[2], s[3]);
        x[u] = CpxAdd(CpxAdd(s0, s7), s8);
        const Cpx16 s5 = {Add(s0.re, Add(MultR(s7.re, a.re), MultR(s8.re, b.re))),
            Add(s0.im, Add(MultR(s7.im, a.re), MultR(s8.im, b.re)))};
        // s6 is -i (s10 a.im + s9 b.im), so outputs 1 and 4 are s5 minus and plus the same term.
        const Cpx16 s6 = {Add(MultR(s10.im, a.im), MultR(s9.im, b.im)),
            Negate(Add(MultR(s10.re, a.im), MultR(s9.re, b.im)))};
        x[u + m] = CpxSub(s5, s6);
        x[u + 4 * m] = CpxAdd(s5, s6);
        // Outputs 2 and 3 reuse the same sums with a and b exchanged, since doubling two fifths of
        // a turn gives four fifths, whose cosine equals that of one fifth.
        const Cpx16 s11 = {Add(s0.re, Add(MultR(s7.re, b.re), MultR(s8.re, a.re))),
            Add(s0.im, Add(MultR(s7.im, b.re), MultR(s8.im, a.re)))};
        const Cpx16 s12 = {Sub(MultR(s9.im, a.im), MultR(s10.im, b.im)),
            Sub(MultR(s10.re, b.im), MultR(s9.re, a.im))};
        x[u + 2 * m] = CpxAdd(s11, s12);
        x[u + 3 * m] = CpxSub(s11, s12);
    }
}

template <bool FORWARD_STAGE>
void MedFftGroup(const MedFftObj &obj, const MedFftStage &stage, Cpx16 *block, int32_t first)
{
    // A radix other than 2 or 4 is run as 5, so a plan with a new radix needs its own branch here.
    if (stage.radix == 2) {
        MedFftBfly2<FORWARD_STAGE>(block, first, stage.span, stage.stride, obj);
    } else if (stage.radix == 4) {
        MedFftBfly4<FORWARD_STAGE>(block, first, stage.span, stage.stride, obj);
    } else {
        MedFftBfly5<FORWARD_STAGE>(block, first, stage.span, stage.stride, obj);
    }
}

}  // namespace

MedFftStage MedFftStageOf(const MedFftObj &obj, int32_t j)
{
    // The stride is the product of the radices before stage j. For 160 points and j = 2 it is 4 x
    // 4 = 16, with radix 2 and span 5, and 2 x 5 x 16 = 160.
    int32_t stride = 1;
    for (int32_t i = 0; i < j; ++i) {
        stride *= obj.stages[2 * i];
    }
    return {obj.stages[2 * j], obj.stages[2 * j + 1], stride};
}

void MedFftScalarButterflies(const MedFftObj &obj, const MedFftStage &stage, Cpx16 *block, int32_t first)
{
    if (obj.direction == MED_FFT_FORWARD) {
        MedFftGroup<true>(obj, stage, block, first);
    } else {
        MedFftGroup<false>(obj, stage, block, first);
    }
}

void MedFftScalarCmpx(const MedFftObj &obj, const int16_t *src, Cpx16 *dst)
{
    // src must not overlap dst, because a later position may still read an input that an earlier
    // write would have replaced.
    for (int32_t i = 0; i < obj.points; ++i) {
        const int32_t from = obj.permutation[i];
        dst[i] = {src[2 * from], src[2 * from + 1]};
    }
    // Each stage combines sub-transforms of length span that the previous pass finished, so the
    // order is fixed: 64 points run spans 1, 4, 16 in 16, 4 and 1 groups.
    for (int32_t j = obj.stageCount - 1; j >= 0; --j) {
        const MedFftStage stage = MedFftStageOf(obj, j);
        const int32_t distance = stage.radix * stage.span;
        for (int32_t group = 0; group < stage.stride; ++group) {
            MedFftScalarButterflies(obj, stage, dst + group * distance, 0);
        }
    }
}

void MedFftScalarUniteFreq(const MedFftObj &obj, const Cpx16 *z, int16_t *out, int32_t first)
{
    const int32_t n = obj.points;
    // Both parts are halved before adding so the result fits int16: two parts of -32768 give
    // -16384 - 16384 = -32768.
    out[0] = static_cast<int16_t>((z[0].re >> 1) + (z[0].im >> 1));
    out[1] = static_cast<int16_t>((z[0].re >> 1) - (z[0].im >> 1));
    // One pass writes bins k and n - k from the same pair. At k = n / 2 they are one bin, and both
    // writes store the same value.
    for (int32_t k = first; k <= n / 2; ++k) {
        const Cpx16 a = z[k];
        const Cpx16 b = z[n - k];
        const Cpx16 u = CpxUnpack(obj.uniteFactors[k]);
        const int16_t d = Add(a.re, b.re);
        const int16_t e = Sub(a.im, b.im);
        const int16_t h = Shr(Sub(a.re, b.re), 1);
        const int16_t l = ShrR(Add(a.im, b.im), 1);
        // d << 13 followed by the shift by 15 is a quarter of d: one half averages the pair, the
        // other belongs to the transform's scaling. With both real parts 1000, d = 2000
        // contributes 500. h and l are already halved, so their products get one more halving to
        // match.
        const uint32_t r = static_cast<uint32_t>(LShl(d, 13));
        const uint32_t s = static_cast<uint32_t>(LShl(e, 13));
        const uint32_t v = static_cast<uint32_t>(LShR(LSub(LMult0(h, u.re), LMult0(l, u.im)), 1));
        const uint32_t w = static_cast<uint32_t>(LShR(LAdd(LMult0(l, u.re), LMult0(h, u.im)), 1));
        out[2 * k] = ExtractL(LShrR(static_cast<int32_t>(r + v), 15));
        out[2 * k + 1] = ExtractL(LShrR(static_cast<int32_t>(s + w), 15));
        out[2 * (n - k)] = ExtractL(LShrR(static_cast<int32_t>(r - v), 15));
        // w - s rather than s - w, because bin n - k is the conjugate of the difference.
        out[2 * (n - k) + 1] = ExtractL(LShrR(static_cast<int32_t>(w - s), 15));
    }
}

void MedFftScalarSplitFreq(const MedFftObj &obj, const int16_t *x, int16_t *z, int32_t first)
{
    const int32_t n = obj.points;
    // Both values are copied first, since with z == x the write to z[0] would destroy the DC value
    // still needed for z[1]. DC 1000 and Nyquist 200 give 1200 and 800, which the forward step
    // turns back into 1000 and 200.
    const int16_t dc = x[0];
    const int16_t nyquist = x[1];
    z[0] = static_cast<int16_t>(static_cast<uint16_t>(dc) + static_cast<uint16_t>(nyquist));
    z[1] = static_cast<int16_t>(static_cast<uint16_t>(dc) - static_cast<uint16_t>(nyquist));
    for (int32_t k = first; k <= n / 2; ++k) {
        const Cpx16 a = {x[2 * k], x[2 * k + 1]};
        const Cpx16 conjB = {x[2 * (n - k)], Negate(x[2 * (n - k) + 1])};
        // The sum and difference are not halved, which makes up for the factor 2 the forward unite
        // step divides out.
        const Cpx16 c = CpxAdd(a, conjB);
        const Cpx16 d = CpxSub(a, conjB);
        const Cpx16 o = CpxMulQ15(d, CpxUnpack(obj.uniteFactors[k]));
        const Cpx16 sum = CpxAdd(c, o);
        const Cpx16 difference = CpxSub(c, o);
        z[2 * k] = sum.re;
        z[2 * k + 1] = sum.im;
        z[2 * (n - k)] = difference.re;
        z[2 * (n - k) + 1] = Negate(difference.im);
    }
}

void MedFftScalarFft(const MedFftObj &obj, const int16_t *in, int16_t *out, Cpx16 *work)
{
    // The input is fully read into work before out is written, which is what lets in and out be
    // the same array.
    MedFftScalarCmpx(obj, in, work);
    MedFftScalarUniteFreq(obj, work, out, 1);
}

void MedFftScalarIfft(const MedFftObj &obj, const int16_t *in, int16_t *out, Cpx16 *work)
{
    // out serves as scratch for the packed spectrum, so it must hold 2N values. The permutation
    // cannot run in place, so the stages work in work and the result is copied back as interleaved
    // even and odd samples.
    MedFftScalarSplitFreq(obj, in, out, 1);
    MedFftScalarCmpx(obj, out, work);
    for (int32_t i = 0; i < obj.points; ++i) {
        out[2 * i] = work[i].re;
        out[2 * i + 1] = work[i].im;
    }
}
