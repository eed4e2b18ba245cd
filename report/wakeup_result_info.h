#ifndef WAKEUP_REPORT_WAKEUP_RESULT_INFO_H
#define WAKEUP_REPORT_WAKEUP_RESULT_INFO_H

#include <cstdint>
#include <string>

#include "config/clone_info.h"

namespace AudioEngine {
namespace Wakeup {
// What the wake-up engine knows of one result when the report record is completed.
struct WakeupResultInfo {
    bool mVprPass = false;
    bool mKws2Success = false;
    std::string mKeyWords;       // the word's pinyin, or the keyword failure type
    int32_t mScene = 0;
    uint16_t mWakeupSource = 0;  // 0 normal, 1 echo-cancelled
    CloneInfo mCloneInfo;
    bool mNoVpr = false;
    bool mCloudEnable = false;
};
}  // namespace Wakeup
}  // namespace AudioEngine

#endif
