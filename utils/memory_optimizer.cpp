/*
 * Passes the thread cache purge option to the allocator through VexMallocOption; a nonzero result
 * is only logged as a warning, so callers get no sign of it.
 */
#include "memory_optimizer.h"

#include "utils/wakeup_log.h"
#include "vex_memory.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {
namespace {
constexpr const char *LOG_TAG = "MemoryOpt";
}  // namespace

void MemoryOptimizer::ForcePurgeThreadCache()
{
    LOGI("force to purge dirty memory");
    if (VexMallocOption(VEX_M_PURGE_THREAD_CACHE, 0) != 0) {
        LOGW("purge failed");
    }
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
