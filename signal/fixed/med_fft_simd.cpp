/*
 * Computes the fixed-point Fourier transform of an object and its inverse on four packed complex
 * values at a time. Forward, the innermost stage gathers the input through the permutation into
 * the work array, the outer stages run there in place, and a last pass combines mirrored bins into
 * the output. The inverse first splits the mirrored bins into the output buffer, then runs the
 * same stages into the work array and copies the result back. Both directions read factor tables
 * that must have been filled for the same index. Scalar routines take over leftovers and unsuited
 * layouts, so rounding and saturation order must match theirs.
 */
#include "signal/fixed/med_fft_simd.h"

#ifdef WAKEUP_SIGNAL_SIMD
#include <cassert>
#include <cstring>

#include "signal/fixed/med_fft_scalar.h"
#include "signal/fixed/simd_cpx.h"

using namespace SignalSimd;

namespace {
// Complex values per register: each is two int16, so four fill 128 bits. Loops stepping by this
// need a count that is a multiple of four.
constexpr int32_t LANES = 4;

// Twiddles of every stage with a span of two or more, W[n k f] for n = 1..p-1 and k = 0..m-1,
// rows of m per n; they total fewer than N values per object.
struct FactorRows {
    int32_t a[MED_FFT_MAX_POINTS];
    int32_t b[MED_FFT_MAX_POINTS];
};

// Factors in the order the butterflies read them, so a register fills from adjacent entries
// instead of strided twiddle lookups.
struct SimdTables {
    // Start of each stage's rows in stages. A span-1 stage gets an offset but adds no rows.
    int32_t stageOffset[MED_FFT_MAX_STAGES];
    FactorRows stages;
    FactorRows unite;
};

// Written by MedFftSimdFillTables and read by the transforms. Static storage starts at zero, so a
// transform run before the fill would multiply by zero factors.
SimdTables g_tables[MED_FFT_OBJ_NUM];

// Four factors w in both forms, so each part of x * w is one pairwise multiply-add. For x = (3, 4)
// and w = (5, 6), a = (5, -6) gives 15 - 24 = -9 and b = (6, 5) gives 18 + 20 = 38.
struct Factor {
    V a;
    V b;
};

// Reads entries at to at + 3. The load accepts any alignment, which is needed because row starts
// follow from the spans.
Factor FactorLoad(const FactorRows &rows, int32_t at)
{
    return {Load(&rows.a[at]), Load(&rows.b[at])};
}

// Two factors k, k + 1 repeated for two groups.
Factor FactorLoadTwice(const FactorRows &rows, int32_t at)
{
    return {Load64Pair(&rows.a[at], &rows.a[at]), Load64Pair(&rows.b[at], &rows.b[at])};
}

Factor FactorSplat(int32_t packed)
{
    const CpxFactorForms forms = CpxFactorFormsOf(packed);
    return {Splat32(forms.a), Splat32(forms.b)};
}

V MulQ15(V x, const Factor &w)
{
    return CpxMulQ15(x, w.a, w.b);
}

// Product and division by four in a single rounding; dividing a rounded Q15 product afterwards
// would round twice and could differ in the last bit.
V MulQ17(V x, const Factor &w)
{
    return CpxMulQ17(x, w.a, w.b);
}

// Forward yields (x0 +- x1 w) / 2, rounded once from 32-bit sums; the inverse does not scale and
// saturates instead. With x0 = 100 and x1 w = 50 the forward outputs are 75 and 25.
template <bool FORWARD>
void Butterfly2(V *x, const Factor *w)
{
    if (FORWARD) {
        const V half = Splat32(1 << 14);
        const V tRe = ShiftRight32<1>(MulPairs16(x[1], w[0].a));
        const V tIm = ShiftRight32<1>(MulPairs16(x[1], w[0].b));
        // Brings x0 to the scale of the halved Q15 product, that is times 2^14. The left shift
        // discards the imaginary half, and the arithmetic right shift keeps the sign.
        const V aRe = ShiftRight32<2>(ShiftLeft32<16>(x[0]));
        const V aIm = ShiftLeft32<14>(ShiftRight32<16>(x[0]));
        x[1] = CpxNarrow(ShiftRight32<15>(Add32(Sub32(aRe, tRe), half)), ShiftRight32<15>(Add32(Sub32(aIm, tIm), half)));
        x[0] = CpxNarrow(ShiftRight32<15>(Add32(Add32(aRe, tRe), half)), ShiftRight32<15>(Add32(Add32(aIm, tIm), half)));
    } else {
        const V t = MulQ15(x[1], w[0]);
        // The difference is written first because the next line overwrites x[0], which both
        // results need.
        x[1] = SubSat16(x[0], t);
        x[0] = AddSat16(x[0], t);
    }
}

// Forward divides all inputs by four before adding. The direction also picks the sign of the
// quarter turn, which comes from swapping parts rather than from a multiplication.
template <bool FORWARD>
void Butterfly4(V *x, const Factor *w)
{
    V x0 = x[0];
    V t1;
    V t2;
    V t3;
    if (FORWARD) {
        t1 = MulQ17(x[1], w[0]);
        t2 = MulQ17(x[2], w[1]);
        t3 = MulQ17(x[3], w[2]);
        // Rounded quarter of x0: the last bit shifted out is added back, so 6 gives 1 + 1 = 2 and
        // 5 gives 1 + 0 = 1.
        x0 = Add16(ShiftRight16<2>(x0), And(ShiftRight16<1>(x0), Splat16(1)));
    } else {
        t1 = MulQ15(x[1], w[0]);
        t2 = MulQ15(x[2], w[1]);
        t3 = MulQ15(x[3], w[2]);
    }
    const V s5 = SubSat16(x0, t2);
    x0 = AddSat16(x0, t2);
    const V s3 = AddSat16(t1, t3);
    // With d = t1 - t3 this holds (d.im, d.re), the parts a multiplication by i or -i needs, apart
    // from their signs.
    const V s4 = SwapPairs16(SubSat16(t1, t3));
    x[2] = SubSat16(x0, s3);
    x[0] = AddSat16(x0, s3);
    const V sum = AddSat16(s5, s4);
    const V difference = SubSat16(s5, s4);
    // Real parts from the sum and imaginary parts from the difference make s5 - i d; the opposite
    // choice makes s5 + i d.
    const V plus = CpxJoin(sum, difference);
    const V minus = CpxJoin(difference, sum);
    x[1] = FORWARD ? plus : minus;
    x[3] = FORWARD ? minus : plus;
}

// The rotation constants of a radix-5 stage: real and imaginary parts of W[f m] and W[2 f m].
struct Radix5Constants {
    V aRe;
    V aIm;
    V bRe;
    V bIm;
};

// Forward scales by a fifth first. The rotation itself has no direction switch: its sense comes
// from the signs of the factors and constants. Sums and differences of inputs 1 with 4 and 2 with
// 3 let each output pair share its products.
template <bool FORWARD>
void Butterfly5(V *x, const Factor *w, const Radix5Constants &c)
{
    if (FORWARD) {
        const V fifth = Splat16(MED_FFT_ONE_FIFTH_Q15);
        for (int32_t n = 0; n < 5; ++n) {
            x[n] = MulRound16(x[n], fifth);
        }
    }
    const V s0 = x[0];
    V s[5];
    for (int32_t n = 1; n < 5; ++n) {
        s[n] = MulQ15(x[n], w[n - 1]);
    }
    const V s7 = AddSat16(s[1], s[4]);
    const V s10 = SubSat16(s[1], s[4]);
    const V s8 = AddSat16(s[2], s[3]);
    const V s9 = SubSat16(s[2], s[3]);
    // Saturating additions are not associative, so the grouping here and below must stay as it is
    // to keep results bit-exact.
    x[0] = AddSat16(AddSat16(s0, s7), s8);
    const V s5 = AddSat16(s0, AddSat16(MulRound16(s7, c.aRe), MulRound16(s8, c.bRe)));
    // For T = s10 aIm + s9 bIm, swapping and conjugating give (T.im, -T.re) = -i T, so outputs 1
    // and 4 become s5 + i T and s5 - i T.
    const V s6 = CpxConj(SwapPairs16(AddSat16(MulRound16(s10, c.aIm), MulRound16(s9, c.bIm))));
    x[1] = SubSat16(s5, s6);
    x[4] = AddSat16(s5, s6);
    const V s11 = AddSat16(s0, AddSat16(MulRound16(s7, c.bRe), MulRound16(s8, c.aRe)));
    const V p = MulRound16(s9, c.aIm);
    const V q = MulRound16(s10, c.bIm);
    // Equals i (q - p). Each part is subtracted in its final order instead of negated later, since
    // saturation is not symmetric.
    const V s12 = SwapPairs16(CpxJoin(SubSat16(q, p), SubSat16(p, q)));
    x[2] = AddSat16(s11, s12);
    x[3] = SubSat16(s11, s12);
}

Radix5Constants Radix5ConstantsOf(const MedFftObj &obj, const MedFftStage &stage)
{
    // The stage's stride groups of 5 * span values cover the N points, so stride * span is N / 5,
    // a fifth of a turn.
    const Cpx16 a = CpxUnpack(obj.twiddles[stage.stride * stage.span]);
    const Cpx16 b = CpxUnpack(obj.twiddles[2 * stage.stride * stage.span]);
    return {Splat16(a.re), Splat16(a.im), Splat16(b.re), Splat16(b.im)};
}

template <bool FORWARD, int32_t RADIX>
void Butterfly(V *x, const Factor *w, const Radix5Constants &c)
{
    // Compile-time selection keeps a radix from instantiating code that would index past its
    // shorter x and w arrays.
    if constexpr (RADIX == 2) {
        Butterfly2<FORWARD>(x, w);
    } else if constexpr (RADIX == 4) {
        Butterfly4<FORWARD>(x, w);
    } else {
        static_assert(RADIX == 5, "radix 2, 4 or 5");
        Butterfly5<FORWARD>(x, w, c);
    }
}

// Radix 2 and 4 use no constants.
template <bool FORWARD, int32_t RADIX>
void Butterfly(V *x, const Factor *w)
{
    static_assert(RADIX == 2 || RADIX == 4, "radix 5 needs its constants");
    Butterfly<FORWARD, RADIX>(x, w, Radix5Constants{});
}

int32_t LoadCpx(const int16_t *src, int32_t index)
{
    int32_t packed;
    // The index counts complex values, hence the factor of two; memcpy avoids reading int16
    // storage through an int32 pointer.
    std::memcpy(&packed, src + 2 * index, sizeof(packed));
    return packed;
}

// Register n holds output n of four consecutive groups; group g's outputs go to out[g p .. g p + p).
template <int32_t RADIX>
void StoreGroups(const V *x, Cpx16 *out)
{
    if constexpr (RADIX == 2) {
        Store(out, ZipLow32(x[0], x[1]));
        Store(out + 4, ZipHigh32(x[0], x[1]));
        return;
    }
    const V low01 = ZipLow32(x[0], x[1]);
    const V low23 = ZipLow32(x[2], x[3]);
    const V high01 = ZipHigh32(x[0], x[1]);
    const V high23 = ZipHigh32(x[2], x[3]);
    // Completes a 4 x 4 transpose: groups[g] holds outputs 0 to 3 of group g.
    const V groups[LANES] = {ZipLow64(low01, low23), ZipHigh64(low01, low23), ZipLow64(high01, high23),
        ZipHigh64(high01, high23)};
    if constexpr (RADIX == 4) {
        for (int32_t g = 0; g < LANES; ++g) {
            Store(out + 4 * g, groups[g]);
        }
        return;
    }
    // The fifth outputs do not fit the transpose and are placed singly. Group 2 gets entries 10 to
    // 13 from its register and entry 14 from here.
    int32_t last[LANES];
    Store(last, x[RADIX - 1]);
    for (int32_t g = 0; g < LANES; ++g) {
        Store(out + RADIX * g, groups[g]);
        std::memcpy(&out[RADIX * g + 4], &last[g], sizeof(Cpx16));
    }
}

// The innermost stage (span 1, every twiddle W[0]) across four groups at once, reading its
// inputs straight through the permutation.
template <bool FORWARD, int32_t RADIX>
void InnermostStage(const MedFftObj &obj, const MedFftStage &stage, const int16_t *src, Cpx16 *dst)
{
    constexpr int32_t p = RADIX;
    Factor w[RADIX - 1];
    for (int32_t n = 0; n + 1 < p; ++n) {
        // The multiplication by W[0] is kept because one is clamped to 32767 in Q15: MulQ15 turns
        // 20000 into 19999, and skipping it would change the result.
        w[n] = FactorSplat(obj.twiddles[0]);
    }
    // Only a radix-5 stage has rotation constants (W[2 f] lies past the table for radix 2).
    const Radix5Constants c = RADIX == 5 ? Radix5ConstantsOf(obj, stage) : Radix5Constants{};
    for (int32_t g = 0; g < stage.stride; g += LANES) {
        const int16_t *order = obj.permutation + g * p;
        V x[RADIX];
        for (int32_t n = 0; n < p; ++n) {
            // Lane i takes input n of group g + i, so stride must be a multiple of four. As the
            // permutation reads all over src while dst is being written, the two must not overlap.
            x[n] = Lanes32(LoadCpx(src, order[n]), LoadCpx(src, order[p + n]), LoadCpx(src, order[2 * p + n]),
                LoadCpx(src, order[3 * p + n]));
        }
        Butterfly<FORWARD, RADIX>(x, w, c);
        StoreGroups<RADIX>(x, dst + g * p);
    }
}

// Runs butterflies 0 to end - 1 of one group in place. The bound end must be a multiple of four no
// greater than the span, or a load would run into the next input's values; zero does nothing.
template <bool FORWARD, int32_t RADIX>
void ContiguousGroup(const MedFftStage &stage, const FactorRows &rows, int32_t offset, Cpx16 *block, int32_t end)
{
    constexpr int32_t p = RADIX;
    const int32_t m = stage.span;
    for (int32_t k = 0; k < end; k += LANES) {
        V x[RADIX];
        Factor w[RADIX - 1];
        for (int32_t n = 0; n < p; ++n) {
            x[n] = Load(block + k + n * m);
        }
        for (int32_t n = 1; n < p; ++n) {
            w[n - 1] = FactorLoad(rows, offset + (n - 1) * m + k);
        }
        Butterfly<FORWARD, RADIX>(x, w);
        for (int32_t n = 0; n < p; ++n) {
            Store(block + k + n * m, x[n]);
        }
    }
}

// Butterfly k of four groups at once, for the odd tail of a span; the groups share its twiddles.
template <bool FORWARD, int32_t RADIX>
void TailAcrossGroups(const MedFftStage &stage, const FactorRows &rows, int32_t offset, int32_t k, Cpx16 *dst)
{
    const int32_t m = stage.span;
    // Values between the same position in neighbouring groups; the stride must be a multiple of
    // four for the lanes to stay inside dst.
    const int32_t distance = RADIX * m;
    Factor w[RADIX - 1];
    for (int32_t n = 1; n < RADIX; ++n) {
        const int32_t at = offset + (n - 1) * m + k;
        w[n - 1] = {Splat32(rows.a[at]), Splat32(rows.b[at])};
    }
    const int16_t *base = reinterpret_cast<const int16_t *>(dst);
    for (int32_t g = 0; g < stage.stride; g += LANES) {
        V x[RADIX];
        for (int32_t n = 0; n < RADIX; ++n) {
            const int32_t at = g * distance + n * m + k;
            x[n] = Lanes32(LoadCpx(base, at), LoadCpx(base, at + distance), LoadCpx(base, at + 2 * distance),
                LoadCpx(base, at + 3 * distance));
        }
        Butterfly<FORWARD, RADIX>(x, w);
        for (int32_t n = 0; n < RADIX; ++n) {
            int32_t lanes[LANES];
            Store(lanes, x[n]);
            for (int32_t lane = 0; lane < LANES; ++lane) {
                // The four lanes belong to different groups, so they are scattered one by one.
                std::memcpy(&dst[(g + lane) * distance + n * m + k], &lanes[lane], sizeof(Cpx16));
            }
        }
    }
}

// Span 2: two groups per register.
template <bool FORWARD, int32_t RADIX>
void PairedGroups(const MedFftStage &stage, const FactorRows &rows, int32_t offset, Cpx16 *block)
{
    constexpr int32_t p = RADIX;
    const int32_t distance = p * 2;
    Factor w[RADIX - 1];
    for (int32_t n = 1; n < p; ++n) {
        w[n - 1] = FactorLoadTwice(rows, offset + (n - 1) * 2);
    }
    for (int32_t g = 0; g < stage.stride; g += 2) {
        Cpx16 *first = block + g * distance;
        Cpx16 *second = first + distance;
        V x[RADIX];
        for (int32_t n = 0; n < p; ++n) {
            // Lanes 0 and 1 are butterflies 0 and 1 of the first group, lanes 2 and 3 those of the
            // second, which is why the caller requires an even stride.
            x[n] = Load64Pair(first + 2 * n, second + 2 * n);
        }
        Butterfly<FORWARD, RADIX>(x, w);
        for (int32_t n = 0; n < p; ++n) {
            Store64Pair(first + 2 * n, second + 2 * n, x[n]);
        }
    }
}

// Spans of four or more run four butterflies of a group at once, an odd tail scalar.
template <bool FORWARD, int32_t RADIX>
void OuterStageOf(const MedFftObj &obj, const MedFftStage &stage, const FactorRows &rows, int32_t offset, Cpx16 *dst)
{
    if (stage.span == 2 && stage.stride % 2 == 0) {
        PairedGroups<FORWARD, RADIX>(stage, rows, offset, dst);
        return;
    }
    const int32_t distance = RADIX * stage.span;
    // A span of 6 gives 4, leaving butterflies 4 and 5. A span of 2 with an odd stride gives 0, so
    // the whole group runs scalar.
    const int32_t vectorEnd = stage.span - stage.span % LANES;
    // Chooses one of two exclusive tail paths; running both would apply a butterfly twice to
    // values updated in place.
    const bool tailAcross = stage.stride % LANES == 0;
    for (int32_t group = 0; group < stage.stride; ++group) {
        Cpx16 *block = dst + group * distance;
        ContiguousGroup<FORWARD, RADIX>(stage, rows, offset, block, vectorEnd);
        if (!tailAcross && vectorEnd < stage.span) {
            MedFftScalarButterflies(obj, stage, block, vectorEnd);
        }
    }
    for (int32_t k = vectorEnd; tailAcross && k < stage.span; ++k) {
        TailAcrossGroups<FORWARD, RADIX>(stage, rows, offset, k, dst);
    }
}

// No object has a radix-5 stage of a span above one; such a stage would run scalar.
template <bool FORWARD>
void OuterStage(const MedFftObj &obj, const SimdTables &tables, int32_t j, Cpx16 *dst)
{
    const MedFftStage stage = MedFftStageOf(obj, j);
    const int32_t offset = tables.stageOffset[j];
    if (stage.radix == 2) {
        OuterStageOf<FORWARD, 2>(obj, stage, tables.stages, offset, dst);
    } else if (stage.radix == 4) {
        OuterStageOf<FORWARD, 4>(obj, stage, tables.stages, offset, dst);
    } else {
        for (int32_t group = 0; group < stage.stride; ++group) {
            MedFftScalarButterflies(obj, stage, dst + group * stage.radix * stage.span, 0);
        }
    }
}

// Stages are stored outermost first, so the loop runs from the last index down to 0, each stage
// consuming what the inner one left in dst.
template <bool FORWARD>
void SimdCmpx(const MedFftObj &obj, const SimdTables &tables, const int16_t *src, Cpx16 *dst)
{
    const int32_t last = obj.stageCount - 1;
    const MedFftStage innermost = MedFftStageOf(obj, last);
    if (innermost.span == 1 && innermost.stride % LANES == 0 && innermost.radix == 2) {
        InnermostStage<FORWARD, 2>(obj, innermost, src, dst);
    } else if (innermost.span == 1 && innermost.stride % LANES == 0 && innermost.radix == 4) {
        InnermostStage<FORWARD, 4>(obj, innermost, src, dst);
    } else if (innermost.span == 1 && innermost.stride % LANES == 0) {
        InnermostStage<FORWARD, 5>(obj, innermost, src, dst);
    } else {
        // Does the complete transform, not just the innermost stage, so the outer stages must not
        // follow.
        MedFftScalarCmpx(obj, src, dst);
        return;
    }
    for (int32_t j = last - 1; j >= 0; --j) {
        OuterStage<FORWARD>(obj, tables, j, dst);
    }
}

// Bins k..k+3 run against the mirrored bins N-k-3..N-k; chunks stop short of N/2, which the
// scalar tail writes last as the scalar loop does.
int32_t MirroredChunkEnd(int32_t points)
{
    // Bins 1 to N/2 - 1 have distinct mirrors. For N = 16 there are 7, the end is 1 + 7 - 3 = 5,
    // and one chunk covers bins 1 to 4 against 12 to 15.
    const int32_t bins = points / 2 - 1;
    return 1 + bins - bins % LANES;
}

// With a = z[k], b = z[N - k] and factor u, bin k becomes (a + conj b + (a - conj b) u) / 4 and
// bin N - k the conjugate of the same expression with a minus before the product.
void UniteFreq(const MedFftObj &obj, const SimdTables &tables, const Cpx16 *z, int16_t *out)
{
    const int32_t n = obj.points;
    const int32_t end = MirroredChunkEnd(n);
    const V half = Splat32(1 << 14);
    // The lowest bit of the imaginary half alone, so the halving below rounds imaginary parts up
    // and real parts down: 7 becomes 4 or 3.
    const V lowBit = Splat32(0x00010000);
    for (int32_t k = 1; k < end; k += LANES) {
        const V a = Load(z + k);
        // Reversed so that lane i holds bin N - (k + i), the mirror of lane i in a.
        const V b = Reverse32(Load(z + n - k - 3));
        const V sum = AddSat16(a, b);
        const V difference = SubSat16(a, b);
        const V de = CpxJoin(sum, difference);
        const V hlRaw = CpxJoin(difference, sum);
        const V hl = Add16(ShiftRight16<1>(hlRaw), And(hlRaw, lowBit));
        // Scales by 2^13 to match the product: hl is already halved and the Q15 product is halved
        // again. The final shift by 15 then leaves a quarter, so 400 contributes 100.
        const V r = ShiftRight32<3>(ShiftLeft32<16>(de));
        const V s = ShiftLeft32<13>(ShiftRight32<16>(de));
        const Factor u = FactorLoad(tables.unite, k);
        const V v = ShiftRight32<1>(MulPairs16(hl, u.a));
        const V w = ShiftRight32<1>(MulPairs16(hl, u.b));
        const V front = CpxNarrow(ShiftRight32<15>(Add32(Add32(r, v), half)), ShiftRight32<15>(Add32(Add32(s, w), half)));
        // The imaginary part is w - s rather than s - w, which builds the conjugation in before
        // rounding.
        const V back = CpxNarrow(ShiftRight32<15>(Add32(Sub32(r, v), half)), ShiftRight32<15>(Add32(Sub32(w, s), half)));
        Store(out + 2 * k, front);
        Store(out + 2 * (n - k - 3), Reverse32(back));
    }
    MedFftScalarUniteFreq(obj, z, out, end);
}

// Undoes the combination without scaling: c + o goes to bin k and conj(c - o) to bin N - k, where
// o is the difference times the factor.
void SplitFreq(const MedFftObj &obj, const SimdTables &tables, const int16_t *x, int16_t *z)
{
    const int32_t n = obj.points;
    const int32_t end = MirroredChunkEnd(n);
    for (int32_t k = 1; k < end; k += LANES) {
        const V a = Load(x + 2 * k);
        const V conjB = CpxConj(Reverse32(Load(x + 2 * (n - k - 3))));
        const V c = AddSat16(a, conjB);
        const Factor u = FactorLoad(tables.unite, k);
        const V o = MulQ15(SubSat16(a, conjB), u);
        Store(z + 2 * k, AddSat16(c, o));
        // The second reversal restores ascending bin order for the store.
        Store(z + 2 * (n - k - 3), Reverse32(CpxConj(SubSat16(c, o))));
    }
    MedFftScalarSplitFreq(obj, x, z, end);
}

void FillRow(FactorRows &rows, int32_t at, int32_t packed)
{
    const CpxFactorForms forms = CpxFactorFormsOf(packed);
    rows.a[at] = forms.a;
    rows.b[at] = forms.b;
}
}  // namespace

void MedFftSimdFillTables(int32_t index, const MedFftObj &obj)
{
    SimdTables &tables = g_tables[index];
    int32_t offset = 0;
    for (int32_t j = 0; j < obj.stageCount; ++j) {
        const MedFftStage stage = MedFftStageOf(obj, j);
        tables.stageOffset[j] = offset;
        // The innermost stage takes W[0] straight from the object and needs no rows.
        if (stage.span < 2) {
            continue;
        }
        for (int32_t n = 1; n < stage.radix; ++n) {
            for (int32_t k = 0; k < stage.span; ++k) {
                // Rows follow in the order n, then k, which the stage loops rely on when they read
                // at offset + (n - 1) * span + k.
                FillRow(tables.stages, offset++, obj.twiddles[n * k * stage.stride]);
            }
        }
    }
    // A stage adds (radix - 1) * span rows. Radices 4, 4, 5 over 80 points, for example, give 3 *
    // 20 + 3 * 5 = 75.
    assert(offset <= MED_FFT_MAX_POINTS);
    for (int32_t k = 0; k < obj.points; ++k) {
        FillRow(tables.unite, k, obj.uniteFactors[k]);
    }
}

// The array work receives the N complex values before they are combined, and must not overlap in,
// which is read in permuted order.
void MedFftSimdFft(int32_t index, const int16_t *in, int16_t *out, Cpx16 *work)
{
    const MedFftObj &obj = *MedFftGetObj(index);
    SimdCmpx<true>(obj, g_tables[index], in, work);
    UniteFreq(obj, g_tables[index], work, out);
}

void MedFftSimdIfft(int32_t index, const int16_t *in, int16_t *out, Cpx16 *work)
{
    const MedFftObj &obj = *MedFftGetObj(index);
    // Here out serves as scratch for the split spectrum, so its earlier content is lost.
    SplitFreq(obj, g_tables[index], in, out);
    SimdCmpx<false>(obj, g_tables[index], out, work);
    // The copy is needed because the permuted first stage cannot run in place; out must hold N
    // complex values, that is 2 N int16.
    std::memcpy(out, work, sizeof(Cpx16) * static_cast<size_t>(obj.points));
}
#endif
