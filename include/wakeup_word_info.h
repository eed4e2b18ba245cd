#ifndef WAKEUP_CONFIG_WAKEUP_WORD_INFO_H
#define WAKEUP_CONFIG_WAKEUP_WORD_INFO_H

#include <cstdint>
#include <string>
#include <vector>

namespace AudioEngine {
namespace Wakeup {
// One scene's command words; the three lists are parallel (entry i belongs to word i).
struct WakeupWordInfo {
    std::vector<std::vector<int32_t>> mPhones;
    std::vector<std::string> mWords;
    std::vector<std::string> mPinyins;
};
} // namespace Wakeup
} // namespace AudioEngine

#endif
