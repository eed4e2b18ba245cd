#ifndef KWS_REFERENCE_FEATURES_H
#define KWS_REFERENCE_FEATURES_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace AudioEngine {
namespace Speech {
namespace Asr {

// One row per 10 ms frame: about 40 log mel-band energies, each band less its mean over the
// word, so that loudness and a fixed channel colour do not count.
using WordFeatures = std::vector<std::vector<float>>;

// Features of 16 kHz samples taken stride apart (the first channel of interleaved audio).
WordFeatures ComputeWordFeatures(const int16_t *samples, size_t count, size_t stride = 1);

// Dynamic-time-warping distance of two words within a band around the diagonal, divided by
// the length of the best path: the mean frame distance along it. A word more than twice as
// long as the other, or an empty one, is infinitely far.
float WordDistance(const WordFeatures &word, const WordFeatures &reference);

}  // namespace Asr
}  // namespace Speech
}  // namespace AudioEngine

#endif
