#ifndef WAKEUP_ENGINE_CDC_WAKEUP_ENGINE_LOG_H
#define WAKEUP_ENGINE_CDC_WAKEUP_ENGINE_LOG_H

#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Wakeup {
// Every source of the in-car engine logs under one tag.
constexpr const char *LOG_TAG = "VQX CdcWakeupEngine";
}  // namespace Wakeup
}  // namespace AudioEngine

#endif
