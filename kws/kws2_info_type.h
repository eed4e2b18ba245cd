#ifndef WAKEUP_KWS_KWS2_INFO_TYPE_H
#define WAKEUP_KWS_KWS2_INFO_TYPE_H

#include <cstddef>

namespace AudioEngine {
namespace Wakeup {
// Indices of the keyword manager's per-recognition flags, which the wake-up engine queries.
enum Kws2InfoType : int {
    KWS2_INFO_HEADSET_FLAG_OFF = 0,
    KWS2_INFO_DEFAULT_LANGUAGE = 1,
    KWS2_INFO_LP_NORMAL = 2,
    KWS2_INFO_LP_AEC = 3,
    KWS2_INFO_E2E = 4,
    KWS2_INFO_COMPOSITE = 5,
    KWS2_INFO_SNR_BEFORE_ASR = 6,
    KWS2_INFO_WHITE_LIST = 7,
    KWS2_INFO_PCM_ENCRYPT = 8,
};

constexpr size_t KWS2_INFO_COUNT = 9;
} // namespace Wakeup
} // namespace AudioEngine

#endif
