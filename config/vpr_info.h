#ifndef WAKEUP_CONFIG_VPR_INFO_H
#define WAKEUP_CONFIG_VPR_INFO_H

#include <cstdint>

namespace AudioEngine {
namespace Wakeup {
// Voice-print word border of one recognition, in frames of 10 ms (160 samples).
struct VprInfo {
    int16_t mBeginFrame = 0;
    int16_t mEndFrame = 0;
    uint8_t mBypass = 0;
};
} // namespace Wakeup
} // namespace AudioEngine

#endif
