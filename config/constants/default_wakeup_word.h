#ifndef WAKEUP_CONFIG_CONSTANTS_DEFAULT_WAKEUP_WORD_H
#define WAKEUP_CONFIG_CONSTANTS_DEFAULT_WAKEUP_WORD_H

#include <string>

namespace AudioEngine {
namespace Wakeup {
// The phrase the engines fall back to when no user word is set (UTF-8 bytes).
const std::string DEFAULT_WAKEUP_WORD = "青穗青穗";
} // namespace Wakeup
} // namespace AudioEngine

#endif
