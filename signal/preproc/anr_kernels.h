#ifndef WAKEUP_SIGNAL_ANR_KERNELS_H
#define WAKEUP_SIGNAL_ANR_KERNELS_H

#include <cstdint>

// The noise reducer's per-bin loops with a vector path. A vector lane runs the very float
// operations, in the same order, that the scalar loop runs for its bin, so both give the same
// bits; the ...Scalar forms are the reference.

// Plain minimum and maximum: none of the reducer's values is ever NaN.
inline float AnrMin(float a, float b)
{
    return b < a ? b : a;
}

inline float AnrMax(float a, float b)
{
    return b > a ? b : a;
}

// Kernel smoothing centred on each bin (a kernel of ANR_SMOOTH_WIN_LEN weights), zero outside
// the n bins.
void AnrConvSmooth(const float *in, const float *kernel, float *out, int n);
void AnrConvSmoothScalar(const float *in, const float *kernel, float *out, int n);

// The power series of the exponential integral E1(v[k]) = -0.5772157 - ln v + series[k], summed
// until a term falls below 2^-25 of the sum (at most 64 terms), for every bin with v[k] <= limit;
// other bins get 0.
void AnrExpIntegralSeries(const float *v, int n, float limit, float *series);
void AnrExpIntegralSeriesScalar(const float *v, int n, float limit, float *series);

// Posterior SNR gamma = power / (lambda + eps), decision-directed a-priori SNR
// xi = max(xiMin, alpha g2Gamma + (gamma >= 1 ? (1 - alpha)(gamma - 1) : 0)) and
// v = gamma xi / (1 + xi) per bin.
struct AnrSnrIn {
    const float *power;
    const float *lambda;
    const float *g2Gamma;
    float xiMin;
    float alpha;
    float eps;
};
struct AnrSnrOut {
    float *gamma;
    float *xi;
    float *v;
};
void AnrSnr(const AnrSnrIn &in, int n, const AnrSnrOut &out);
void AnrSnrScalar(const AnrSnrIn &in, int n, const AnrSnrOut &out);

// Running minimum and window minimum of a per-bin value; both restart from it while initialising.
void AnrRunningMin(float *minimum, float *windowMin, const float *value, bool initialising, int n);
void AnrRunningMinScalar(float *minimum, float *windowMin, const float *value, bool initialising, int n);

// Presence factor of an a-priori SNR zeta: pMin at or below low, 1 at or above high, else
// pMin + 2 (1 - pMin)(1 + log10 zeta).
struct AnrPresenceCurve {
    float low;
    float high;
    float pMin;
};
void AnrPresenceFactors(const float *zeta, int n, const AnrPresenceCurve &curve, float *factor);
void AnrPresenceFactorsScalar(const float *zeta, int n, const AnrPresenceCurve &curve, float *factor);

// Speech presence of the second iteration against the refined minimum: with r = bMin sTildeMin + eps,
// g = power / r and z = s / r, 1 when g >= gamma1 or z >= zeta0; for 1 < g < gamma1,
// 1 / (1 + q / (1 - q + eps) (1 + xi) exp(-v)) with q = (gamma1 - g) / (gamma1 - 1); else 0.
struct AnrPresenceIn {
    const float *power;
    const float *s;
    const float *sTildeMin;
    const float *xi;
    const float *v;
    float bMin;
    float gamma1;
    float zeta0;
    float eps;
};
void AnrSpeechPresence(const AnrPresenceIn &in, int n, float *presence);
void AnrSpeechPresenceScalar(const AnrPresenceIn &in, int n, float *presence);

// The windowed samples truncated to 16 bits (saturating) and shifted left by the norm of their
// largest magnitude, as the transform wants its block; returns the shift.
int16_t AnrNormalisedBlock(const int16_t *samples, const float *window, int n, int16_t *block);
int16_t AnrNormalisedBlockScalar(const int16_t *samples, const float *window, int n, int16_t *block);

// Frequency smoothing (0.25, 0.5, 0.25) of the power over the bins taken for noise only, those
// with power < bMinGamma0 sMin and s < zeta0BMin sMin, each neighbour weighted by whether it is
// one too: num / (den + eps). Other bins keep their sTilde. noiseOnly receives the bins' 1 or 0.
struct AnrNoiseOnlyIn {
    const float *power;
    const float *s;
    const float *sMin;
    const float *sTilde;
    float bMinGamma0;
    float zeta0BMin;
    float eps;
};
void AnrNoiseOnlySmooth(const AnrNoiseOnlyIn &in, int n, float *noiseOnly, float *smoothed);
void AnrNoiseOnlySmoothScalar(const AnrNoiseOnlyIn &in, int n, float *noiseOnly, float *smoothed);

#endif
