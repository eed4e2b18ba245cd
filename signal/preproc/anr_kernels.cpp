/*
 * Computes the per-bin arithmetic of the noise reducer: kernel smoothing, signal-to-noise ratios,
 * running minima, presence values, the exponential-integral series and the windowed, normalised
 * input block. The kernels keep no state between calls; they read the caller's arrays and write
 * their results back to caller arrays. With WAKEUP_SIGNAL_SIMD defined, the main entry points work
 * on four or eight bins at a time and leave edges, leftovers and undecided bins to scalar helpers;
 * otherwise they run scalar code throughout. The vector code repeats the scalar order of
 * operations, so a change to a formula has to be made in both.
 */
#include "signal/preproc/anr_kernels.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "signal/fixed/basic_op.h"
#include "signal/fixed/codec_op_vec.h"
#include "signal/fixed/simd.h"
#include "signal/preproc/anr_tables.h"

namespace {
constexpr int HALF = ANR_SMOOTH_WIN_LEN / 2;
constexpr int E1_MAX_TERMS = 64;
constexpr float E1_STOP_RATIO = 1.0f / 33554432.0f;  // 2^-25
// Sizes the stack buffers of PackedSeriesBins, so a chunk may not hold more bins than this.
constexpr int E1_CHUNK = 512;      // bins packed at a time
// Sizes the index array in DecideThenFill. It must be at least LANES, or the outer loop there
// would not advance.
constexpr int DECIDE_CHUNK = 512;  // bins whose undecided ones are collected at a time

// 1/n for the terms of the exponential-integral series.
struct InverseTable {
    float value[E1_MAX_TERMS + 1];
    // Entry 0 stays zero and is not read by the series, so the index equals the term number n.
    constexpr InverseTable() : value()
    {
        for (int n = 1; n <= E1_MAX_TERMS; ++n) {
            value[n] = 1.0f / static_cast<float>(n);
        }
    }
};
constexpr InverseTable E1_INVERSE;

// Clips the kernel where it would reach outside the n bins: for bin 0 the sum starts at
// kernel[HALF], which meets in[0]. The weights are not rescaled, so with positive weights a flat
// input comes out lower near the ends.
float ConvSmoothBin(const float *in, const float *kernel, int n, int k)
{
    int first = k - HALF < 0 ? HALF - k : 0;
    int last = k + HALF >= n ? HALF + (n - 1 - k) : ANR_SMOOTH_WIN_LEN - 1;
    float sum = 0.0f;
    for (int j = first; j <= last; ++j) {
        sum += kernel[j] * in[k + j - HALF];
    }
    return sum;
}

// From n > v on the terms shrink, and once one falls below 2^-25 of the sum no later term can
// change the single-precision sum; the term limit guards against a sum that underflows.
float ExpIntegralSeriesOf(float v)
{
    // For v = 1 the terms are 1, -0.25 and 0.0556, so the sum runs 1, 0.75, 0.8056. For v = 0 the
    // stop test compares 0 < 0 and stays false, so all 64 terms run and the result is 0.
    float power = 1.0f;  // (-v)^n / n!
    float series = 0.0f;
    for (int n = 1; n <= E1_MAX_TERMS; ++n) {
        power *= -v * E1_INVERSE.value[n];
        float term = -power * E1_INVERSE.value[n];
        series += term;
        if (std::fabs(term) < E1_STOP_RATIO * std::fabs(series)) {
            break;
        }
    }
    return series;
}

void SnrBin(const AnrSnrIn &in, int k, const AnrSnrOut &out)
{
    float gamma = in.power[k] / (in.lambda[k] + in.eps);
    // Blends the previous frame's gain-weighted SNR with the current excess over the noise, which
    // counts as zero below gamma = 1. With alpha 0.95, g2Gamma 2 and gamma 3, xi is 1.9 + 0.1 = 2
    // and v is 3 * 2 / 3 = 2.
    float xi = in.alpha * in.g2Gamma[k] + (gamma >= 1.0f ? (1.0f - in.alpha) * (gamma - 1.0f) : 0.0f);
    xi = AnrMax(in.xiMin, xi);
    out.gamma[k] = gamma;
    out.xi[k] = xi;
    out.v[k] = gamma * xi / (1.0f + xi);
}

float PresenceFactorOf(float zeta, const AnrPresenceCurve &curve)
{
    if (zeta <= curve.low) {
        return curve.pMin;
    }
    if (zeta >= curve.high) {
        return 1.0f;
    }
    // This line fits the limits 0.1 and 0.3162 only: log10 is -1 at the first, giving pMin, and
    // -0.5 at the second, giving 1. Other limits would make the curve jump. With pMin 0.005, zeta
    // = 0.2 gives about 0.604.
    return curve.pMin + 2.0f * (1.0f - curve.pMin) * (1.0f + std::log10(zeta));
}

// The presence between the two limits, from the bin's g.
float PartialPresence(const AnrPresenceIn &in, int k, float g)
{
    // q falls from 1 at g = 1 to 0 at g = gamma1, so gamma1 must differ from 1. With gamma1 = 3, g
    // = 2, xi = 1 and v = 1, q is 0.5 and the presence is 1 / (1 + 2 * exp(-1)), about 0.576. The
    // eps keeps the division finite if q rounds to 1.
    float q = (in.gamma1 - g) / (in.gamma1 - 1.0f);
    return 1.0f / (1.0f + q / (1.0f - q + in.eps) * (1.0f + in.xi[k]) * std::exp(-in.v[k]));
}

// Power and smoothed power are both measured against the bias-corrected minimum. Either one
// reaching its threshold gives full presence; otherwise g up to 1 gives none, and only the range
// between 1 and gamma1 needs the exponential.
float SpeechPresenceOf(const AnrPresenceIn &in, int k)
{
    float reference = in.bMin * in.sTildeMin[k] + in.eps;
    float g = in.power[k] / reference;
    float z = in.s[k] / reference;
    if (g >= in.gamma1 || z >= in.zeta0) {
        return 1.0f;
    }
    if (g > 1.0f) {
        return PartialPresence(in, k, g);
    }
    return 0.0f;
}

// Truncates towards zero, so -1.9 gives -1. The limits are tested before the cast, because
// converting an out-of-range float to an integer is undefined.
int16_t SaturateTruncated(float value)
{
    if (value >= 32767.0f) {
        return INT16_MAX;
    }
    if (value <= -32768.0f) {
        return INT16_MIN;
    }
    return static_cast<int16_t>(value);
}

// Samples [first, n) windowed into block; returns the larger of peak and their largest magnitude.
int16_t WindowSamples(const int16_t *samples, const float *window, int first, int n, int16_t *block, int16_t peak)
{
    for (int i = first; i < n; ++i) {
        block[i] = SaturateTruncated(static_cast<float>(samples[i]) * window[i]);
        int16_t magnitude = AbsS(block[i]);
        peak = magnitude > peak ? magnitude : peak;
    }
    return peak;
}

// Both comparisons are strict, so a bin whose minimum is zero is not flagged unless its power is
// negative. The flag is exactly 1 or 0, because it is used later as a weight and compared with 0.
float NoiseOnlyOf(const AnrNoiseOnlyIn &in, int k)
{
    return in.power[k] < in.bMinGamma0 * in.sMin[k] && in.s[k] < in.zeta0BMin * in.sMin[k] ? 1.0f : 0.0f;
}

// A bin not flagged as noise returns its old sTilde, so the caller's recursive average leaves it
// essentially unchanged. A flagged bin averages itself with its flagged neighbours and divides by
// the weights used: power 4 with a flagged left neighbour of 8 and an unflagged right one gives 4
// / 0.75, about 5.33.
float NoiseOnlySmoothBin(const AnrNoiseOnlyIn &in, const float *noiseOnly, int n, int k)
{
    if (noiseOnly[k] == 0.0f) {
        return in.sTilde[k];
    }
    float num = 0.5f * in.power[k];
    float den = 0.5f;
    if (k > 0) {
        num += 0.25f * noiseOnly[k - 1] * in.power[k - 1];
        den += 0.25f * noiseOnly[k - 1];
    }
    if (k < n - 1) {
        num += 0.25f * noiseOnly[k + 1] * in.power[k + 1];
        den += 0.25f * noiseOnly[k + 1];
    }
    return num / (den + in.eps);
}

#ifdef WAKEUP_SIGNAL_SIMD
using Float4 = float __attribute__((vector_size(16)));
using Mask4 = int32_t __attribute__((vector_size(16)));
constexpr int LANES = 4;

// Copying through memcpy permits any float address, which the loads at offsets such as k - 1 need.
Float4 LoadFloat4(const float *p)
{
    Float4 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

void StoreFloat4(float *p, Float4 v)
{
    std::memcpy(p, &v, sizeof(v));
}

// fabs per lane: the sign bit cleared.
Float4 Magnitude(Float4 v)
{
    Mask4 bits;
    std::memcpy(&bits, &v, sizeof(bits));
    bits &= Mask4{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
    Float4 magnitude;
    std::memcpy(&magnitude, &bits, sizeof(magnitude));
    return magnitude;
}

// A set lane of a comparison mask is -1, so testing for negative lanes finds it.
bool Any(Mask4 mask)
{
    SignalSimd::V lanes;
    std::memcpy(&lanes, &mask, sizeof(lanes));
    return SignalSimd::NegativeLanes32(lanes) != 0;
}

// Eight bins whose kernel lies inside the spectrum, from bin k on, in two registers whose chains
// of dependent sums interleave.
void ConvSmoothInner(const float *in, const float *kernel, int k, float *out)
{
    Float4 first = {0.0f, 0.0f, 0.0f, 0.0f};
    Float4 second = first;
    for (int j = 0; j < ANR_SMOOTH_WIN_LEN; ++j) {
        first += kernel[j] * LoadFloat4(in + k + j - HALF);
        second += kernel[j] * LoadFloat4(in + k + LANES + j - HALF);
    }
    StoreFloat4(out + k, first);
    StoreFloat4(out + k + LANES, second);
}

Float4 Splat(float value)
{
    return Float4{value, value, value, value};
}

void Snr4(const AnrSnrIn &in, int k, const AnrSnrOut &out)
{
    const Float4 one = Splat(1.0f);
    const Float4 zero = Splat(0.0f);
    const Float4 gamma = LoadFloat4(in.power + k) / (LoadFloat4(in.lambda + k) + in.eps);
    // Both arms are computed for all lanes and the comparison picks one per lane; this matches the
    // conditional in SnrBin.
    Float4 xi = in.alpha * LoadFloat4(in.g2Gamma + k) + (gamma >= one ? (1.0f - in.alpha) * (gamma - one) : zero);
    const Float4 xiMin = Splat(in.xiMin);
    xi = xi > xiMin ? xi : xiMin;
    StoreFloat4(out.gamma + k, gamma);
    StoreFloat4(out.xi + k, xi);
    StoreFloat4(out.v + k, gamma * xi / (one + xi));
}

// Appends the bins k..k+3 whose lane of the mask is set, without a branch per lane.
int AppendLanes(Mask4 mask, int k, int *bins, int count)
{
    for (int lane = 0; lane < LANES; ++lane) {
        // The slot is written every time but kept only when the lane is set, since -1 & 1 is 1.
        // With k = 8 and lanes 0 and 3 set, the list gains 8 and 11. The array needs room for one
        // entry per bin examined.
        bins[count] = k + lane;
        count += mask[lane] & 1;
    }
    return count;
}

// Four bins at a time through decide4, which stores the values it can and returns the mask of the
// bins left undecided; those get their scalar value afterwards, chunk by chunk, in one tight loop
// (not a branch per lane). Returns the first bin left for the scalar tail.
template <typename Decide4, typename Scalar>
int DecideThenFill(int n, Decide4 decide4, Scalar scalar)
{
    int k = 0;
    int undecided[DECIDE_CHUNK];
    while (k + LANES <= n) {
        const int end = n - k < DECIDE_CHUNK ? n : k + DECIDE_CHUNK;
        int count = 0;
        for (; k + LANES <= end; k += LANES) {
            count = AppendLanes(decide4(k), k, undecided, count);
        }
        for (int i = 0; i < count; ++i) {
            scalar(undecided[i]);
        }
    }
    return k;
}

Mask4 PresenceFactors4(const float *zeta, const AnrPresenceCurve &curve, float *factor)
{
    const Float4 z = LoadFloat4(zeta);
    const Mask4 low = z <= curve.low;
    const Mask4 high = z >= curve.high;
    const Float4 zero = Splat(0.0f);
    // Undecided lanes get a placeholder 0, which the scalar pass of DecideThenFill overwrites.
    StoreFloat4(factor, low ? Splat(curve.pMin) : (high ? Splat(1.0f) : zero));
    return ~(low | high);
}

Mask4 SpeechPresence4(const AnrPresenceIn &in, int k, float *presence)
{
    const Float4 reference = in.bMin * LoadFloat4(in.sTildeMin + k) + in.eps;
    const Float4 g = LoadFloat4(in.power + k) / reference;
    const Float4 z = LoadFloat4(in.s + k) / reference;
    const Mask4 present = (g >= in.gamma1) | (z >= in.zeta0);
    StoreFloat4(presence + k, present ? Splat(1.0f) : Splat(0.0f));
    // Undecided means g lies strictly between 1 and gamma1 while z is below zeta0; the stored 0 of
    // such a lane is replaced by SpeechPresenceOf.
    return ~present & (g > 1.0f);
}

// Keeps a when the two are equal or either is NaN, so a NaN input does not replace a stored
// minimum.
Float4 Min4(Float4 a, Float4 b)
{
    return b < a ? b : a;
}

// The state of four bins' series.
struct Series4 {
    Float4 negV;
    Mask4 active;
    Float4 power;
    Float4 series;
};

// One term for every lane still running; a lane stops where its own bin's loop would break. A
// stopped lane adds +0 to its sum, which keeps it (the sum starts at +0 and is never -0); its
// power runs on unused.
void SeriesStep(Series4 &s, float inverse)
{
    s.power = s.power * (s.negV * inverse);
    const Float4 term = -s.power * inverse;
    Mask4 termBits;
    std::memcpy(&termBits, &term, sizeof(termBits));
    // Masking the bits turns the term of a stopped lane into +0 without a branch.
    termBits &= s.active;
    Float4 kept;
    std::memcpy(&kept, &termBits, sizeof(kept));
    s.series += kept;
    // The test follows the addition, as in the scalar loop, so the term that stops a lane is still
    // part of its sum.
    s.active &= ~(Magnitude(term) < E1_STOP_RATIO * Magnitude(s.series));
}

// Two registers of bins at once: their chains of dependent products and sums interleave.
void ExpIntegralSeries8(Series4 &first, Series4 &second)
{
    // All eight lanes share the term number n, so the loop runs as long as the slowest lane needs,
    // up to the term limit.
    for (int n = 1; n <= E1_MAX_TERMS && Any(first.active | second.active); ++n) {
        const float inverse = E1_INVERSE.value[n];
        SeriesStep(first, inverse);
        SeriesStep(second, inverse);
    }
}

// Four packed bins from index i on; lanes at or past count take no part.
Series4 SeriesStart(const float *packed, int i, int count)
{
    const Float4 values = LoadFloat4(packed + i);
    // With i = 8 and count = 10 only the first two lanes start active; the others keep a sum of
    // zero.
    const Mask4 lane = {i, i + 1, i + 2, i + 3};
    return {-values, lane < count, Splat(1.0f), Splat(0.0f)};
}

// The bins of one chunk that need the series, packed so that no register runs for a bin that
// needs none.
struct PackedSeriesBins {
    // The extra two registers of room let the last pair of loads run past the wanted bins and
    // still read initialised padding.
    float v[E1_CHUNK + 2 * LANES];
    int bin[E1_CHUNK];
    int wanted;
};

// Writes each candidate and advances only if it is within the limit. For v = 1, 9, 2 and limit 5,
// the values 1 and 2 are packed with bins 0 and 2. A NaN fails the test and is dropped, as in the
// scalar version. The count must not exceed E1_CHUNK.
void PackSeriesBins(const float *v, int first, int count, float limit, PackedSeriesBins &packed)
{
    int wanted = 0;
    for (int k = first; k < first + count; ++k) {
        packed.v[wanted] = v[k];
        packed.bin[wanted] = k;
        wanted += v[k] <= limit ? 1 : 0;
    }
    for (int i = wanted; i < wanted + 2 * LANES; ++i) {
        packed.v[i] = 0.0f;
    }
    packed.wanted = wanted;
}

// The series of the bins [first, first + count) that need one; the others get 0.
void ExpIntegralSeriesChunk(const float *v, int first, int count, float limit, float *series)
{
    PackedSeriesBins packed;
    PackSeriesBins(v, first, count, limit, packed);
    for (int k = first; k < first + count; ++k) {
        series[k] = 0.0f;
    }
    for (int i = 0; i < packed.wanted; i += 2 * LANES) {
        Series4 low = SeriesStart(packed.v, i, packed.wanted);
        Series4 high = SeriesStart(packed.v, i + LANES, packed.wanted);
        ExpIntegralSeries8(low, high);
        float sums[2 * LANES];
        StoreFloat4(sums, low.series);
        StoreFloat4(sums + LANES, high.series);
        // The bound on i + j keeps padding lanes from being scattered, since they have no entry in
        // bin.
        for (int j = 0; j < 2 * LANES && i + j < packed.wanted; ++j) {
            series[packed.bin[i + j]] = sums[j];
        }
    }
}

using Short4 = int16_t __attribute__((vector_size(8)));
using Int4 = int32_t __attribute__((vector_size(16)));

// Four windowed samples, truncated and saturated like SaturateTruncated; their largest magnitude
// (AbsS: -32768 counts as 32767) raises peak.
void WindowedSamples4(const int16_t *samples, const float *window, int16_t *block, Int4 &peak)
{
    Short4 raw;
    std::memcpy(&raw, samples, sizeof(raw));
    Float4 value = __builtin_convertvector(raw, Float4) * LoadFloat4(window);
    // Clamping comes before the conversion, because an out-of-range float has no defined integer
    // value; afterwards the narrowing to 16 bits cannot lose anything.
    value = value >= 32767.0f ? Splat(32767.0f) : value;
    value = value <= -32768.0f ? Splat(-32768.0f) : value;
    const Int4 truncated = __builtin_convertvector(value, Int4);
    const Short4 narrow = __builtin_convertvector(truncated, Short4);
    std::memcpy(block, &narrow, sizeof(narrow));
    Int4 magnitude = truncated < 0 ? -truncated : truncated;
    magnitude = magnitude > 32767 ? Int4{32767, 32767, 32767, 32767} : magnitude;
    peak = magnitude > peak ? magnitude : peak;
}

// Bins k..k+3, all with both neighbours inside the spectrum.
void NoiseOnlySmooth4(const AnrNoiseOnlyIn &in, const float *noiseOnly, int k, float *smoothed)
{
    const Float4 before = LoadFloat4(noiseOnly + k - 1);
    const Float4 after = LoadFloat4(noiseOnly + k + 1);
    Float4 num = 0.5f * LoadFloat4(in.power + k);
    num += 0.25f * before * LoadFloat4(in.power + k - 1);
    num += 0.25f * after * LoadFloat4(in.power + k + 1);
    const Float4 den = (0.5f + 0.25f * before) + 0.25f * after;
    const Float4 value = num / (den + in.eps);
    StoreFloat4(smoothed + k, LoadFloat4(noiseOnly + k) == 0.0f ? LoadFloat4(in.sTilde + k) : value);
}
#endif
}  // namespace

void AnrConvSmoothScalar(const float *in, const float *kernel, float *out, int n)
{
    for (int k = 0; k < n; ++k) {
        out[k] = ConvSmoothBin(in, kernel, n, k);
    }
}

// The output must not overlap the input, because later bins still read input values to their left.
void AnrConvSmooth(const float *in, const float *kernel, float *out, int n)
{
#ifdef WAKEUP_SIGNAL_SIMD
    const int innerEnd = n - HALF;
    int k = 0;
    for (; k < HALF && k < n; ++k) {
        out[k] = ConvSmoothBin(in, kernel, n, k);
    }
    // The last bin of the group, k + 7, needs its right half inside the spectrum, hence the end at
    // n - HALF. A short spectrum skips this loop and goes through the clipped scalar sums.
    for (; k + 2 * LANES <= innerEnd; k += 2 * LANES) {
        ConvSmoothInner(in, kernel, k, out);
    }
    for (; k < n; ++k) {
        out[k] = ConvSmoothBin(in, kernel, n, k);
    }
#else
    AnrConvSmoothScalar(in, kernel, out, n);
#endif
}

// Bins above the limit, or NaN, get 0 and no series; the gain code in AnrCalc does not use the
// series there.
void AnrExpIntegralSeriesScalar(const float *v, int n, float limit, float *series)
{
    for (int k = 0; k < n; ++k) {
        series[k] = v[k] <= limit ? ExpIntegralSeriesOf(v[k]) : 0.0f;
    }
}

void AnrExpIntegralSeries(const float *v, int n, float limit, float *series)
{
#ifdef WAKEUP_SIGNAL_SIMD
    for (int first = 0; first < n; first += E1_CHUNK) {
        ExpIntegralSeriesChunk(v, first, n - first < E1_CHUNK ? n - first : E1_CHUNK, limit, series);
    }
#else
    AnrExpIntegralSeriesScalar(v, n, limit, series);
#endif
}

void AnrSnrScalar(const AnrSnrIn &in, int n, const AnrSnrOut &out)
{
    for (int k = 0; k < n; ++k) {
        SnrBin(in, k, out);
    }
}

void AnrSnr(const AnrSnrIn &in, int n, const AnrSnrOut &out)
{
    int k = 0;
#ifdef WAKEUP_SIGNAL_SIMD
    for (; k + LANES <= n; k += LANES) {
        Snr4(in, k, out);
    }
#endif
    for (; k < n; ++k) {
        SnrBin(in, k, out);
    }
}

// While initialising, both minima are simply overwritten with the current value; afterwards each
// only falls or stays. Restarting the window minimum is left to the caller.
void AnrRunningMinScalar(float *minimum, float *windowMin, const float *value, bool initialising, int n)
{
    for (int k = 0; k < n; ++k) {
        minimum[k] = initialising ? value[k] : AnrMin(minimum[k], value[k]);
        windowMin[k] = initialising ? value[k] : AnrMin(windowMin[k], value[k]);
    }
}

void AnrRunningMin(float *minimum, float *windowMin, const float *value, bool initialising, int n)
{
    int k = 0;
#ifdef WAKEUP_SIGNAL_SIMD
    // An initialising call skips the vector loop, leaving k at 0, so the scalar function below
    // handles every bin.
    for (; !initialising && k + LANES <= n; k += LANES) {
        const Float4 v = LoadFloat4(value + k);
        StoreFloat4(minimum + k, Min4(LoadFloat4(minimum + k), v));
        StoreFloat4(windowMin + k, Min4(LoadFloat4(windowMin + k), v));
    }
#endif
    AnrRunningMinScalar(minimum + k, windowMin + k, value + k, initialising, n - k);
}

void AnrPresenceFactorsScalar(const float *zeta, int n, const AnrPresenceCurve &curve, float *factor)
{
    for (int k = 0; k < n; ++k) {
        factor[k] = PresenceFactorOf(zeta[k], curve);
    }
}

// The factors must go to a different array from zeta: undecided bins read zeta again after
// placeholder zeros have been stored.
void AnrPresenceFactors(const float *zeta, int n, const AnrPresenceCurve &curve, float *factor)
{
    int k = 0;
#ifdef WAKEUP_SIGNAL_SIMD
    k = DecideThenFill(
        n, [&](int bin) { return PresenceFactors4(zeta + bin, curve, factor + bin); },
        [&](int bin) { factor[bin] = PresenceFactorOf(zeta[bin], curve); });
#endif
    AnrPresenceFactorsScalar(zeta + k, n - k, curve, factor + k);
}

void AnrSpeechPresenceScalar(const AnrPresenceIn &in, int n, float *presence)
{
    for (int k = 0; k < n; ++k) {
        presence[k] = SpeechPresenceOf(in, k);
    }
}

void AnrSpeechPresence(const AnrPresenceIn &in, int n, float *presence)
{
    int k = 0;
#ifdef WAKEUP_SIGNAL_SIMD
    k = DecideThenFill(
        n, [&](int bin) { return SpeechPresence4(in, bin, presence); },
        [&](int bin) { presence[bin] = SpeechPresenceOf(in, bin); });
#endif
    for (; k < n; ++k) {
        presence[k] = SpeechPresenceOf(in, k);
    }
}

int16_t AnrNormalisedBlockScalar(const int16_t *samples, const float *window, int n, int16_t *block)
{
    // The shift comes from the peak of the windowed samples, so the largest one gains the most
    // headroom use without overflowing: a peak of 1000 gives 5 and scales to 32000. The caller
    // needs the returned shift to undo the scaling.
    const int16_t shift = NormS(WindowSamples(samples, window, 0, n, block, 0));
    if (shift != 0) {
        CodecOpVecShlScalar(block, n, shift, block);
    }
    return shift;
}

int16_t AnrNormalisedBlock(const int16_t *samples, const float *window, int n, int16_t *block)
{
#ifdef WAKEUP_SIGNAL_SIMD
    Int4 peaks = {0, 0, 0, 0};
    int i = 0;
    for (; i + LANES <= n; i += LANES) {
        WindowedSamples4(samples + i, window + i, block + i, peaks);
    }
    int16_t peak = 0;
    for (int lane = 0; lane < LANES; ++lane) {
        // The lane peaks are already limited to 32767, so the cast keeps their value. The result
        // then seeds the scalar tail, making the shift depend on the whole block.
        peak = peaks[lane] > peak ? static_cast<int16_t>(peaks[lane]) : peak;
    }
    const int16_t shift = NormS(WindowSamples(samples, window, i, n, block, peak));
    if (shift != 0) {
        CodecOpVecShl(block, n, shift, block);
    }
    return shift;
#else
    return AnrNormalisedBlockScalar(samples, window, n, block);
#endif
}

void AnrNoiseOnlySmoothScalar(const AnrNoiseOnlyIn &in, int n, float *noiseOnly, float *smoothed)
{
    // All flags are set before any smoothing, because bin k also needs the flag of bin k + 1. The
    // caller provides noiseOnly with room for n flags.
    for (int k = 0; k < n; ++k) {
        noiseOnly[k] = NoiseOnlyOf(in, k);
    }
    for (int k = 0; k < n; ++k) {
        smoothed[k] = NoiseOnlySmoothBin(in, noiseOnly, n, k);
    }
}

void AnrNoiseOnlySmooth(const AnrNoiseOnlyIn &in, int n, float *noiseOnly, float *smoothed)
{
#ifdef WAKEUP_SIGNAL_SIMD
    int k = 0;
    for (; k + LANES <= n; k += LANES) {
        const Float4 sMin = LoadFloat4(in.sMin + k);
        const Mask4 absent =
            (LoadFloat4(in.power + k) < in.bMinGamma0 * sMin) & (LoadFloat4(in.s + k) < in.zeta0BMin * sMin);
        StoreFloat4(noiseOnly + k, absent ? Splat(1.0f) : Splat(0.0f));
    }
    for (; k < n; ++k) {
        noiseOnly[k] = NoiseOnlyOf(in, k);
    }
    // The first bin has no left neighbour; the vector runs over bins with both.
    for (k = 0; k < n && k < 1; ++k) {
        smoothed[k] = NoiseOnlySmoothBin(in, noiseOnly, n, k);
    }
    // The right-neighbour load reaches bin k + 4, so the loop stops while that is still at most n
    // - 1. For n = 10 the vectors cover bins 1 to 4 and 5 to 8, and bin 9 goes to the scalar loop.
    for (; k + LANES <= n - 1; k += LANES) {
        NoiseOnlySmooth4(in, noiseOnly, k, smoothed);
    }
    for (; k < n; ++k) {
        smoothed[k] = NoiseOnlySmoothBin(in, noiseOnly, n, k);
    }
#else
    AnrNoiseOnlySmoothScalar(in, n, noiseOnly, smoothed);
#endif
}
