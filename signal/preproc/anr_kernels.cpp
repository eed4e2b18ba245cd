#include "signal/preproc/anr_kernels.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "signal/fixed/simd.h"
#include "signal/preproc/anr_tables.h"

// Last: it changes how the code after it is compiled.
#include "signal/preproc/anr_unfused_float.h"

namespace {
constexpr int HALF = ANR_SMOOTH_WIN_LEN / 2;
constexpr int E1_MAX_TERMS = 64;
constexpr float E1_STOP_RATIO = 1.0f / 33554432.0f;  // 2^-25
constexpr int E1_CHUNK = 512;  // bins packed at a time

// 1/n for the terms of the exponential-integral series.
struct InverseTable {
    float value[E1_MAX_TERMS + 1];
    constexpr InverseTable() : value()
    {
        for (int n = 1; n <= E1_MAX_TERMS; ++n) {
            value[n] = 1.0f / static_cast<float>(n);
        }
    }
};
constexpr InverseTable E1_INVERSE;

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
    float xi = in.alpha * in.g2Gamma[k] + (gamma >= 1.0f ? (1.0f - in.alpha) * (gamma - 1.0f) : 0.0f);
    xi = xi > in.xiMin ? xi : in.xiMin;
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
    return curve.pMin + 2.0f * (1.0f - curve.pMin) * (1.0f + std::log10(zeta));
}

// The presence between the two limits, from the bin's g.
float PartialPresence(const AnrPresenceIn &in, int k, float g)
{
    float q = (in.gamma1 - g) / (in.gamma1 - 1.0f);
    return 1.0f / (1.0f + q / (1.0f - q + in.eps) * (1.0f + in.xi[k]) * std::exp(-in.v[k]));
}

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

// Plain minimum: none of the reducer's values is ever NaN.
float Min(float a, float b)
{
    return b < a ? b : a;
}

#ifdef WAKEUP_SIGNAL_SIMD
using Float4 = float __attribute__((vector_size(16)));
using Mask4 = int32_t __attribute__((vector_size(16)));
constexpr int LANES = 4;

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
    Float4 xi = in.alpha * LoadFloat4(in.g2Gamma + k) + (gamma >= one ? (1.0f - in.alpha) * (gamma - one) : zero);
    const Float4 xiMin = Splat(in.xiMin);
    xi = xi > xiMin ? xi : xiMin;
    StoreFloat4(out.gamma + k, gamma);
    StoreFloat4(out.xi + k, xi);
    StoreFloat4(out.v + k, gamma * xi / (one + xi));
}

// Lanes of an undecided mask get their scalar value.
template <typename Scalar>
void FillUndecided(Mask4 undecided, float *out, Scalar scalar)
{
    if (!Any(undecided)) {
        return;
    }
    for (int lane = 0; lane < LANES; ++lane) {
        if (undecided[lane] != 0) {
            out[lane] = scalar(lane);
        }
    }
}

void PresenceFactors4(const float *zeta, const AnrPresenceCurve &curve, float *factor)
{
    const Float4 z = LoadFloat4(zeta);
    const Mask4 low = z <= curve.low;
    const Mask4 high = z >= curve.high;
    const Float4 zero = Splat(0.0f);
    StoreFloat4(factor, low ? Splat(curve.pMin) : (high ? Splat(1.0f) : zero));
    FillUndecided(~(low | high), factor, [&](int lane) { return PresenceFactorOf(zeta[lane], curve); });
}

void SpeechPresence4(const AnrPresenceIn &in, int k, float *presence)
{
    const Float4 reference = in.bMin * LoadFloat4(in.sTildeMin + k) + in.eps;
    const Float4 g = LoadFloat4(in.power + k) / reference;
    const Float4 z = LoadFloat4(in.s + k) / reference;
    const Mask4 present = (g >= in.gamma1) | (z >= in.zeta0);
    const Mask4 partial = ~present & (g > 1.0f);
    StoreFloat4(presence + k, present ? Splat(1.0f) : Splat(0.0f));
    FillUndecided(partial, presence + k, [&](int lane) { return PartialPresence(in, k + lane, g[lane]); });
}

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
    termBits &= s.active;
    Float4 kept;
    std::memcpy(&kept, &termBits, sizeof(kept));
    s.series += kept;
    s.active &= ~(Magnitude(term) < E1_STOP_RATIO * Magnitude(s.series));
}

// Two registers of bins at once: their chains of dependent products and sums interleave.
void ExpIntegralSeries8(Series4 &first, Series4 &second)
{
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
    const Mask4 lane = {i, i + 1, i + 2, i + 3};
    return {-values, lane < count, Splat(1.0f), Splat(0.0f)};
}

// The series of the bins [first, first + count) that need one, packed so that no register runs
// for bins that need none; the others get 0.
void ExpIntegralSeriesChunk(const float *v, int first, int count, float limit, float *series)
{
    float packed[E1_CHUNK + 2 * LANES];
    int bin[E1_CHUNK];
    int wanted = 0;
    for (int k = first; k < first + count; ++k) {
        series[k] = 0.0f;
        packed[wanted] = v[k];
        bin[wanted] = k;
        wanted += v[k] <= limit ? 1 : 0;
    }
    for (int i = wanted; i < wanted + 2 * LANES; ++i) {
        packed[i] = 0.0f;
    }
    for (int i = 0; i < wanted; i += 2 * LANES) {
        Series4 low = SeriesStart(packed, i, wanted);
        Series4 high = SeriesStart(packed, i + LANES, wanted);
        ExpIntegralSeries8(low, high);
        float sums[2 * LANES];
        StoreFloat4(sums, low.series);
        StoreFloat4(sums + LANES, high.series);
        for (int j = 0; j < 2 * LANES && i + j < wanted; ++j) {
            series[bin[i + j]] = sums[j];
        }
    }
}
#endif
}  // namespace

void AnrConvSmoothScalar(const float *in, const float *kernel, float *out, int n)
{
    for (int k = 0; k < n; ++k) {
        out[k] = ConvSmoothBin(in, kernel, n, k);
    }
}

void AnrConvSmooth(const float *in, const float *kernel, float *out, int n)
{
#ifdef WAKEUP_SIGNAL_SIMD
    const int innerEnd = n - HALF;
    int k = 0;
    for (; k < HALF && k < n; ++k) {
        out[k] = ConvSmoothBin(in, kernel, n, k);
    }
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

void AnrRunningMinScalar(float *minimum, float *windowMin, const float *value, bool initialising, int n)
{
    for (int k = 0; k < n; ++k) {
        minimum[k] = initialising ? value[k] : Min(minimum[k], value[k]);
        windowMin[k] = initialising ? value[k] : Min(windowMin[k], value[k]);
    }
}

void AnrRunningMin(float *minimum, float *windowMin, const float *value, bool initialising, int n)
{
    int k = 0;
#ifdef WAKEUP_SIGNAL_SIMD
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

void AnrPresenceFactors(const float *zeta, int n, const AnrPresenceCurve &curve, float *factor)
{
    int k = 0;
#ifdef WAKEUP_SIGNAL_SIMD
    for (; k + LANES <= n; k += LANES) {
        PresenceFactors4(zeta + k, curve, factor + k);
    }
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
    for (; k + LANES <= n; k += LANES) {
        SpeechPresence4(in, k, presence);
    }
#endif
    for (; k < n; ++k) {
        presence[k] = SpeechPresenceOf(in, k);
    }
}
