#ifndef WAKEUP_WAKEUP_UTILS_H
#define WAKEUP_WAKEUP_UTILS_H

#include <cstdint>
#include <memory>
#include <string>

#include "config/dtw_template.h"
#include "message_queue.h"

namespace AudioEngine {
namespace Wakeup {

// Stateless helpers the engines share.
class WakeupUtils {
public:
    // Posts a command (source MSG_SOURCE_ENGINE, no arguments); false when it was not queued.
    static bool SendMessage(std::shared_ptr<Speech::Utils::MessageQueue> queue, int32_t id);

    // DSP configuration and model files.
    static bool GenerateDspConfigFile(const std::string &source, const std::string &destination);
    static void ReWriteKws1Model(const std::string &directory, const DtwTemplate &dtwTemplate);

    // Word borders and PCM clean-up (frames of 10 ms).
    static void WriteBorderToFile(const std::string &path, int16_t begin, int16_t end, int16_t limit);
    static void SetVprBorder(int16_t begin, int16_t end, bool extend, int16_t &outBegin, int16_t &outEnd);
    static void RemovePulseForVpr(int16_t *samples, uint32_t count, int16_t border);
};

}  // namespace Wakeup
}  // namespace AudioEngine

#endif
