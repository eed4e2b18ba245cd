#ifndef WAKEUP_DTW_TEMPLATE_H
#define WAKEUP_DTW_TEMPLATE_H

#include <cstdint>
#include <vector>

namespace AudioEngine {
namespace Wakeup {

// The enrolment's best DTW template: the keyword score of the utterance it came from and its
// values (32 per frame), which the template writer patches into the DSP model. The score starts
// above every real keyword score, so the first accepted utterance replaces it.
struct DtwTemplate {
    float mScore = 1.0f;
    std::vector<int16_t> mFeatures;
};

}  // namespace Wakeup
}  // namespace AudioEngine

#endif
