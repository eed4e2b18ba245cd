#ifndef WAKEUP_CONFIG_ENGINE_CONF_INFO_H
#define WAKEUP_CONFIG_ENGINE_CONF_INFO_H

#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

namespace AudioEngine {
namespace Wakeup {
constexpr uint32_t SNR_CHECK_THRES_DEFAULT = 2;

// Tuning of one wake-up engine; the low-volume bounds start below every real value.
struct EngineConfInfo {
    uint32_t mLocation = 0;
    float mLowVolumeSnrThres = -FLT_MAX;
    float mLowVolumeLevelThres = -FLT_MAX;
    uint32_t mSnrCheckThres = SNR_CHECK_THRES_DEFAULT;
    std::string mWakeupSpes;
    std::vector<std::vector<float>> mConfidenceThres;
};
} // namespace Wakeup
} // namespace AudioEngine

#endif
