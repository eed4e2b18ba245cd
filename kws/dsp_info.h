#ifndef WAKEUP_KWS_DSP_INFO_H
#define WAKEUP_KWS_DSP_INFO_H

#include <cstdint>

namespace AudioEngine {
namespace Wakeup {
// The keyword manager's copy of the first-stage DSP head, one field per 16-bit head word.
// Words 2, 4 and 5 keep their slots but are neither written nor read.
struct DspInfo {
    int16_t mBeginFrame = 0;
    int16_t mEndFrame = 0;
    int16_t mWord2 = 0;
    int16_t mDbNorm = 0;
    int16_t mWord4 = 0;
    int16_t mWord5 = 0;
    int16_t mKws1WakeupType = 0;
    int16_t mOpaqueDataType = 0;
};
} // namespace Wakeup
} // namespace AudioEngine

#endif
