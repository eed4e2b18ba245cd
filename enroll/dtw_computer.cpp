/*
 * Turns PCM into a template of 16-bit vectors by running a three-layer fixed-point network over a
 * sliding window of features. GetDtwTemplate slides samples and features hop by hop and calls
 * ComputeDtw, which puts each output frame through an affine sum, a ReLU and a normalisation. The
 * layer outputs live in members and are reused by later steps, so only the newest frame of the
 * first two layers is computed again. Steps must therefore run in index order from 0, and one
 * object cannot serve two recordings at the same time.
 */
#include "enroll/dtw_computer.h"

#include <cmath>
#include <memory>

#include "bounds_check.h"
#include "signal/features/feature_computer.h"
#include "signal/fixed/basic_op.h"
#include "signal/fixed/med_fft.h"
#include "utils/make_shared_no_throw.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
constexpr const char *LOG_TAG = "DtwComputer";

// First hop at which the context is full: with 9 frames, hops 0 to 7 only fill it and hop 8 is
// network step 0.
constexpr uint32_t FIRST_STEP_OF_NETWORK = DTW_CONTEXT_FRAMES - 1;
constexpr float NORMALISED_RMS = 4096.0f;  // Q12 1.0
// 1/32. ApplyNormalize multiplies by it instead of dividing by n, so a layer must have 32 outputs
// for the mean to be right.
constexpr float INVERSE_FRAME_DIM = 0.03125f;
// Mean squares below 2^-66 are taken as 2^-66, so that a frame with nothing positive gives zeros.
constexpr double MEAN_SQUARE_FLOOR = 1.35525272e-20;

// The shapes of the three layers: dims, frames, step, context and accumulator fraction.
DnnLayerInfo FirstLayer(const LayerParam &param)
{
    // Windows of 5 frames at step 2 over 9 input frames begin at 0, 2 and 4, and the last one ends
    // on frame 8. Keep (output frames - 1) * step + context equal to the input frames, or
    // ComputeLayerLastNode no longer computes the window that ComputeLayer puts last.
    return {DTW_FRAME_DIM, 3, DTW_FEATURE_DIM, DTW_CONTEXT_FRAMES, 2, 5, 16, param};
}

DnnLayerInfo SecondLayer(const LayerParam &param)
{
    return {DTW_FRAME_DIM, 2, DTW_FRAME_DIM, 3, 1, 2, 21, param};
}

DnnLayerInfo ThirdLayer(const LayerParam &param)
{
    return {DTW_FRAME_DIM, 1, DTW_FRAME_DIM, 2, 1, 2, 21, param};
}
}  // namespace

// The member numbers start at 2: the first layer computed uses mLayer2Param and fills mLayer2Out.
DtwComputer::DtwComputer()
    : mLayer2Param{LAYER2_WEIGHT, LAYER2_BIAS}, mLayer3Param{LAYER3_WEIGHT, LAYER3_BIAS},
      mLayer4Param{LAYER4_WEIGHT, LAYER4_BIAS}
{
    ClearOutputs();
}

DtwComputer::~DtwComputer()
{
    ClearOutputs();
}

void DtwComputer::ClearOutputs()
{
    (void)memset_s(mLayer2Out, sizeof(mLayer2Out), 0, sizeof(mLayer2Out));
    (void)memset_s(mLayer3Out, sizeof(mLayer3Out), 0, sizeof(mLayer3Out));
    (void)memset_s(mLayer4Out, sizeof(mLayer4Out), 0, sizeof(mLayer4Out));
}

// Returns frames of DTW_FRAME_DIM values, one after another. The first is stored at hop 9, so
// fewer than 10 full hops give an empty result; 20 hops store at 9, 11 and so on to 19, which
// makes 6 frames. Input beyond DTW_MAX_PCM_LEN and an incomplete last hop are ignored. If a
// feature fails, the frames gathered so far are returned.
std::vector<int16_t> DtwComputer::GetDtwTemplate(const int16_t *pcm, uint32_t len)
{
    std::vector<int16_t> result;
    if (pcm == nullptr || len == 0) {
        LOGE("Buffer is null or buffer len is wrong(%{public}u)", len);
        return result;
    }
    int16_t window[DTW_PCM_WINDOW_LEN] = {};
    int16_t context[DTW_CONTEXT_LEN] = {};
    int16_t feature[DTW_FEATURE_DIM] = {};
    const uint32_t samples = len < DTW_MAX_PCM_LEN ? len : DTW_MAX_PCM_LEN;

    MedFftInitAllObjs();
    std::shared_ptr<LiteAsr::FeatureComputer> computer = MakeSharedNoThrow<LiteAsr::FeatureComputer>();
    if (computer == nullptr) {
        LOGE("feature computer is null");
        return result;
    }
    const uint32_t hops = samples / DTW_HOP_LEN;
    for (uint32_t i = 0; i < hops; ++i) {
        // Slides on each hop, also on those without a new feature, so each feature after the first
        // sees two new hops.
        UpdateBuffShort(window, DTW_PCM_WINDOW_LEN, pcm + DTW_HOP_LEN * i, DTW_HOP_LEN);
        // Features every 20 ms, each pushed twice: the context holds 9 frames of 10 ms.
        if (i % 2 == 0 &&
            computer->ComputeFeature(window, DTW_PCM_WINDOW_LEN, feature, DTW_FEATURE_DIM) != 0) {
            LOGE("Compute feature failed");
            break;
        }
        // On odd hops feature still holds the vector computed one hop earlier.
        UpdateBuffShort(context, DTW_CONTEXT_LEN, feature, DTW_FEATURE_DIM);
        if (i < FIRST_STEP_OF_NETWORK) {
            continue;
        }
        const uint32_t index = i - FIRST_STEP_OF_NETWORK;
        ComputeDtw(index, context, DTW_CONTEXT_LEN);
        // ComputeDtw changes nothing at odd steps, so step 1 stores the output of step 0 and step
        // 3 that of step 2. An even step at the very end is computed but not stored.
        if (index % 2 == 1) {
            result.insert(result.end(), mLayer4Out, mLayer4Out + DTW_FRAME_DIM);
        }
    }
    return result;
}

void DtwComputer::ComputeDtw(uint32_t index, int16_t *context, uint32_t contextLen)
{
    if (context == nullptr || contextLen != DTW_CONTEXT_LEN) {
        LOGE("Compute dnn: param is null or in buf len is error(%{public}u)", contextLen);
        return;
    }
    const DnnLayerInfo first = FirstLayer(mLayer2Param);
    const DnnLayerInfo second = SecondLayer(mLayer3Param);
    const DnnLayerInfo third = ThirdLayer(mLayer4Param);
    // There are no earlier outputs to reuse at step 0. Computing all frames also replaces what a
    // previous recording left in the members.
    if (index == 0) {
        ComputeLayer(first, context, mLayer2Out);
        ComputeLayer(second, mLayer2Out, mLayer3Out);
        ComputeLayer(third, mLayer3Out, mLayer4Out);
        return;
    }
    // The first layer's windows start 2 frames apart, so after a single new context frame its old
    // outputs do not line up with the new windows.
    if (index % 2 == 1) {
        return;
    }
    // Two context frames later every window of the first two layers has moved by one output
    // frame: only the newest frame of each is new.
    ComputeLayerLastNode(first, context, mLayer2Out);
    ComputeLayerLastNode(second, mLayer2Out, mLayer3Out);
    // This layer has a single output frame, so there is nothing older to keep.
    ComputeLayer(third, mLayer3Out, mLayer4Out);
}

void DtwComputer::ComputeLayer(const DnnLayerInfo &info, const int16_t *in, int16_t *out)
{
    if (in == nullptr || out == nullptr) {
        LOGE("Compute layer: in buf or out buf is null");
        return;
    }
    // One scratch row serves all frames of the layer, as ApplyAffine overwrites it for each. If it
    // cannot be had, the output keeps its old content.
    std::shared_ptr<int32_t> tmp = NewAccumulators(info.mOutDim);
    if (tmp == nullptr) {
        return;
    }
    for (uint32_t f = 0; f < info.mOutFrames; ++f) {
        ComputeFrame(info, in + f * info.mStep * info.mInDim, tmp.get(), out + f * info.mOutDim);
    }
}

void DtwComputer::ComputeLayerLastNode(const DnnLayerInfo &info, int16_t *in, int16_t *out)
{
    if (in == nullptr || out == nullptr) {
        LOGE("Compute layer last node: in buf or out buf is null");
        return;
    }
    std::shared_ptr<int32_t> tmp = NewAccumulators(info.mOutDim);
    if (tmp == nullptr) {
        return;
    }
    // The older frames move down first: of three frames, 1 and 2 go to places 0 and 1. Place 2 is
    // then overwritten from the last window, which in the first layer starts at input frame 9 - 5
    // = 4.
    MoveShortBuf(out, info.mOutDim * info.mOutFrames, info.mOutDim);
    ComputeFrame(info, in + (info.mInFrames - info.mContext) * info.mInDim, tmp.get(),
        out + (info.mOutFrames - 1) * info.mOutDim);
}

std::shared_ptr<int32_t> DtwComputer::NewAccumulators(uint32_t n) const
{
    std::shared_ptr<int32_t> tmp = MakeSharedArrayNoThrow<int32_t>(static_cast<int32_t>(n));
    if (tmp == nullptr) {
        LOGE("Make shared tmp buff failed");
        return nullptr;
    }
    (void)memset_s(tmp.get(), n * sizeof(int32_t), 0, n * sizeof(int32_t));
    return tmp;
}

void DtwComputer::ComputeFrame(const DnnLayerInfo &info, const int16_t *window, int32_t *tmp, int16_t *out)
{
    ApplyAffine(window, info.mContext * info.mInDim, info.mParam, info.mOutDim, tmp);
    ApplyRelu(tmp, info.mOutDim);
    ApplyNormalize(tmp, out, info.mOutDim, info.mQShift);
}

void DtwComputer::ApplyAffine(const int16_t *in, uint32_t inLen, const LayerParam &param, uint32_t outDim,
    int32_t *out) const
{
    if (in == nullptr || param.mWeight == nullptr || out == nullptr || param.mBias == nullptr) {
        LOGE("Apply affine: param is null");
        return;
    }
    // In order: the sums saturate, so their order is part of the result.
    for (uint32_t o = 0; o < outDim; ++o) {
        // The weights lie row by row, one row of inLen values per output, so inLen must equal
        // context times input dimension.
        const int16_t *row = param.mWeight + o * inLen;
        int32_t acc = param.mBias[o];
        for (uint32_t k = 0; k < inLen; ++k) {
            acc = LAdd(acc, LMult(in[k], row[k]));
        }
        out[o] = acc;
    }
}

void DtwComputer::ApplyRelu(int32_t *buf, uint32_t n) const
{
    if (buf == nullptr) {
        LOGE("Apply relu: param is null");
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (buf[i] < 0) {
            buf[i] = 0;
        }
    }
}

// Float steps one at a time (the build does not contract them into fused multiply-adds), so the
// result is reproducible bit for bit.
void DtwComputer::ApplyNormalize(const int32_t *in, int16_t *out, uint32_t n, uint32_t q)
{
    if (in == nullptr || out == nullptr) {
        LOGE("Apply normalize: param is null");
        return;
    }
    std::shared_ptr<float> values = MakeSharedArrayNoThrow<float>(static_cast<int32_t>(n));
    if (values == nullptr) {
        LOGE("Make shared fX failed");
        return;
    }
    float *y = values.get();
    float sum = 0.0f;
    for (uint32_t k = 0; k < n; ++k) {
        // Takes out the q fraction bits: with q = 16, 65536 becomes 1.0.
        y[k] = Int32ToFloat(in[k], q);
        const float square = y[k] * y[k];
        sum = sum + square;
    }
    float meanSquare = sum * INVERSE_FRAME_DIM;
    if (static_cast<double>(meanSquare) < MEAN_SQUARE_FLOOR) {
        meanSquare = static_cast<float>(MEAN_SQUARE_FLOOR);
    }
    // The reciprocal of the root mean square, which brings each frame to the same level. A mean
    // square of 4.0 gives a gain of 0.5, so a value of 2.0 comes out as 4096. The floor above
    // keeps the gain finite for an all-zero frame.
    const float gain = std::pow(meanSquare, -0.5f);
    for (uint32_t k = 0; k < n; ++k) {
        const float scaled = gain * y[k];
        out[k] = FloatToInt16(scaled * NORMALISED_RMS, 0);
    }
}

int16_t DtwComputer::FloatToInt16(float x, uint32_t q) const
{
    const float v = std::ldexp(x, static_cast<int>(q)) + 0.5f;
    if (v < -32768.0f) {
        return MIN_16;
    }
    if (v > 32767.0f) {
        return MAX_16;
    }
    return static_cast<int16_t>(v);
}

float DtwComputer::Int32ToFloat(int32_t x, uint32_t q) const
{
    // A float holds 24 significant bits, so larger accumulators are rounded here.
    return std::ldexp(static_cast<float>(x), -static_cast<int>(q));
}

// The oldest dataLen values drop off the front and data is added at the end: 1 2 3 4 5 with 6 7
// becomes 3 4 5 6 7. Data as long as the buffer is refused too.
void DtwComputer::UpdateBuffShort(int16_t *buf, uint32_t bufLen, const int16_t *data, uint32_t dataLen) const
{
    if (buf == nullptr || data == nullptr || dataLen >= bufLen) {
        LOGE("Buf or data is null");
        return;
    }
    const size_t keep = static_cast<size_t>(bufLen - dataLen) * sizeof(int16_t);
    // The ranges can overlap, hence a move instead of a copy. It must come before the new data is
    // written, which overwrites the tail.
    if (memmove_s(buf, static_cast<size_t>(bufLen) * sizeof(int16_t), buf + dataLen, keep) != 0) {
        LOGE("Memmove buf failed");
        return;
    }
    const size_t added = static_cast<size_t>(dataLen) * sizeof(int16_t);
    if (memcpy_s(buf + bufLen - dataLen, added, data, added) != 0) {
        LOGE("Memcpy buf failed");
    }
}

// Rewrites the first total - shift values; the last shift values keep their old content until the
// caller fills them. The subtraction is unsigned, so shift must not exceed total.
void DtwComputer::MoveShortBuf(int16_t *buf, uint32_t total, uint32_t shift) const
{
    if (buf == nullptr) {
        LOGE("Move buf short: buf is null");
        return;
    }
    const size_t bytes = static_cast<size_t>(total - shift) * sizeof(int16_t);
    if (memmove_s(buf, bytes, buf + shift, bytes) != 0) {
        LOGE("memmove buf failed");
    }
}

}  // namespace Wakeup
}  // namespace AudioEngine
