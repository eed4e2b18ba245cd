/*
 * Fixed-point building blocks for adaptive filters that work on 640-point spectra. A filter stage
 * sums weights times far-end spectra over its partitions, turns the sum into a time-domain
 * estimate, subtracts it from the input and transforms the zero-padded error. For the weight
 * update, a 32-bit gradient is narrowed to a 16-bit block, constrained in time and widened again
 * with the shift undone. With SIMD compiled in, the wrappers use vectors where the result equals
 * the scalar one and otherwise fall back to the scalar routine. Nothing is kept between calls; the
 * caller owns the buffers.
 */
#include "signal/preproc/med_aec_bins.h"

#include "signal/fixed/basic_op.h"
#include "signal/fixed/codec_op_vec.h"
#include "signal/fixed/med_fft.h"
#include "signal/fixed/simd.h"

#ifdef WAKEUP_SIGNAL_SIMD
using namespace SignalSimd;
#endif

namespace {
constexpr int32_t FORWARD = MED_FFT_640;
constexpr int32_t INVERSE = MED_FFT_640 + MED_FFT_INVERSE_OFFSET;
}  // namespace

namespace {
// The real DC and Nyquist elements and the bins from element first (even, at least 2) of the sum.
void SpectralMulAccumFrom(const int32_t *const weights[], const int16_t *const spectra[], int count, int first,
    int32_t *acc)
{
    acc[0] = 0;
    acc[1] = 0;
    // Elements 2 to first - 1 are left untouched, because the vector pass has already stored their
    // finished sums there.
    for (int i = first; i < MED_AEC_N; ++i) {
        acc[i] = 0;
    }
    for (int j = 0; j < count; ++j) {
        const int32_t *w = weights[j];
        const int16_t *x = spectra[j];
        // Elements 0 and 1 are two separate real bins sharing one pair, so each is multiplied on
        // its own; a complex product would mix DC with Nyquist.
        acc[0] = LAdd(acc[0], LMpyLs(w[0], x[0]));
        acc[1] = LAdd(acc[1], LMpyLs(w[1], x[1]));
        for (int i = first; i < MED_AEC_N; i += 2) {
            // Each addition saturates, so the result can depend on the order of the partitions;
            // the vector path keeps the same order.
            acc[i] = LAdd(acc[i], LSub(LMpyLs(w[i], x[i]), LMpyLs(w[i + 1], x[i + 1])));
            acc[i + 1] = LAdd(acc[i + 1], LAdd(LMpyLs(w[i], x[i + 1]), LMpyLs(w[i + 1], x[i])));
        }
    }
}

#ifdef WAKEUP_SIGNAL_SIMD
// Two bins per register: the four products of each bin, then its real part as the difference
// and its imaginary part as the sum of two of them, added up over the partitions per element in
// the scalar order.
int SpectralMulAccumVector(const int32_t *const weights[], const int16_t *const spectra[], int count, int32_t *acc)
{
    constexpr int ELEMENTS = 4;
    // For 640 elements this is 2 + 638 / 4 * 4 = 638, so elements 638 and 639 (bin 319) remain for
    // the scalar loop.
    constexpr int end = 2 + (MED_AEC_N - 2) / ELEMENTS * ELEMENTS;
    const V realLanes = Lanes32(-1, 0, -1, 0);
    for (int i = 2; i < end; i += ELEMENTS) {
        V sum = Zero();
        for (int j = 0; j < count; ++j) {
            const V w = Load(weights[j] + i);
            const V x = LoadWiden16(spectra[j] + i);
            const V straight = MulQ31Q15(w, x);
            const V crossed = MulQ31Q15(w, SwapPairs32(x));
            const V low = ZipLow32(straight, crossed);
            const V high = ZipHigh32(straight, crossed);
            // For a bin with weight (wr, wi) and input (xr, xi), first now holds (wr xr, wr xi)
            // and second (wi xi, wi xr). Their difference gives the real part in the even lane,
            // their sum the imaginary part in the odd lane.
            const V first = ZipLow64(low, high);
            const V second = ZipHigh64(low, high);
            sum = AddSat32(sum, Select(realLanes, SubSat32(first, second), AddSat32(first, second)));
        }
        Store(acc + i, sum);
    }
    return end;
}
#endif
}  // namespace

void MedAecSpectralMulAccumScalar(const int32_t *const weights[], const int16_t *const spectra[], int count,
    int32_t *acc)
{
    SpectralMulAccumFrom(weights, spectra, count, 2, acc);
}

void MedAecSpectralMulAccum(const int32_t *const weights[], const int16_t *const spectra[], int count, int32_t *acc)
{
#ifdef WAKEUP_SIGNAL_SIMD
    // The inner call runs first as an argument: it stores elements 2 to 637 and returns 638, where
    // the scalar loop resumes.
    SpectralMulAccumFrom(weights, spectra, count, SpectralMulAccumVector(weights, spectra, count, acc), acc);
#else
    MedAecSpectralMulAccumScalar(weights, spectra, count, acc);
#endif
}

void MedAecEstimate(const int32_t *acc, int16_t shift, int16_t *estimate)
{
    int16_t spectrum[MED_AEC_N];
    for (int i = 0; i < MED_AEC_N; ++i) {
        spectrum[i] = Saturate(LShrR(acc[i], shift));
    }
    int16_t block[MED_AEC_N];
    MedFftIfft(INVERSE, spectrum, block);
    // Multiplying spectra convolves circularly, and the wrapped-around samples fall in the first
    // half. Only the second half is a true linear convolution, as long as the filter is limited to
    // its first half in time.
    CodecOpVecCpy(estimate, block + MED_AEC_L, MED_AEC_L);
}

void MedAecZeroPadSpectrum(const int16_t *frame, int16_t *spectrum)
{
    int16_t block[MED_AEC_N] = {};
    // The zeros in front take the place of the half that MedAecEstimate discards, so wrapped
    // samples do not enter the error spectrum.
    CodecOpVecCpy(block + MED_AEC_L, frame, MED_AEC_L);
    MedFftFft(FORWARD, block, spectrum);
}

void MedAecPowerSpectrum(const int16_t *spectrum, int32_t *power)
{
    for (int k = 0; k < MED_AEC_BINS; ++k) {
        int16_t re = BinRe(spectrum, k);
        int16_t im = BinIm(spectrum, k);
        // With both parts at -32768 each square is 2^30, and the sum saturates at 2147483647
        // instead of wrapping.
        power[k] = LAdd(LMult0(re, re), LMult0(im, im));
    }
}

int32_t MedAecEnergyScalar(const int16_t *a, const int16_t *b, int n)
{
    int32_t sum = 0;
    for (int i = 0; i < n; ++i) {
        // Each product is shifted before it is added, which gains headroom but drops small
        // samples: 7 x 7 = 49 contributes 0, 8 x 8 = 64 contributes 1.
        sum = LAdd(sum, LMult0(a[i], b[i]) >> 6);
    }
    return sum;
}

// When n ((|a| + 1)(|b| + 1) / 64 + 1) at the peaks stays within int32 no partial sum can
// saturate, and the exact sum in any order is the scalar one.
int32_t MedAecEnergy(const int16_t *a, const int16_t *b, int n)
{
#ifdef WAKEUP_SIGNAL_SIMD
    constexpr int LANES = 8;
    // The bound is taken in 64 bits. With n = 320 and both peaks 20000 it is 320 x 6250626 =
    // 2000200320, which fits, so vectors are used; with both peaks at 32767 it exceeds int32 and
    // the saturating scalar loop runs.
    const int64_t peak = (static_cast<int64_t>(CodecOpVecMaxAbs(a, n, nullptr)) + 1) * (CodecOpVecMaxAbs(b, n, nullptr) + 1);
    if (n >= LANES && static_cast<int64_t>(n) * (peak / 64 + 1) <= MAX_32) {
        V sum = Zero();
        int i = 0;
        for (; i + LANES <= n; i += LANES) {
            V low;
            V high;
            WideProducts16(Load(a + i), Load(b + i), low, high);
            // The shift comes before the addition here too, since shifting the finished sum would
            // round differently from the scalar loop.
            sum = Add32(sum, Add32(ShiftRight32<6>(low), ShiftRight32<6>(high)));
        }
        int32_t total = SumLanes32(sum);
        for (; i < n; ++i) {
            total += LMult0(a[i], b[i]) >> 6;
        }
        return total;
    }
#endif
    return MedAecEnergyScalar(a, b, n);
}

void MedAecConstrain16(int16_t *spectrum)
{
    int16_t block[MED_AEC_N];
    MedFftIfft(INVERSE, spectrum, block);
    CodecOpVecSet(block + MED_AEC_L, MED_AEC_L, 0);
    // A peak of 100 gives a shift of 8 and enters the forward transform as 25600. The transform is
    // linear, so the same shift is taken off the spectrum afterwards.
    int16_t shift = NormS(CodecOpVecMaxAbs(block, MED_AEC_L, nullptr));
    CodecOpVecShl(block, MED_AEC_L, shift, block);
    MedFftFft(FORWARD, block, spectrum);
    CodecOpVecShrR(spectrum, MED_AEC_N, shift, spectrum);
}

int32_t MedAecPeak32Scalar(const int32_t *x, int n)
{
    int32_t peak = 0;
    for (int i = 0; i < n; ++i) {
        // LAbs saturates, so the most negative value counts as 2147483647 and the peak cannot turn
        // negative.
        int32_t magnitude = LAbs(x[i]);
        peak = magnitude > peak ? magnitude : peak;
    }
    return peak;
}

int32_t MedAecPeak32(const int32_t *x, int n)
{
    int done = 0;
    int32_t peak = 0;
#ifdef WAKEUP_SIGNAL_SIMD
    constexpr int LANES = 4;
    V peaks = Zero();
    for (; done + LANES <= n; done += LANES) {
        peaks = Max32(peaks, AbsSat32(Load(x + done)));
    }
    peak = MaxLanes32(peaks);
#endif
    // This covers the up to three values left by the vectors, or the whole array without SIMD.
    // With nothing left it returns 0, which cannot lower the peak.
    const int32_t rest = MedAecPeak32Scalar(x + done, n - done);
    return rest > peak ? rest : peak;
}

void MedAecToBlock16Scalar(const int32_t *w, int16_t shift, int16_t *block)
{
    for (int i = 0; i < MED_AEC_N; ++i) {
        // The shift rounds to nearest: with shift 13, 12288 (1.5) becomes 2.
        block[i] = Saturate(LShrR(w[i], shift));
    }
}

void MedAecToBlock16(const int32_t *w, int16_t shift, int16_t *block)
{
#ifdef WAKEUP_SIGNAL_SIMD
    // Whole vectors only, here and in MedAecFromBlock16.
    static_assert(MED_AEC_N % 8 == 0, "the block conversions leave no tail");
    // Other shifts go to the scalar routine, whose basic operators define the result for negative
    // and oversized counts.
    if (shift >= 0 && shift <= 31) {
        for (int i = 0; i < MED_AEC_N; i += 8) {
            Store(block + i, NarrowSat32(ShiftRightRound32(Load(w + i), shift), ShiftRightRound32(Load(w + i + 4), shift)));
        }
        return;
    }
#endif
    MedAecToBlock16Scalar(w, shift, block);
}

void MedAecFromBlock16Scalar(const int16_t *block, int16_t shift, bool accumulate, int32_t *w)
{
    for (int i = 0; i < MED_AEC_N; ++i) {
        const int32_t value = LShl(block[i], shift);
        // Shift and addition saturate separately, so a weight stops at the 32-bit limit instead of
        // changing sign.
        w[i] = accumulate ? LAdd(w[i], value) : value;
    }
}

void MedAecFromBlock16(const int16_t *block, int16_t shift, bool accumulate, int32_t *w)
{
#ifdef WAKEUP_SIGNAL_SIMD
    if (shift >= 0 && shift <= 30) {
        for (int i = 0; i < MED_AEC_N; i += 4) {
            const V value = ShiftLeftSat32(LoadWiden16(block + i), shift);
            Store(w + i, accumulate ? AddSat32(Load(w + i), value) : value);
        }
        return;
    }
#endif
    MedAecFromBlock16Scalar(block, shift, accumulate, w);
}

void MedAecSubFrame(const int16_t *a, const int16_t *b, int16_t *out)
{
    // MedAecHfAfMain may pass the same frame as a and out, so the subtraction has to work in
    // place.
    CodecOpVvSub(a, b, MED_AEC_L, out);
}
