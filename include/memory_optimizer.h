#ifndef WAKEUP_MEMORY_OPTIMIZER_H
#define WAKEUP_MEMORY_OPTIMIZER_H

#include "wakeup_export.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {

class WAKEUP_EXPORT MemoryOptimizer {
public:
    // Asks the allocator to purge the calling thread's cache; a refusal is only logged.
    static void ForcePurgeThreadCache();
};

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
