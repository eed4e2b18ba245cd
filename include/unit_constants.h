#ifndef WAKEUP_UNIT_CONSTANTS_H
#define WAKEUP_UNIT_CONSTANTS_H

#include <cstdint>

#include "wakeup_export.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {

// Time and size unit factors, constant-initialised so they hold before any code runs.
WAKEUP_EXPORT extern const int32_t H_PER_MIN;
WAKEUP_EXPORT extern const int32_t MIN_PER_S;
WAKEUP_EXPORT extern const int32_t S_PER_MS;
WAKEUP_EXPORT extern const int32_t MS_PER_US;
WAKEUP_EXPORT extern const int32_t US_PER_NS;
WAKEUP_EXPORT extern const int32_t MB_PER_KB;
WAKEUP_EXPORT extern const int32_t KB_PER_B;

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
