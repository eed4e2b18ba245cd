#ifndef WAKEUP_ENGINE_WAKEUP_ENGINE_LOG_H
#define WAKEUP_ENGINE_WAKEUP_ENGINE_LOG_H

#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Wakeup {
// Every source of the wake-up engine logs under one tag.
constexpr const char *LOG_TAG = "VQX WakeupEngine";
}  // namespace Wakeup
}  // namespace AudioEngine

#endif
