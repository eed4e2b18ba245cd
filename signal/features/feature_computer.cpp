/*
 * Turns a frame of speech samples into scaled cepstral coefficients by way of a windowed
 * transform, mel filter energies, their logarithms and a cosine transform. ComputeFeature fixes
 * the order and hands the steps their buffers; the steps themselves are const and keep no state.
 * Data alternates between two work buffers in the object: a step reads one and writes the other,
 * then a swap makes that output the next input. The normalising shift travels beside the buffers,
 * because the logarithm needs it to undo the gain.
 */
#include "signal/features/feature_computer.h"

#include "auto_lock.h"
#include "signal/fixed/basic_op.h"
#include "signal/fixed/codec_op.h"
#include "signal/fixed/codec_op_vec.h"
#include "signal/fixed/med_fft.h"
#include "signal/fixed/signal_lock.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace LiteAsr {
namespace {
constexpr const char *LOG_TAG = "FeatureComputer";

constexpr int16_t PRE_EMPHASIS_Q15 = 31784;   // 0.97
constexpr int16_t INVERSE_FRAME_LEN_Q15 = 82; // 1 / 400
constexpr int16_t LN10_QUARTER_Q15 = 18863;   // ln(10) / 4: Q10 log10 to Q8 ln
constexpr int16_t LN_2_POW_18_Q8 = 3194;      // ln(2^18): the transform scaled the power by 2^-18
constexpr int16_t LIFTER_SHIFT = 12;          // Q23 x Q11 -> Q7 after LMpyLs' Q15
}  // namespace

FeatureComputer::FeatureComputer() : mBuffers{}
{
}

FeatureComputer::WorkBuffer &FeatureComputer::GetOutputBuff()
{
    return mBuffers[mPingPong];
}

FeatureComputer::WorkBuffer &FeatureComputer::GetInputBuff()
{
    return mBuffers[mPingPong ^ 1U];
}

// Exchanges roles without copying. A missed swap would feed the next step the previous step's
// input and overwrite the result just written.
void FeatureComputer::SwapPqBuff()
{
    mPingPong ^= 1U;
}

int32_t FeatureComputer::ComputeFeature(const int16_t *in, uint32_t inLen, int16_t *out, uint32_t outLen)
{
    if (in == nullptr || out == nullptr || inLen < FEATURE_FRAME_LEN || outLen != FEATURE_DIM) {
        LOGE("Compute feature: param is null or in buf len is error(%{public}u), out buf len is error(%{public}u)",
            inLen, outLen);
        return -1;
    }
    // Away from saturation, doubling the samples multiplies the power by four. This gain is not
    // part of shift, so the logarithm leaves it in.
    VecMul2(in, GetOutputBuff().mSamples, FEATURE_FRAME_LEN);
    SwapPqBuff();
    RemoveDcOffset(GetInputBuff().mSamples, GetOutputBuff().mSamples, FEATURE_FRAME_LEN);
    SwapPqBuff();
    PreEmphasize(GetInputBuff().mSamples, GetOutputBuff().mSamples, FEATURE_FRAME_LEN, PRE_EMPHASIS_Q15);
    SwapPqBuff();

    // Full scale before the window keeps the transform's fixed scaling from eating the detail;
    // the logarithm takes the gain back out.
    const int16_t shift = NormS(CodecOpVecMaxAbs(GetInputBuff().mSamples, FEATURE_FRAME_LEN, nullptr));
    // A peak of 1000 gives a shift of 5, and 1000 x 2^5 = 32000 still fits int16. A silent frame
    // gives 0.
    CodecOpVecShl(GetInputBuff().mSamples, FEATURE_FRAME_LEN, shift, GetOutputBuff().mSamples);
    SwapPqBuff();
    Window(GetInputBuff().mSamples, GetOutputBuff().mSamples, PARAM_WINDOW, FEATURE_FRAME_LEN);
    // Window fills 400 of the 512 values the transform reads; the rest may hold an earlier step's
    // data. The padding belongs in the same buffer, so it precedes the swap.
    PadZero(GetOutputBuff().mSamples, FEATURE_FRAME_LEN, FEATURE_FFT_LEN);
    SwapPqBuff();
    {
        Speech::Utils::AutoLock lock(SignalChainLock());
        RealFft(GetInputBuff().mSamples, GetOutputBuff().mSamples, FEATURE_FFT_LEN);
    }
    SwapPqBuff();
    // From here some steps exchange int32 values: a writer and the next reader must name the same
    // union member.
    FftToAmp(GetInputBuff().mSamples, GetOutputBuff().mValues, FEATURE_FFT_LEN);
    SwapPqBuff();
    MelFilter(GetInputBuff().mValues, FEATURE_FFT_LEN / 2, GetOutputBuff().mValues, MFCC_FILTER_NUM, MEL_BANKS);
    SwapPqBuff();
    FeatureVecLn(GetInputBuff().mValues, GetOutputBuff().mSamples, MFCC_FILTER_NUM, shift);
    SwapPqBuff();
    DctTransform(GetInputBuff().mSamples, GetOutputBuff().mValues, MFCC_FILTER_NUM, DCT_MATRIX);
    SwapPqBuff();
    Scale(GetInputBuff().mValues, out, FEATURE_DIM, MFCC_SCALE);
    return 0;
}

void FeatureComputer::VecMul2(const int16_t *in, int16_t *out, uint32_t n) const
{
    if (in == nullptr || out == nullptr) {
        LOGE("Vec mul: param is null");
        return;
    }
    CodecOpVvAdd(in, in, static_cast<int32_t>(n), out);
}

void FeatureComputer::RemoveDcOffset(const int16_t *in, int16_t *out, uint32_t n) const
{
    if (in == nullptr || out == nullptr) {
        LOGE("Remove dc offset: in buf or out buf is null");
        return;
    }
    const int32_t sum = CodecOpVecSum16(in, static_cast<int32_t>(n));
    int16_t hi = 0;
    int16_t lo = 0;
    // The split form multiplies the sum by a Q15 factor within 32 bits. For 400 samples of 1000,
    // 400000 splits into hi = 6 and lo = 3392, and 984 + 2 x 8 gives the mean, 1000.
    LExtract(sum, &hi, &lo);
    // 82 is a little above 1/400, so the mean of a frame near full scale exceeds 16 bits: it
    // saturates rather than wrapping to the other sign.
    const int16_t dc = Saturate(Mpy32To16(hi, lo, INVERSE_FRAME_LEN_Q15));
    CodecOpVcSub(in, static_cast<int32_t>(n), dc, out);
}

void FeatureComputer::PreEmphasize(const int16_t *in, int16_t *out, uint32_t n, int16_t coefficient) const
{
    if (in == nullptr || out == nullptr) {
        LOGE("Pre emphasize: in buf or out buf is null");
        return;
    }
    // n - 1 is unsigned and would wrap for an empty frame.
    if (n == 0) {
        return;
    }
    // Backwards, so that out may be in.
    for (uint32_t i = n - 1; i > 0; --i) {
        out[i] = Sub(in[i], Mult(in[i - 1], coefficient));
    }
    // The exclusive or gives 32767 - coefficient, here 983 or about 0.03, as if an equal sample
    // came before the first.
    out[0] = Mult(in[0], static_cast<int16_t>(coefficient ^ MAX_16));
}

void FeatureComputer::Window(const int16_t *in, int16_t *out, const int16_t *window, uint32_t n) const
{
    if (in == nullptr || out == nullptr || window == nullptr) {
        LOGE("Window: in buf or out buf is null");
        return;
    }
    if (n == 0) {
        return;
    }
    // The window is symmetric and stored by its first half; the second half reads it backwards.
    const uint32_t half = n / 2;
    CodecOpVvMultR(in, window, static_cast<int32_t>(half), out);
    // With n = 400, sample 200 takes window entry 199 and sample 399 takes entry 0.
    CodecOpVvMultRd(in + half, window + (n - 1 - half), static_cast<int32_t>(n - half), out + half);
}

void FeatureComputer::PadZero(int16_t *buffer, uint32_t len, uint32_t total) const
{
    if (buffer == nullptr) {
        LOGE("Pad zero: in buf is null");
        return;
    }
    for (uint32_t i = len; i < total; ++i) {
        buffer[i] = 0;
    }
}

void FeatureComputer::RealFft(const int16_t *in, int16_t *out, uint32_t n) const
{
    if (in == nullptr || out == nullptr) {
        LOGE("Real fft: in buf or out buf is null");
        return;
    }
    if (n != FEATURE_FFT_LEN) {
        LOGE("Real fft: len is error(%{public}u)", n);
        return;
    }
    MedFftFft(MED_FFT_512, in, out);
}

void FeatureComputer::FftToAmp(const int16_t *spectrum, int32_t *out, uint32_t n) const
{
    if (spectrum == nullptr || out == nullptr) {
        LOGE("Fft to amp: in buf or out buf is null");
        return;
    }
    if (n < 2) {
        return;
    }
    // Element 1 is the Nyquist value, which the filters never reach.
    out[0] = LMult0(spectrum[0], spectrum[0]);
    for (uint32_t k = 1; k < n / 2; ++k) {
        // Two parts of -32768 would sum to 2^31; LAdd clamps that, so a power never turns
        // negative.
        out[k] = LAdd(LMult0(spectrum[2 * k], spectrum[2 * k]), LMult0(spectrum[2 * k + 1], spectrum[2 * k + 1]));
    }
}

int32_t FeatureComputer::FeatureVecDotMpyLs(const int32_t *x, const int16_t *y, uint32_t n) const
{
    if (x == nullptr || y == nullptr) {
        LOGE("Feature vec dot: x or y is null");
        return 0;
    }
    return CodecOpVecDotMpyLs(x, y, static_cast<int32_t>(n));
}

void FeatureComputer::MelFilter(const int32_t *power, uint32_t length, int32_t *out, uint32_t filterCount,
    const MelBanks *banks) const
{
    (void)length;  // the banks stay within the spectrum they were made for
    if (power == nullptr || out == nullptr || banks == nullptr) {
        LOGE("Mel filter: param is null");
        return;
    }
    for (uint32_t b = 0; b < filterCount; ++b) {
        const MelBanks &bank = banks[b];
        out[b] = bank.mBinCount == 0 ? 0 : FeatureVecDotMpyLs(power + bank.mStartBin, bank.mWeights, bank.mBinCount);
    }
}

void FeatureComputer::FeatureVecLn(const int32_t *in, int16_t *out, uint32_t n, int16_t shift) const
{
    if (in == nullptr || out == nullptr) {
        LOGE("Feature vec ln: param is null");
        return;
    }
    // Scaling samples by 2^shift scales power by 2^(2 shift). A shift of at most 14 keeps gain
    // within the 0..31 that CodecOpLog10 takes unclamped.
    const int16_t gain = Shl(shift, 1);
    for (uint32_t i = 0; i < n; ++i) {
        // With shift = 5, an energy of 1024 counts as 1024 / 2^10 = 1, whose logarithm is near 0,
        // leaving about 3194. Energies without a logarithm give 0, which is not the lowest output:
        // a small energy under a large gain goes negative.
        out[i] = in[i] <= 0 ? 0 : Add(Mult(CodecOpLog10(gain, in[i]), LN10_QUARTER_Q15), LN_2_POW_18_Q8);
    }
}

void FeatureComputer::DctTransform(const int16_t *in, int32_t *out, uint32_t n, const int16_t *matrix) const
{
    if (in == nullptr || out == nullptr || matrix == nullptr) {
        LOGE("Dct transform: param is null");
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        // Row i of the n x n matrix yields coefficient i. Each row reads the whole input, so in
        // and out must not overlap.
        out[i] = CodecOpVecDotMult(in, matrix + i * n, static_cast<int32_t>(n));
    }
}

void FeatureComputer::Scale(const int32_t *in, int16_t *out, uint32_t n, const int16_t *scale) const
{
    if (in == nullptr || out == nullptr || scale == nullptr) {
        LOGE("Scale: param is null");
        return;
    }
    // The low 16 bits are the result: the lifted coefficients fit by the formats' design.
    for (uint32_t i = 0; i < n; ++i) {
        // An input of 2^23 (1.0 in Q23) with scale 2048 (1.0 in Q11) gives 2^19, then 128, which
        // is 1.0 in Q7. ExtractL wraps rather than saturates, so a larger scale or smaller shift
        // could flip signs.
        out[i] = ExtractL(LShR(LMpyLs(in[i], scale[i]), LIFTER_SHIFT));
    }
}

}  // namespace LiteAsr
}  // namespace AudioEngine
