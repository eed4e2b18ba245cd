#include <cmath>

#include "bounds_check.h"
#include "signal/fixed/med_fft.h"
#include "signal/preproc/anr_kernels.h"
#include "signal/preproc/anr_tables.h"
#include "signal/preproc/med_anr_1mic.h"
#include "utils/wakeup_log.h"

// Noise estimation by minima-controlled recursive averaging in two iterations, and the optimally
// modified log-spectral amplitude gain. All in single precision.
namespace {
constexpr const char *LOG_TAG = "anr_calc";
constexpr int BINS = ANR_BIN_LEN;
constexpr int32_t ANR_FFT_INDEX = MED_FFT_640;

constexpr float ALPHA_S = 0.85f;   // time smoothing of the power spectrum
constexpr float ZETA0 = 1.67f;     // smoothed-to-minimum threshold
constexpr float BMIN = 1.66f;      // bias of the minimum
constexpr float GAMMA0 = 4.6f;     // instantaneous-to-minimum threshold, first iteration
constexpr float GAMMA1 = 3.0f;     // the same, second iteration
constexpr float ALPHA_D = 0.85f;   // noise smoothing
constexpr float BETA = 0.7f;       // smoothing of the a-priori SNR for the presence estimate
constexpr float PMIN = 0.005f;     // floor of the presence factors
constexpr float PEAK_MAX_DB = 10.0f;
constexpr float PEAK_MIN_DB = 0.0f;
constexpr float QMAX = 0.998f;     // upper bound of the a-priori absence probability
constexpr float ALPHA = 0.95f;     // decision-directed weight
constexpr float ALPHA_D2 = 0.99f;  // smoothing of the second noise estimate
constexpr float NOISE_BIAS = 1.4685f;
constexpr float ZETA_LOW = 0.1f;      // -10 dB: speech surely absent
constexpr float ZETA_HIGH = 0.3162f;  // -5 dB: speech surely present
constexpr float NARROW_PEAK_RATIO = 2.5f;
constexpr float Q_PRESENCE_LIMIT = 0.9f;
constexpr float E1_GAIN_LIMIT = 5.0f;
constexpr float POWER_EPS = 1e-8f;
constexpr float EPS = 1e-10f;
constexpr float EXP_FINITE_LIMIT = 80.0f;  // expf is finite for every argument up to this
constexpr int FIRST_MEAN_BIN = 4;
constexpr int K1 = 21;
constexpr int K2 = 141;
constexpr int SAVE_LIMIT = 25;
constexpr int INIT_FRAMES = 15;          // frames that only initialise the minima
constexpr int NARROW_PEAK_FRAMES = 120;  // frames before narrow-band peaks are looked for
constexpr int NARROW_PEAK_MIN_BINS = 16;
constexpr int MAX_CONV_BINS = 969;

// Work arrays of one frame, shared by both instances (the chain runs under the signal lock).
struct AnrWork {
    float power[BINS];
    float gamma[BINS];
    float xi[BINS];
    float v[BINS];
    float pGlob[BINS];
    float pLoc[BINS];
    float presence[BINS];
    float gainH1[BINS];
    float absence[BINS];
};
AnrWork g_anrWork;

bool CopyFloats(float *dst, const float *src, int n)
{
    return memmove_s(dst, n * sizeof(float), src, n * sizeof(float)) == SEC_OK;
}

void CopyOrLog(float *dst, const float *src, const char *failText)
{
    if (!CopyFloats(dst, src, BINS)) {
        SIGNAL_LOGE(LOG_TAG, "%{public}s", failText);
    }
}

// Windowed history, block-normalised, through the 640-point transform; power per bin of the
// plain DFT.
void PsdFreq(MedAnr1MicState *st, const int16_t *frame, float *power)
{
    if (st->flagCount == 1) {
        CopyOrLog(st->lambda1, st->savedLambda1, "memmove_s fail in AnrDataMove");
    }
    if (memmove_s(st->history, sizeof(st->history), st->history + ANR_HOP, ANR_HOP * sizeof(int16_t)) != SEC_OK ||
        memmove_s(st->history + ANR_HOP, ANR_HOP * sizeof(int16_t), frame, ANR_HOP * sizeof(int16_t)) != SEC_OK) {
        SIGNAL_LOGE(LOG_TAG, "memmove_s fail in AnrDataMove");
    }
    int16_t block[ANR_FFT_LEN];
    const int16_t shift = AnrNormalisedBlock(st->history, st->window, ANR_FFT_LEN, block);
    int16_t spectrum[ANR_FFT_LEN];
    MedFftFft(ANR_FFT_INDEX, block, spectrum);
    // The transform divides by its length and the block was scaled by 2^shift.
    const float scale = static_cast<float>(ANR_FFT_LEN) / static_cast<float>(1 << shift);
    auto square = [scale](int16_t element) {
        float x = static_cast<float>(element) * scale;
        return x * x;
    };
    power[0] = square(spectrum[0]) + POWER_EPS;
    power[BINS - 1] = square(spectrum[1]) + POWER_EPS;
    for (int k = 1; k < BINS - 1; ++k) {
        power[k] = square(spectrum[2 * k]) + square(spectrum[2 * k + 1]) + POWER_EPS;
    }
}

// Three-tap smoothing (0.25, 0.5, 0.25); the ends keep their two existing terms.
void FastSmoothFloat(const float *in, float *out, int n)
{
    if (n < 2) {
        SIGNAL_LOGE(LOG_TAG, "index overflow in FastSmoothFloat");
        return;
    }
    out[0] = 0.5f * in[0] + 0.25f * in[1];
    for (int k = 1; k < n - 1; ++k) {
        out[k] = 0.25f * in[k - 1] + 0.5f * in[k] + 0.25f * in[k + 1];
    }
    out[n - 1] = 0.5f * in[n - 1] + 0.25f * in[n - 2];
}

void TimeSmooth(MedAnr1MicState *st, const float *power, const float *smoothed)
{
    if (st->firstFrame != 0) {
        st->firstFrame = 0;
        CopyOrLog(st->lambda, power, "memmove_s fail in TimeSmooth");
        CopyOrLog(st->lambda1, power, "memmove_s fail in TimeSmooth");
        CopyOrLog(st->s2, power, "memmove_s fail in TimeSmooth");
        CopyOrLog(st->s, smoothed, "memmove_s fail in TimeSmooth");
        CopyOrLog(st->sTilde, smoothed, "memmove_s fail in TimeSmooth");
        return;
    }
    for (int k = 0; k < BINS; ++k) {
        st->s[k] = ALPHA_S * st->s[k] + (1.0f - ALPHA_S) * smoothed[k];
    }
}

// Posterior SNR gamma, decision-directed a-priori SNR xi and v = gamma xi / (1 + xi).
void SnrEstimate(const MedAnr1MicState *st, AnrWork &w)
{
    AnrSnr({w.power, st->lambda, st->g2Gamma, st->xiMin, ALPHA, EPS}, BINS, {w.gamma, w.xi, w.v});
}

void RunningMin(float *minimum, float *windowMin, const float *value, bool initialising)
{
    AnrRunningMin(minimum, windowMin, value, initialising, BINS);
}

void CalcMin(MedAnr1MicState *st)
{
    RunningMin(st->sMin, st->sTmp, st->s, st->frameCount < INIT_FRAMES);
}

// Frequency smoothing of the power over the bins the first iteration takes for noise only.
void PsdFreqSmoothSecond(const MedAnr1MicState *st, const float *power, float *smoothed, int n)
{
    if (n < 2) {
        SIGNAL_LOGE(LOG_TAG, "binLen not correct in PsdFreqSmoothSecond");
        return;
    }
    float noiseOnly[BINS];
    AnrNoiseOnlySmooth({power, st->s, st->sMin, st->sTilde, BMIN * GAMMA0, ZETA0 * BMIN, EPS}, n, noiseOnly, smoothed);
}

void PsdTimeSmooth(MedAnr1MicState *st, const float *power)
{
    if (st->frameCount < INIT_FRAMES) {
        CopyOrLog(st->sTilde, st->s, "memmove_s fail in PsdTimeSmooth");
        RunningMin(st->sTildeMin, st->sTildeTmp, st->sTilde, true);
        return;
    }
    float smoothed[BINS];
    PsdFreqSmoothSecond(st, power, smoothed, BINS);
    for (int k = 0; k < BINS; ++k) {
        st->sTilde[k] = ALPHA_S * st->sTilde[k] + (1.0f - ALPHA_S) * smoothed[k];
    }
    RunningMin(st->sTildeMin, st->sTildeTmp, st->sTilde, false);
}

void UpdateNoise(MedAnr1MicState *st, const AnrWork &w)
{
    bool initialising = st->frameCount < INIT_FRAMES;
    float presences[BINS];
    AnrSpeechPresence({w.power, st->s, st->sTildeMin, w.xi, w.v, BMIN, GAMMA1, ZETA0, EPS}, BINS, presences);
    for (int k = 0; k < BINS; ++k) {
        float presence = presences[k];
        float a = ALPHA_D + (1.0f - ALPHA_D) * presence;
        st->lambda1[k] = a * st->lambda1[k] + (1.0f - a) * w.power[k];
        if (initialising) {
            st->lambda2[k] = st->lambda1[k];
        } else {
            st->alpha2[k] = ALPHA_D2 + (1.0f - ALPHA_D2) * presence;
            st->lambda2[k] = st->alpha2[k] * st->lambda2[k] + (1.0f - st->alpha2[k]) * w.power[k];
        }
    }
}

void RowMin(const float *ring, float *minimum)
{
    for (int k = 0; k < BINS; ++k) {
        minimum[k] = ring[k];
    }
    for (int row = 1; row < ANR_RING_ROWS; ++row) {
        const float *values = ring + row * BINS;
        for (int k = 0; k < BINS; ++k) {
            minimum[k] = AnrMin(minimum[k], values[k]);
        }
    }
}

// Minima over the last eight sub-windows of eight frames; the rings replace their oldest row.
void NoiseEngy(MedAnr1MicState *st)
{
    if (++st->subWindowCount == ANR_RING_ROWS) {
        st->subWindowCount = 0;
        if (st->frameCount == ANR_RING_ROWS) {
            for (int row = 0; row < ANR_RING_ROWS; ++row) {
                CopyOrLog(st->ring1 + row * BINS, st->s, "NoiseEngy memmove fail");
                CopyOrLog(st->ring2 + row * BINS, st->sTilde, "NoiseEngy memmove fail");
            }
        } else {
            CopyOrLog(st->ring1 + st->ringHead * BINS, st->sTmp, "NoiseEngy memmove fail");
            CopyOrLog(st->ring2 + st->ringHead * BINS, st->sTildeTmp, "NoiseEngy memmove fail");
            st->ringHead = (st->ringHead + 1) % ANR_RING_ROWS;
            CopyOrLog(st->sTmp, st->s, "NoiseEngy memmove fail");
            CopyOrLog(st->sTildeTmp, st->sTilde, "NoiseEngy memmove fail");
            RowMin(st->ring1, st->sMin);
            RowMin(st->ring2, st->sTildeMin);
        }
    }
    for (int k = 0; k < BINS; ++k) {
        st->lambda[k] = NOISE_BIAS * st->lambda1[k];
    }
}

// Kernel smoothing centred on each bin, zero outside the spectrum.
void ConvSmooth(const float *in, const float *kernel, float *out, int n)
{
    if (n < 1 || n > MAX_CONV_BINS) {
        SIGNAL_LOGE(LOG_TAG, "binLen over flow in ConvSmooth");
        return;
    }
    AnrConvSmooth(in, kernel, out, n);
}

float Mean(const float *x, int first, int last)
{
    float sum = 0.0f;
    for (int k = first; k <= last; ++k) {
        sum += x[k];
    }
    return sum / static_cast<float>(last - first + 1);
}

// Local presence off where the noise has a narrow peak (a bin far above its neighbours).
void SuppressNarrowPeaks(const MedAnr1MicState *st, float *pLoc)
{
    for (int i = 7; i <= BINS - 9; ++i) {
        if (st->lambda2[i] > NARROW_PEAK_RATIO * (st->lambda2[i - 2] + st->lambda2[i + 2])) {
            pLoc[i - 1] = PMIN;
            pLoc[i] = PMIN;
            pLoc[i + 1] = PMIN;
        }
    }
}

void EstVoiceProb(MedAnr1MicState *st, AnrWork &w)
{
    for (int k = 0; k < BINS; ++k) {
        st->zeta[k] = BETA * st->zeta[k] + (1.0f - BETA) * w.xi[k];
    }
    float local[BINS];
    float global[BINS];
    FastSmoothFloat(st->zeta, local, BINS);
    ConvSmooth(st->zeta, g_smoothWinGlbTab, global, BINS);
    AnrPresenceFactors(local, BINS, {ZETA_LOW, ZETA_HIGH, PMIN}, w.pLoc);
    AnrPresenceFactors(global, BINS, {ZETA_LOW, ZETA_HIGH, PMIN}, w.pGlob);
    float meanLocal = Mean(w.pLoc, 2, K1 + K2 - 4);
    if (meanLocal < 0.25f && K1 <= K2) {
        for (int k = K1 - 1; k <= K2 - 1; ++k) {
            w.pLoc[k] = PMIN;
        }
    }
    if (meanLocal < 0.5f && st->frameCount >= NARROW_PEAK_FRAMES && BINS >= NARROW_PEAK_MIN_BINS) {
        SuppressNarrowPeaks(st, w.pLoc);
    }
}

// Presence factor of the whole frame, from the mean a-priori SNR against its recent peak.
float ModfSpchExitProb(MedAnr1MicState *st)
{
    float mean = Mean(st->zeta, FIRST_MEAN_BIN - 1, st->lastMeanBin - 1);
    float meanDb = 10.0f * std::log10(mean + EPS);
    float frameFactor;
    if (mean >= st->prevMean) {
        st->peak = AnrMin(PEAK_MAX_DB, AnrMax(meanDb, PEAK_MIN_DB));
        frameFactor = 1.0f;
    } else if (meanDb >= st->peak - 5.0f) {
        frameFactor = 1.0f;
    } else if (meanDb <= st->peak - 10.0f) {
        frameFactor = PMIN;
    } else {
        frameFactor = PMIN + (meanDb - st->peak + 10.0f) / 5.0f * (1.0f - PMIN);
    }
    st->prevMean = mean;
    return frameFactor;
}

// Exponential integral E1(v) from its power series.
float ExpIntegral(float v, float series)
{
    return -0.5772157f - std::log(v) + series;
}

// Speech presence from the absence probability q. Where the odds are zero (q is zero) their
// product with a finite exp(-v) is zero and the presence exactly 1, so the exponential is skipped.
float PresenceOf(float q, float xi, float v)
{
    if (q >= Q_PRESENCE_LIMIT) {
        return 0.0f;
    }
    const float odds = (1.0f + xi) * (q / (1.0f - q));
    if (odds == 0.0f && -v <= EXP_FINITE_LIMIT) {
        return 1.0f;
    }
    return 1.0f / (1.0f + odds * std::exp(-v));
}

void SpchGainProb(const MedAnr1MicState *st, AnrWork &w)
{
    SnrEstimate(st, w);
    float series[BINS];
    AnrExpIntegralSeries(w.v, BINS, E1_GAIN_LIMIT, series);
    for (int k = 0; k < BINS; ++k) {
        float xi = w.xi[k];
        float v = w.v[k];
        float g = xi / (1.0f + xi);
        w.presence[k] = PresenceOf(w.absence[k], xi, v);
        w.gainH1[k] = v <= E1_GAIN_LIMIT ? g * std::exp(ExpIntegral(v, series[k]) / 2.0f) : g;
    }
}

// base^presence. powf gives exactly 1 for the exponent 0 and exactly its base for 1 (glibc, every
// non-NaN base; a NaN base ends as the limit 1 of the gain either way), the reducer's commonest
// presences, so those skip the call.
float PowerOfPresence(float base, float presence)
{
    if (presence == 0.0f) {
        return 1.0f;
    }
    if (presence == 1.0f) {
        return base;
    }
    return std::pow(base, presence);
}

void GainIn(MedAnr1MicState *st, const AnrWork &w, float *gain)
{
    float noise[BINS];
    CopyOrLog(noise, st->lambda, "memmove_s fail in GainIn");
    for (int k = 3; k <= BINS - 4; ++k) {
        noise[k] = AnrMin(st->lambda[k - 3], AnrMin(st->lambda[k], st->lambda[k + 3]));
    }
    for (int k = 0; k < BINS; ++k) {
        st->s2[k] = 0.8f * st->s2[k] + 0.2f * w.power[k];
        float floorGain = st->gMin * std::sqrt(noise[k] / (st->s2[k] + EPS));
        float g = floorGain * PowerOfPresence(w.gainH1[k] / (floorGain + EPS), w.presence[k]);
        st->g2Gamma[k] = w.gamma[k] * w.gainH1[k] * w.gainH1[k];
        gain[k] = AnrMin(1.0f, g);  // the limit first: it is also what a NaN would give
    }
}
}  // namespace

void AnrCalc(MedAnr1MicState *st, const float *bound, const int16_t *frame, float *gains, int16_t flag)
{
    (void)flag;
    AnrWork &w = g_anrWork;
    ++st->frameCount;
    PsdFreq(st, frame, w.power);
    float smoothed[BINS];
    FastSmoothFloat(w.power, smoothed, BINS);
    TimeSmooth(st, w.power, smoothed);
    SnrEstimate(st, w);
    CalcMin(st);
    PsdTimeSmooth(st, w.power);
    UpdateNoise(st, w);
    NoiseEngy(st);
    EstVoiceProb(st, w);
    float frameFactor = ModfSpchExitProb(st);
    for (int k = 0; k < BINS; ++k) {
        w.absence[k] = AnrMin(QMAX, 1.0f - frameFactor * w.pGlob[k] * w.pLoc[k]);
    }
    SpchGainProb(st, w);
    float gain[BINS];
    GainIn(st, w, gain);
    if (bound != nullptr) {
        for (int k = 0; gains != nullptr && k < BINS; ++k) {
            gains[k] = AnrMin(gain[k], bound[k]);
        }
    } else if (st->flagCount <= SAVE_LIMIT) {
        CopyOrLog(st->savedLambda1, st->lambda1, "memmove_s fail in GainIn");
    }
    CopyOrLog(st->gains, gain, "memmove_s fail in GainIn");
}
