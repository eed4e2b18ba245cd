#ifndef WAKEUP_DTW_COMPUTER_H
#define WAKEUP_DTW_COMPUTER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "wakeup_export.h"

// Built-in weights of the template network, row-major (row o holds the weights of output value
// o over one window of input frames, oldest frame first), and one bias per output value.
extern WAKEUP_EXPORT const int16_t LAYER2_WEIGHT[6400];
extern WAKEUP_EXPORT const int32_t LAYER2_BIAS[32];
extern WAKEUP_EXPORT const int16_t LAYER3_WEIGHT[2048];
extern WAKEUP_EXPORT const int32_t LAYER3_BIAS[32];
extern WAKEUP_EXPORT const int16_t LAYER4_WEIGHT[2048];
extern WAKEUP_EXPORT const int32_t LAYER4_BIAS[32];

namespace AudioEngine {
namespace Wakeup {

constexpr uint32_t DTW_FRAME_DIM = 32;           // values per template frame
constexpr uint32_t DTW_MAX_PCM_LEN = 19200;      // 1.2 s at 16 kHz
constexpr uint32_t DTW_HOP_LEN = 160;            // 10 ms
constexpr uint32_t DTW_PCM_WINDOW_LEN = 480;     // three hops
constexpr uint32_t DTW_FEATURE_DIM = 40;
constexpr uint32_t DTW_CONTEXT_FRAMES = 9;
constexpr uint32_t DTW_CONTEXT_LEN = DTW_CONTEXT_FRAMES * DTW_FEATURE_DIM;

struct LayerParam {
    const int16_t *mWeight = nullptr;  // not owned
    const int32_t *mBias = nullptr;    // not owned
};

// The shape of one time-delay layer.
struct DnnLayerInfo {
    uint32_t mOutDim;     // values per output frame
    uint32_t mOutFrames;
    uint32_t mInDim;      // values per input frame
    uint32_t mInFrames;
    uint32_t mStep;       // input frames between the windows of consecutive output frames
    uint32_t mContext;    // input frames per window
    uint32_t mQShift;     // fractional bits of the int32 accumulator
    LayerParam mParam;
};

// Turns the PCM of one enrolled utterance into a DTW template: MFCC features every 20 ms through
// a three-layer time-delay network in saturating fixed point, each layer's output normalised to
// an RMS of 4096 (Q12). One object serves one template on one thread.
class DtwComputer {
public:
    DtwComputer();
    ~DtwComputer();
    DtwComputer(const DtwComputer &) = delete;
    DtwComputer &operator=(const DtwComputer &) = delete;

    // 32 values per 20 ms of the first 1.2 s of len samples of 16 kHz mono PCM, in time order;
    // empty for a null or empty input or fewer than 1600 samples.
    std::vector<int16_t> GetDtwTemplate(const int16_t *pcm, uint32_t len);

    // Runs the network on a 9-frame feature context (contextLen 360) for step index: index 0
    // computes every frame, an even index only the newest frames, an odd one nothing.
    void ComputeDtw(uint32_t index, int16_t *context, uint32_t contextLen);
    void ComputeLayer(const DnnLayerInfo &info, const int16_t *in, int16_t *out);
    void ComputeLayerLastNode(const DnnLayerInfo &info, int16_t *in, int16_t *out);
    void ApplyAffine(const int16_t *in, uint32_t inLen, const LayerParam &param, uint32_t outDim, int32_t *out) const;
    void ApplyRelu(int32_t *buf, uint32_t n) const;
    void ApplyNormalize(const int32_t *in, int16_t *out, uint32_t n, uint32_t q);
    int16_t FloatToInt16(float x, uint32_t q) const;
    float Int32ToFloat(int32_t x, uint32_t q) const;
    void UpdateBuffShort(int16_t *buf, uint32_t bufLen, const int16_t *data, uint32_t dataLen) const;
    void MoveShortBuf(int16_t *buf, uint32_t total, uint32_t shift) const;

    // The network state: three frames of the first layer, two of the second, the embedding.
    int16_t mLayer2Out[3 * DTW_FRAME_DIM];
    int16_t mLayer3Out[2 * DTW_FRAME_DIM];
    int16_t mLayer4Out[DTW_FRAME_DIM];
    LayerParam mLayer2Param;
    LayerParam mLayer3Param;
    LayerParam mLayer4Param;

private:
    void ClearOutputs();
    // A cleared accumulator array of n values, or null (logged).
    std::shared_ptr<int32_t> NewAccumulators(uint32_t n) const;
    // One output frame: the window's affine map, ReLU and normalisation.
    void ComputeFrame(const DnnLayerInfo &info, const int16_t *window, int32_t *tmp, int16_t *out);
};

}  // namespace Wakeup
}  // namespace AudioEngine

#endif
