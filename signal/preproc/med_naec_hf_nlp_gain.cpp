/*
 * Turns the per-bin coherence gains of a frame into the final suppression gains.
 * MedNaecHfNlpBandSort condenses bins 23 to 143 into two means and two quantiles;
 * MedNaecHfNlpOverdrive uses them to detect near-end speech and to adapt a smoothed exponent;
 * MedNaecHfNlpSmoothGain then pulls gains towards the upper quantile and raises them to that
 * exponent. The steps communicate through the state record and must run in this order, with a, b
 * and h already set.
 */
#include "signal/fixed/basic_op.h"
#include "signal/fixed/codec_op.h"
#include "signal/preproc/med_naec_hf_nlp.h"

// Band statistics, the adaptive overdrive exponent and the shaping of the suppression gain.
namespace {
constexpr int16_t ONE = 32767;
constexpr int16_t XD_LOW = 24574;        // far end clearly in the microphone: new minimum
constexpr int16_t DE_HIGH = 32112;
constexpr int16_t XD_HIGH = 29490;
constexpr int16_t DE_SPEECH = 31129;
constexpr int16_t XD_SPEECH = 26214;
constexpr int16_t FB_MIN_LIMIT = 19659;
constexpr int16_t FB_MIN_FLOOR = 706;
constexpr int16_t FB_MIN_CEIL = 32766;
constexpr int32_t OVERDRIVE_SCALE = 0xA00000;  // 5 in the Q10 x Q11 quotient
constexpr int32_t XD_MIN_RISE = 104854;        // per second
constexpr int32_t FB_MIN_RISE = 209709;
constexpr int32_t MIN_STEPS = 2;
constexpr int16_t LOUD_COUNT_MAX = 30000;

// Averages Q15 values, or their distance from one when complement is set. The 121 band values add
// up to at most about 4 million, far inside 32 bits.
int16_t Mean(const int16_t *x, int n, bool complement)
{
    int32_t sum = 0;
    for (int i = 0; i < n; ++i) {
        sum = LAdd(sum, complement ? Sub(ONE, x[i]) : x[i]);
    }
    return Saturate(sum / n);
}

void Merge(const int16_t *src, int16_t *dst, int from, int middle, int to)
{
    int i = from;
    int j = middle;
    for (int k = from; k < to; ++k) {
        // Testing j against the end first keeps src[j] from being read past the right run. An
        // empty right run simply copies the left one, and ties take the left value.
        dst[k] = (i < middle && (j >= to || src[i] <= src[j])) ? src[i++] : src[j++];
    }
}

int16_t RaiseTo(int16_t limit, int32_t value, int32_t rise)
{
    int32_t raised = value + rise;
    return static_cast<int16_t>(raised < limit ? raised : limit);
}
}  // namespace

void MedNaecHfNlpShortSort(int16_t *values, int16_t *scratch, int n)
{
    int16_t *src = values;
    int16_t *dst = scratch;
    // Each pass doubles the sorted run length and swaps the buffers. For 121 values the widths 1
    // to 64 make seven passes, so the result ends in scratch and is copied back below.
    for (int width = 1; width < n; width *= 2) {
        for (int from = 0; from < n; from += 2 * width) {
            int middle = from + width < n ? from + width : n;
            int to = from + 2 * width < n ? from + 2 * width : n;
            Merge(src, dst, from, middle, to);
        }
        int16_t *swap = src;
        src = dst;
        dst = swap;
    }
    for (int i = 0; src != values && i < n; ++i) {
        values[i] = src[i];
    }
}

void MedNaecHfNlpBandSort(MedNaecHfNlpState *nlp)
{
    const int first = MED_NAEC_BAND_FIRST;
    nlp->deAvg = Mean(nlp->a + first, MED_NAEC_BAND_SIZE, false);
    nlp->xdAvg = Mean(nlp->b + first, MED_NAEC_BAND_SIZE, true);
    // The sort works on a copy because h must keep its bin order for the later steps.
    for (int i = 0; i < MED_NAEC_BAND_SIZE; ++i) {
        nlp->sorted[i] = nlp->h[first + i];
    }
    MedNaecHfNlpShortSort(nlp->sorted, nlp->sortScratch, MED_NAEC_BAND_SIZE);
    // A quantile position outside the band keeps the previous value.
    if (nlp->upperPos >= 0 && nlp->upperPos < MED_NAEC_BAND_SIZE) {
        nlp->fb = nlp->sorted[nlp->upperPos];
    }
    if (nlp->lowerPos >= 0 && nlp->lowerPos < MED_NAEC_BAND_SIZE) {
        nlp->fbLow = nlp->sorted[nlp->lowerPos];
    }
}

void MedNaecHfNlpOverdrive(MedNaecHfNlpState *nlp)
{
    int16_t a = nlp->xdAvg;
    int16_t b = nlp->fbLow;
    if (a <= XD_LOW && a < nlp->xdAvgMin) {
        nlp->xdAvgMin = a;
        nlp->stateFlag = 1;
    } else {
        // The speech state has hysteresis: entering it needs both means above the higher
        // thresholds, leaving it takes either mean below its lower one, and in between the state
        // holds.
        if (nlp->deAvg > DE_HIGH && a > XD_HIGH) {
            nlp->stateFlag = 0;
        }
        if (nlp->deAvg < DE_SPEECH || a < XD_SPEECH) {
            nlp->stateFlag = 1;
        } else if (nlp->stateFlag == 0) {
            // Near-end speech: no suppression beyond the error coherence.
            nlp->fb = nlp->deAvg;
            // deAvg is at least 31129 here, above FB_MIN_LIMIT, so a speech frame cannot set a new
            // minimum.
            b = nlp->deAvg;
            for (int k = 0; k < MED_AEC_BINS; ++k) {
                nlp->h[k] = nlp->a[k];
            }
        }
    }
    if (b <= FB_MIN_LIMIT && b < nlp->fbLocalMin) {
        nlp->fbLocalMin = b;
        nlp->fbMin = b;
        nlp->newMinMark = 1;
        nlp->minCounter = 1;
    } else if (nlp->newMinMark != 0 && ++nlp->minCounter >= MIN_STEPS) {
        // The minimum held for a frame: the exponent that takes it to the target depth.
        nlp->newMinMark = 0;
        nlp->minCounter = 0;
        int16_t depth = nlp->fbMin >= FB_MIN_FLOOR && nlp->fbMin <= FB_MIN_CEIL ? CodecOpLog10(15, nlp->fbMin) : 0;
        // A depth of -1024 gives 10485760 / 1024 = 10240, which is 5.0 in Q11. A depth of zero
        // would divide by zero and yields 0 instead.
        int32_t overdrive = depth < 0 ? OVERDRIVE_SCALE / -depth : 0;
        nlp->overdrive = Saturate(overdrive > 0 ? overdrive : 0);
    }
    // The minima creep upwards so that an old one can be replaced. At a sampleRate of 16000 the
    // integer steps are 6 and 13 per call; sampleRate must not be zero.
    nlp->xdAvgMin = RaiseTo(ONE, nlp->xdAvgMin, XD_MIN_RISE / nlp->sampleRate);
    nlp->fbLocalMin = RaiseTo(ONE, nlp->fbLocalMin, FB_MIN_RISE / nlp->sampleRate);
    // The exponent falls slowly, keeping about 0.99 of its old value per frame, and rises faster,
    // keeping about 0.9.
    if (nlp->overdrive < nlp->smOverdrive) {
        nlp->smOverdrive = Add(MultR(nlp->smOverdrive, 32439), MultR(nlp->overdrive, 328));
    } else {
        nlp->smOverdrive = Add(MultR(nlp->smOverdrive, 29490), MultR(nlp->overdrive, 3277));
    }
    nlp->fbLow = b;
}

void MedNaecHfNlpSmoothGain(MedNaecHfNlpState *nlp, int16_t farPeak)
{
    if (farPeak > nlp->loudPeak && nlp->loudCount < LOUD_COUNT_MAX) {
        ++nlp->loudCount;
    }
    // The fixed exponent covers counts 1 to loudFrames - 1 and matters only when the configured
    // exponent is negative. The count is not reset here, and its cap keeps it within 16 bits.
    bool fixed = nlp->loudCount > 0 && nlp->loudCount < nlp->loudFrames;
    for (int k = 0; k < MED_AEC_BINS; ++k) {
        int16_t c = nlp->weight[k];
        if (nlp->fb < nlp->h[k]) {
            nlp->h[k] = Add(Mult(c, nlp->fb), Mult(Sub(ONE, c), nlp->h[k]));
        }
        int16_t exponent = nlp->exponent;
        if (exponent < 0) {
            int16_t adaptive = Mult(nlp->smOverdrive, nlp->curve[k]);
            exponent = fixed ? nlp->fixedExp : (adaptive > 0 ? adaptive : 0);
        }
        // A zero gain is raised to 1, the smallest Q15 step, so that the power is not taken of
        // zero.
        int16_t h = nlp->h[k] == 0 ? 1 : nlp->h[k];
        nlp->h[k] = Saturate(CodecOpLPower(h, 15, exponent, 9, 15));
    }
}
